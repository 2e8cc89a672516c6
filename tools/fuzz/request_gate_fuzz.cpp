// libFuzzer target: the collector's front gate, which reads each request from the bytes a
// connection has sent so far. For any bytes it asks for more, refuses with one of its statuses and
// a short reason, or hands over a request within every limit; and because the server reads again
// as bytes arrive, a verdict never changes as more bytes come: a refusal stays a refusal, a request
// handed over stays the same request (the same length and body), and every shorter prefix of it
// asks for more. Pipelined requests after the first are read the same way. A first byte that is
// odd reads with small limits, so that every limit is met by short inputs.

#include "request_gate.h"
#include "round_form.h"

#include "telemetry/round_record_schema.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

namespace gate = qv::collector::gate;

constexpr std::size_t kLongestInput = 16 * 1024;
// Every prefix is read again up to this length; past it, this many prefixes spread over it.
constexpr std::size_t kEveryPrefixUpTo = 512;
constexpr std::size_t kSampledPrefixes = 64;
constexpr std::size_t kMostPipelined = 8;

[[noreturn]] void fault(const std::string& what, std::string_view bytes) {
    std::fprintf(stderr, "request gate fuzz: %s\nbytes (%zu): ", what.c_str(), bytes.size());
    for (unsigned char c : bytes.substr(0, 3000)) {
        std::fprintf(stderr, c >= 0x20 && c < 0x7f && c != '\\' ? "%c" : "\\x%02x", c);
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

bool isRefusalStatus(int status) {
    switch (status) {
    case 400:
    case 413:
    case 414:
    case 415:
    case 417:
    case 431:
    case 501:
    case 505:
        return true;
    default:
        return false;
    }
}

void checkOne(const gate::Parsed& parsed, std::string_view bytes, const gate::Limits& limits) {
    switch (parsed.verdict) {
    case gate::Verdict::Refused:
        if (!isRefusalStatus(parsed.status) || parsed.reason.empty() || parsed.reason.size() > 300) {
            fault("a refusal with status " + std::to_string(parsed.status) + " and a reason of " +
                      std::to_string(parsed.reason.size()) + " bytes",
                  bytes);
        }
        break;
    case gate::Verdict::Complete: {
        const gate::RequestHead& head = parsed.head;
        if (parsed.consumed == 0 || parsed.consumed > bytes.size() || head.headBytes > parsed.consumed ||
            head.headBytes > limits.maxHeadBytes || head.headers.size() > limits.maxHeaderCount ||
            parsed.body.size() > limits.maxBodyBytes) {
            fault("a request handed over past a limit or past the bytes", bytes);
        }
        if (!head.chunked && parsed.body.size() != head.contentLength) {
            fault("a body of " + std::to_string(parsed.body.size()) + " bytes for a Content-Length of " +
                      std::to_string(head.contentLength),
                  bytes);
        }
        if (head.target.empty() || head.target.front() != '/' || head.path.empty() ||
            head.target.compare(0, head.path.size(), head.path) != 0) {
            fault("a target that is not an origin path", bytes);
        }
        if (head.path == "/" + std::string(qv::telemetry::kResearchEndpointPath)) {
            const auto form = qv::collector::checkRoundForm(parsed.body);
            if (!form && (form.error().empty() || form.error().size() > 400)) {
                fault("a form refused with a reason of " + std::to_string(form.error().size()) + " bytes",
                      bytes);
            }
        }
        break;
    }
    case gate::Verdict::NeedMore:
        break;
    }
}

bool sameRequest(const gate::Parsed& a, const gate::Parsed& b) {
    return a.verdict == b.verdict && a.consumed == b.consumed && a.body == b.body &&
           a.head.method == b.head.method && a.head.target == b.head.target &&
           a.head.headBytes == b.head.headBytes && a.head.keepAlive == b.head.keepAlive;
}

/// Reads the request at the start of `bytes`; returns the bytes it took (0 when it took none).
std::size_t checkRequest(std::string_view bytes, const gate::Limits& limits) {
    const gate::Parsed whole = gate::parseRequest(bytes, limits);
    checkOne(whole, bytes, limits);
    const std::size_t n = bytes.size();
    const std::size_t step = n <= kEveryPrefixUpTo ? 1 : std::max<std::size_t>(1, n / kSampledPrefixes);
    for (std::size_t length = 0; length < n; length += step) {
        const std::string_view prefix = bytes.substr(0, length);
        const gate::Parsed part = gate::parseRequest(prefix, limits);
        checkOne(part, prefix, limits);
        if (part.verdict == gate::Verdict::Refused && whole.verdict != gate::Verdict::Refused) {
            fault("refused at " + std::to_string(length) + " bytes, not once more came", bytes);
        }
        if (part.verdict == gate::Verdict::Complete && !sameRequest(part, whole)) {
            fault("a request complete at " + std::to_string(length) + " bytes reads otherwise with more",
                  bytes);
        }
        if (whole.verdict == gate::Verdict::Complete && length < whole.consumed &&
            part.verdict != gate::Verdict::NeedMore) {
            fault("a prefix of " + std::to_string(length) +
                      " bytes of a complete request does not ask for more",
                  bytes);
        }
    }
    if (whole.verdict != gate::Verdict::Complete) {
        return 0;
    }
    const gate::Parsed exact = gate::parseRequest(bytes.substr(0, whole.consumed), limits);
    if (!sameRequest(exact, whole)) {
        fault("a request reads otherwise on exactly its own bytes", bytes);
    }
    return whole.consumed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > kLongestInput) {
        return 0;
    }
    gate::Limits limits;
    if ((data[0] & 1) != 0) {
        limits.maxRequestLineBytes = 64;
        limits.maxHeadBytes = 256;
        limits.maxHeaderCount = 4;
        limits.maxBodyBytes = 128;
    }
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    for (std::size_t i = 0; i < kMostPipelined && !bytes.empty(); ++i) {
        const std::size_t taken = checkRequest(bytes, limits);
        if (taken == 0) {
            break;
        }
        bytes.remove_prefix(taken);
    }
    return 0;
}
