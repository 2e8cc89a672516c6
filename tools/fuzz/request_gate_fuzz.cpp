// libFuzzer target: the collector's front gate, which reads each request from the bytes a
// connection has sent so far, and then the running collector itself, fed the same bytes. For any
// bytes the gate asks for more, refuses with one of its statuses and a short reason, or hands over a
// request within every limit; and because the server reads again as bytes arrive, a verdict never
// changes as more bytes come: a refusal stays a refusal, a request handed over stays the same
// request (the same length and body), and every shorter prefix of it asks for more. Pipelined
// requests after the first are read the same way. A first byte that is odd reads with small limits,
// so that every limit is met by short inputs.
//
// Then the bytes go, as one client's whole connection (sent, then our side shut), to a real
// collector on loopback: its event loop, routing, rate limits, form checks and a real database file
// (on tmpfs where there is one). Its bytes back must be well-formed answers, one for each request the
// gate reads, in order, up to the first that closes: a request the gate refuses is answered with the
// gate's status and closes; a request handed over gets the handler's answer; nothing is answered past
// what the gate reads, no refusal is without a reason, nothing is a 500, and the connection is
// always closed. The small limits go with a second collector whose rate limits and database cap are
// tiny, so 429 and 507 are reached too; bits 1-3 of the first byte pick one of eight client
// addresses. Both collectors keep their state (rates, rows) from input to input.

#include "collector_db.h"
#include "collector_server.h"
#include "request_gate.h"
#include "round_form.h"

#include "telemetry/round_record_schema.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/time.h>
#include <thread>
#include <unistd.h>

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

gate::Limits gateLimits(bool small) {
    gate::Limits limits;
    if (small) {
        limits.maxRequestLineBytes = 64;
        limits.maxHeadBytes = 256;
        limits.maxHeaderCount = 4;
        limits.maxBodyBytes = 128;
    }
    return limits;
}

// ---- the running collector ----

constexpr const char* kFuzzExportToken = "fuzz-export-token";

struct FuzzCollector {
    std::unique_ptr<qv::collector::CollectorDb> db;
    std::unique_ptr<qv::collector::CollectorServer> server;
    std::thread thread;
    int port = 0;
};

std::filesystem::path scratchFolder() {
    std::error_code error;
    if (std::filesystem::is_directory("/dev/shm", error)) {
        return "/dev/shm";
    }
    return std::filesystem::temp_directory_path();
}

FuzzCollector* startCollector(bool small) {
    const auto file = scratchFolder() / ("quarvel-fuzz-collector-" + std::to_string(::getpid()) +
                                         (small ? "-small" : "") + ".sqlite");
    std::error_code error;
    std::filesystem::remove(file, error);
    auto db = qv::collector::CollectorDb::open(file);
    if (!db) {
        std::fprintf(stderr, "request gate fuzz: %s\n", db.error().c_str());
        std::abort();
    }
    auto* c = new FuzzCollector; // lives as long as the process
    c->db = std::move(db.value());
    qv::collector::CollectorOptions options;
    options.port = 0;
    options.exportToken = kFuzzExportToken;
    options.loop.gate = gateLimits(small);
    options.loop.workers = 2;
    if (small) {
        options.maxBodyBytes = options.loop.gate.maxBodyBytes;
        options.postsPerMinutePerAddress = 6;
        options.postBurstPerAddress = 3;
        options.roundsPerMinutePerPlayer = 6;
        options.roundBurstPerPlayer = 2;
        options.maxDatabaseBytes = 128 * 1024;
    } else {
        options.postsPerMinutePerAddress = 0;
        options.roundsPerMinutePerPlayer = 0;
        options.maxDatabaseBytes = 4 * 1024 * 1024;
    }
    c->server = std::make_unique<qv::collector::CollectorServer>(*c->db, options);
    auto port = c->server->bind();
    if (!port) {
        std::fprintf(stderr, "request gate fuzz: %s\n", port.error().c_str());
        std::abort();
    }
    c->port = port.value();
    c->thread = std::thread([server = c->server.get()] { server->run(); });
    c->thread.detach();
    std::filesystem::remove(file, error); // the open file stays; nothing is left behind
    return c;
}

FuzzCollector& collectorFor(bool small) {
    static FuzzCollector* normal = startCollector(false);
    static FuzzCollector* tiny = startCollector(true);
    return small ? *tiny : *normal;
}

// Sends `bytes` as one whole connection from 127.0.0.`host` and returns what came back until the
// collector closed. `clean` is false when the exchange was cut by a reset (answers may be lost).
std::string exchange(int port, int host, std::string_view bytes, bool& clean) {
    clean = true;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        fault("no socket: " + std::string(std::strerror(errno)), bytes);
    }
    sockaddr_in from{};
    from.sin_family = AF_INET;
    from.sin_addr.s_addr = htonl(0x7f000000u | static_cast<std::uint32_t>(host));
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const timeval wait{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    // libFuzzer's timer interrupts calls now and then: each is carried on (a connect goes on by
    // itself and is waited for).
    bool connected = ::bind(fd, reinterpret_cast<sockaddr*>(&from), sizeof from) == 0 &&
                     ::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0;
    if (!connected && errno == EINTR) {
        pollfd ready{fd, POLLOUT, 0};
        while (::poll(&ready, 1, 10000) < 0 && errno == EINTR) {
        }
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
        connected = error == 0 && (ready.revents & POLLOUT) != 0;
        errno = error;
    }
    if (!connected) {
        fault("cannot reach the collector: " + std::string(std::strerror(errno)), bytes);
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            clean = false; // closed early (a refusal): what it answered is still read below
            break;
        }
        sent += static_cast<std::size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    std::string got;
    char buffer[16 * 1024];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            got.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            fault("the collector neither answered nor closed within 10 s", bytes);
        }
        if (n < 0) {
            clean = false;
        }
        break;
    }
    ::close(fd);
    return got;
}

struct FuzzAnswer {
    int status = 0;
    bool close = false;
    std::string body;
};

bool isAnswerStatus(int status) {
    switch (status) {
    case 200:
    case 401:
    case 404:
    case 405:
    case 408:
    case 422:
    case 429:
    case 503:
    case 507:
        return true;
    default:
        return isRefusalStatus(status);
    }
}

// Reads the answer at `at` (after any 100 Continue); false when there is none.
bool readAnswer(const std::string& text, std::size_t& at, FuzzAnswer& answer, std::string_view bytes) {
    static const std::string interim = "HTTP/1.1 100 Continue\r\n\r\n";
    while (text.compare(at, interim.size(), interim) == 0) {
        at += interim.size();
    }
    if (at >= text.size()) {
        return false;
    }
    const std::size_t headEnd = text.find("\r\n\r\n", at);
    if (text.compare(at, 9, "HTTP/1.1 ") != 0 || headEnd == std::string::npos || headEnd < at + 12) {
        fault("the collector sent something that is not an answer: " + text.substr(at, 200), bytes);
    }
    answer = FuzzAnswer{};
    answer.status = std::atoi(text.c_str() + at + 9);
    const std::string head = text.substr(at, headEnd + 2 - at);
    const std::size_t lengthAt = head.find("\r\nContent-Length: ");
    if (!isAnswerStatus(answer.status) || lengthAt == std::string::npos) {
        fault("an answer with status " + std::to_string(answer.status) + " or no length: " + head, bytes);
    }
    const std::size_t length = std::strtoul(head.c_str() + lengthAt + 18, nullptr, 10);
    if (headEnd + 4 + length > text.size()) {
        fault("an answer cut short: " + head, bytes);
    }
    answer.close = head.find("\r\nConnection: close\r\n") != std::string::npos;
    answer.body = text.substr(headEnd + 4, length);
    at = headEnd + 4 + length;
    if (answer.status >= 400 && answer.body.size() < 2) {
        fault("a refusal without a reason: " + head, bytes);
    }
    return true;
}

void checkCollector(std::string_view bytes, bool small, int host) {
    const gate::Limits limits = gateLimits(small);
    bool clean = true;
    const std::string text = exchange(collectorFor(small).port, host, bytes, clean);
    std::size_t at = 0;
    std::string_view rest = bytes;
    for (;;) {
        const gate::Parsed parsed = gate::parseRequest(rest, limits);
        FuzzAnswer answer;
        const bool answered = readAnswer(text, at, answer, bytes);
        if (parsed.verdict == gate::Verdict::NeedMore) {
            if (answered) {
                fault("an answer (" + std::to_string(answer.status) + ") to a request the gate has not read",
                      bytes);
            }
            return;
        }
        if (!answered) {
            if (clean) {
                fault("no answer to a request the gate reads (" + std::to_string(parsed.status) + ")", bytes);
            }
            return; // reset by our own hang-up while it still read
        }
        if (parsed.verdict == gate::Verdict::Refused) {
            if (answer.status != parsed.status || !answer.close) {
                fault("the gate refuses with " + std::to_string(parsed.status) +
                          " but the collector answered " + std::to_string(answer.status) +
                          (answer.close ? "" : " and kept the connection"),
                      bytes);
            }
            break;
        }
        if (!parsed.head.keepAlive && !answer.close) {
            fault("a request that closes its connection was answered as kept alive", bytes);
        }
        if (answer.close) {
            break;
        }
        rest.remove_prefix(parsed.consumed);
    }
    if (at != text.size()) {
        fault("bytes after the closing answer: " + text.substr(at, 200), bytes);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > kLongestInput) {
        return 0;
    }
    const bool small = (data[0] & 1) != 0;
    const gate::Limits limits = gateLimits(small);
    const std::string_view whole(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string_view bytes = whole;
    for (std::size_t i = 0; i < kMostPipelined && !bytes.empty(); ++i) {
        const std::size_t taken = checkRequest(bytes, limits);
        if (taken == 0) {
            break;
        }
        bytes.remove_prefix(taken);
    }
    checkCollector(whole, small, 2 + ((data[0] >> 1) & 7));
    return 0;
}
