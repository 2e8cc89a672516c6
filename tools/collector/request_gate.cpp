/*
 * Turns the raw bytes received so far on a connection into a parsed request, a refusal with status
 * and reason, or a call for more bytes. parseRequest keeps no state between calls: it starts again
 * from the first byte each time, so the caller passes the whole unconsumed buffer. It scans line
 * by line with gateScanLine, reads the request line and headers into a RequestHead, lets
 * gateReadFraming settle how the body is delimited, then takes the body by length or by chunks.
 * The helpers that read the head return false and fill a refusal when they fail, and it is passed
 * straight up.
 */
#include "request_gate.h"

#include <algorithm>

namespace qv::collector::gate {
namespace {

// The longest chunk-size line (hex digits and CRLF) and the most chunks one body may have: a body
// sent a byte per chunk would otherwise take six bytes of framing per byte.
constexpr std::size_t kGateMaxChunkLine = 18;
// The closing zero chunk counts too, so a body may have at most 255 chunks with data.
constexpr std::size_t kGateMaxChunks = 256;
// Echoed header values are cut to this many characters.
constexpr std::size_t kGateEchoBytes = 60;

bool gateIsTokenChar(unsigned char c) {
    if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
        return true;
    }
    return std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

char gateLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

std::string gateLowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), gateLower);
    return out;
}

// A header value as it may appear in a reason: quoted, cut, anything unprintable as \xNN.
std::string gateEcho(std::string_view value) {
    std::string out = "\"";
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t i = 0; i < value.size() && i < kGateEchoBytes; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        // Quotes and backslashes are escaped too, so the closing quote stays unambiguous, and no
        // line break gets through. A byte 0x0a comes out as \x0a: its high half is 0, its low half
        // 10, which is 'a'.
        if (c < 0x20 || c >= 0x7f || c == '"' || c == '\\') {
            out += "\\x";
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    if (value.size() > kGateEchoBytes) {
        out += "...";
    }
    return out + "\"";
}

enum class LineState { Partial, Complete, Bad, TooLong };

// `text` is a view into the scanned bytes, so a Line is good only as long as that buffer.
struct Line {
    LineState state = LineState::Partial;
    std::string_view text; // without CRLF, when Complete
    std::size_t next = 0;  // the offset after its LF, when Complete
    std::string reason;    // when Bad
};

// The line starting at `from`: it may hold visible characters, spaces, tabs and bytes past 0x7f;
// it ends with CRLF and with nothing else. Bytes are checked as they arrive, so a NUL or a bare
// CR is refused before the line is complete, and a line that would pass `maxBytes` (CRLF included)
// is TooLong as soon as its bytes show it.
Line gateScanLine(std::string_view bytes, std::size_t from, std::size_t maxBytes) {
    Line line;
    const std::size_t end = std::min(bytes.size(), from + maxBytes);
    for (std::size_t i = from; i < end; ++i) {
        const auto c = static_cast<unsigned char>(bytes[i]);
        if (c == '\r') {
            // A CR as the last byte received proves nothing yet. Without this return the next test
            // would read past the end of `bytes`.
            if (i + 1 >= bytes.size()) {
                return line; // the LF may be next
            }
            if (bytes[i + 1] != '\n') {
                line.state = LineState::Bad;
                line.reason = "a bare CR in a header line";
                return line;
            }
            // The loop bound covers the CR but not its LF. With a limit of 18 and the CR at offset
            // 17 from the start, the line takes 19 bytes and is too long; with the CR at 16 it
            // takes exactly 18 and passes.
            if (i + 2 > from + maxBytes) {
                line.state = LineState::TooLong;
                return line;
            }
            line.state = LineState::Complete;
            line.text = bytes.substr(from, i - from);
            line.next = i + 2;
            return line;
        }
        if (c == '\n') {
            line.state = LineState::Bad;
            line.reason = "a line ends with LF alone (CRLF is required)";
            return line;
        }
        if ((c < 0x20 && c != '\t') || c == 0x7f) {
            line.state = LineState::Bad;
            line.reason =
                c == 0 ? "a NUL byte in the request head" : "a control character in the request head";
            return line;
        }
    }
    // Reached when no line end was found in the bytes looked at. Once the limit is used up the
    // line can no longer fit; below it the state stays Partial.
    if (bytes.size() >= from + maxBytes) {
        line.state = LineState::TooLong;
    }
    return line;
}

Parsed gateRefuse(int status, std::string reason) {
    Parsed p;
    p.verdict = Verdict::Refused;
    p.status = status;
    p.reason = std::move(reason);
    return p;
}

std::string_view gateTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// The request line: METHOD SP origin-target SP HTTP/1.x, single spaces.
bool gateReadRequestLine(std::string_view line, RequestHead& head, Parsed& refusal) {
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
    // Exactly two spaces are allowed: a missing second one or a third anywhere is refused, so the
    // three parts cannot be split in more than one way. An empty line has no space and fails here
    // as well.
    if (sp2 == std::string_view::npos || line.find(' ', sp2 + 1) != std::string_view::npos) {
        refusal = gateRefuse(400, "the request line is not METHOD TARGET HTTP/1.1");
        return false;
    }
    const std::string_view method = line.substr(0, sp1);
    const std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    const std::string_view version = line.substr(sp2 + 1);
    if (method.empty() || !std::all_of(method.begin(), method.end(), [](char c) {
            return gateIsTokenChar(static_cast<unsigned char>(c));
        })) {
        refusal = gateRefuse(400, "the request line is not METHOD TARGET HTTP/1.1");
        return false;
    }
    // Bytes past 0x7f fail whether char is signed or not: as negative values they are below 0x20,
    // as positive ones above 0x7f. The leading slash also rules out absolute URLs and `*`.
    if (target.empty() || target.front() != '/' ||
        !std::all_of(target.begin(), target.end(), [](char c) { return c > 0x20 && c < 0x7f; })) {
        refusal = gateRefuse(400, "the request target must be a path starting with /");
        return false;
    }
    if (version == "HTTP/1.1" || version == "HTTP/1.0") {
        head.minorVersion = version.back() - '0';
    } else if (version.size() == 8 && version.substr(0, 5) == "HTTP/" && version[6] == '.' &&
               version[5] >= '0' && version[5] <= '9' && version[7] >= '0' && version[7] <= '9') {
        // A well-formed but different version, such as HTTP/2.0 or HTTP/1.2, gets 505; HTTP/2
        // without a minor digit falls through to 400.
        refusal = gateRefuse(505, "only HTTP/1.1 and HTTP/1.0 are served");
        return false;
    } else {
        refusal = gateRefuse(400, "the request line is not METHOD TARGET HTTP/1.1");
        return false;
    }
    head.method = std::string(method);
    head.target = std::string(target);
    head.path = head.target.substr(0, head.target.find('?'));
    return true;
}

bool gateReadHeaderLine(std::string_view line, RequestHead& head, Parsed& refusal) {
    // front() needs a non-empty line; parseRequest stops at the empty one before calling this.
    if (line.front() == ' ' || line.front() == '\t') {
        refusal = gateRefuse(400, "folded header lines (starting with a space or tab) are not accepted");
        return false;
    }
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) {
        refusal = gateRefuse(400, "a header line without a colon");
        return false;
    }
    const std::string_view name = line.substr(0, colon);
    // A space before the colon, as in `Host : x`, makes the name a non-token and is refused, not
    // trimmed.
    if (name.empty() || !std::all_of(name.begin(), name.end(),
                                     [](char c) { return gateIsTokenChar(static_cast<unsigned char>(c)); })) {
        refusal = gateRefuse(400, "the header name " + gateEcho(name) + " is not a token");
        return false;
    }
    // Names are stored in lower case, which gateCount and RequestHead::find rely on, as they
    // compare exactly. Only the first colon splits, so a value such as localhost:8080 stays whole.
    head.headers.push_back({gateLowered(name), std::string(gateTrimmed(line.substr(colon + 1)))});
    return true;
}

std::size_t gateCount(const RequestHead& head, std::string_view lowerName) {
    return static_cast<std::size_t>(std::count_if(head.headers.begin(), head.headers.end(),
                                                  [&](const Header& h) { return h.name == lowerName; }));
}

// What the headers say about framing and the connection; false with `refusal` set when they are
// ambiguous or ask for something the collector does not do.
bool gateReadFraming(RequestHead& head, const Limits& limits, Parsed& refusal) {
    const std::size_t hosts = gateCount(head, "host");
    if (hosts > 1 || (hosts == 0 && head.minorVersion == 1)) {
        refusal =
            gateRefuse(400, hosts ? "more than one Host header" : "an HTTP/1.1 request needs a Host header");
        return false;
    }
    const std::size_t lengths = gateCount(head, "content-length");
    const std::size_t codings = gateCount(head, "transfer-encoding");
    if (lengths > 1) {
        refusal = gateRefuse(400, "more than one Content-Length header");
        return false;
    }
    if (codings > 1) {
        refusal = gateRefuse(400, "more than one Transfer-Encoding header");
        return false;
    }
    // Two lengths for one body could make a proxy in front and this parser disagree on where the
    // next request starts, so neither header is given precedence.
    if (lengths == 1 && codings == 1) {
        refusal =
            gateRefuse(400, "both Content-Length and Transfer-Encoding: the body's length is ambiguous");
        return false;
    }
    if (codings == 1) {
        const std::string& value = *head.find("transfer-encoding");
        if (gateLowered(value) != "chunked") {
            refusal =
                gateRefuse(400, "Transfer-Encoding " + gateEcho(value) + " is not accepted (only chunked)");
            return false;
        }
        if (head.minorVersion == 0) {
            refusal = gateRefuse(400, "Transfer-Encoding in an HTTP/1.0 request");
            return false;
        }
        head.chunked = true;
    }
    if (lengths == 1) {
        const std::string& value = *head.find("content-length");
        if (value.empty() ||
            !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            refusal = gateRefuse(400, "Content-Length " + gateEcho(value) + " is not a decimal number");
            return false;
        }
        // Leading zeros do not count towards the digit limit: 007 leaves 7. For 000 the search
        // gives npos, the min turns that into the size, and the empty rest yields 0.
        const std::string_view digits =
            std::string_view(value).substr(std::min(value.find_first_not_of('0'), value.size()));
        // Eighteen digits stay below 10^18, far under the 64-bit maximum, so the loop below cannot
        // wrap.
        if (digits.size() > 18) {
            refusal = gateRefuse(400, "Content-Length " + gateEcho(value) + " is out of range");
            return false;
        }
        std::uint64_t n = 0;
        for (char c : digits) {
            n = n * 10 + static_cast<std::uint64_t>(c - '0');
        }
        head.contentLength = n;
        if (n > limits.maxBodyBytes) {
            refusal =
                gateRefuse(413, "the body is larger than " + std::to_string(limits.maxBodyBytes) + " bytes");
            return false;
        }
    }
    for (const Header& h : head.headers) {
        if (h.name == "content-encoding" && gateLowered(h.value) != "identity") {
            refusal = gateRefuse(
                415, "compressed bodies are not accepted (Content-Encoding: " + gateEcho(h.value) + ")");
            return false;
        }
        if (h.name == "expect") {
            if (gateLowered(h.value) != "100-continue") {
                refusal = gateRefuse(417, "the only expectation served is 100-continue");
                return false;
            }
            head.expectsContinue = true;
        }
    }
    // HTTP/1.1 keeps the connection unless told to close. An HTTP/1.0 connection is always closed
    // after its answer (the collector does not announce keep-alive to HTTP/1.0 clients).
    bool close = head.minorVersion == 0;
    for (const Header& h : head.headers) {
        if (h.name != "connection") {
            continue;
        }
        const std::string value = gateLowered(h.value);
        std::size_t at = 0;
        // Splits the value at commas; one `close` in any Connection header is enough. For
        // `keep-alive, Close` the first part ends at 10, the next starts at 11 and trims to
        // `close`. The last part ends at the value's size, so `at` then moves one past it and the
        // loop stops.
        while (at <= value.size()) {
            const std::size_t comma = std::min(value.find(',', at), value.size());
            close = close || gateTrimmed(std::string_view(value).substr(at, comma - at)) == "close";
            at = comma + 1;
        }
    }
    head.keepAlive = !close;
    return true;
}

int gateHexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    const char l = gateLower(c);
    return l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
}

// The chunked body from `from`: NeedMore, Refused, or Complete with body and consumed set.
Parsed gateReadChunked(std::string_view bytes, std::size_t from, const Limits& limits, Parsed parsed) {
    std::string body;
    std::size_t at = from;
    // Each pass reads one size line and its data. Take `5 CRLF hello CRLF 0 CRLF CRLF`, counted
    // from `from`: the size line ends at 3, the data and its CRLF at 10, the zero line at 13 and
    // the final CRLF at 15, which sets consumed.
    for (std::size_t chunks = 0;; ++chunks) {
        if (chunks >= kGateMaxChunks) {
            return gateRefuse(400, "more than " + std::to_string(kGateMaxChunks) + " chunks in one body");
        }
        const Line line = gateScanLine(bytes, at, kGateMaxChunkLine);
        if (line.state == LineState::Partial) {
            // `parsed` already carries the head, so the caller learns that the head is complete
            // while the body is still arriving. The partly built body is thrown away and rebuilt
            // on the next call.
            return parsed;
        }
        if (line.state == LineState::Bad) {
            return gateRefuse(400, line.reason);
        }
        if (line.state == LineState::TooLong) {
            return gateRefuse(400, "a chunk-size line is longer than " + std::to_string(kGateMaxChunkLine) +
                                       " bytes");
        }
        if (line.text.find(';') != std::string_view::npos) {
            return gateRefuse(400, "chunk extensions are not accepted");
        }
        std::uint64_t size = 0;
        if (line.text.empty()) {
            return gateRefuse(400, "an empty chunk-size line");
        }
        for (char c : line.text) {
            const int v = gateHexValue(c);
            if (v < 0) {
                return gateRefuse(400, "the chunk size " + gateEcho(line.text) + " is not hexadecimal");
            }
            size = size * 16 + static_cast<std::uint64_t>(v); // at most 16 digits: cannot wrap
        }
        // Written as a subtraction because body.size() + size could wrap for a 16-digit size. Each
        // chunk passes this test before it is appended, so the body never exceeds the limit and
        // the difference cannot wrap either.
        if (size > limits.maxBodyBytes - body.size()) {
            return gateRefuse(413,
                              "the body is larger than " + std::to_string(limits.maxBodyBytes) + " bytes");
        }
        at = line.next;
        if (size == 0) {
            if (bytes.size() < at + 2) {
                // One byte is enough to see that a trailer field follows; only a CR is worth
                // waiting on.
                if (bytes.size() > at && bytes[at] != '\r') {
                    return gateRefuse(400, "trailer fields after a chunked body are not accepted");
                }
                return parsed;
            }
            if (bytes.substr(at, 2) != "\r\n") {
                return gateRefuse(400, "trailer fields after a chunked body are not accepted");
            }
            parsed.verdict = Verdict::Complete;
            parsed.headComplete = true;
            parsed.body = std::move(body);
            parsed.consumed = at + 2;
            return parsed;
        }
        const auto n = static_cast<std::size_t>(size);
        if (bytes.size() < at + n + 2) {
            return parsed;
        }
        if (bytes.substr(at + n, 2) != "\r\n") {
            return gateRefuse(400, "a chunk is not followed by CRLF");
        }
        body.append(bytes.substr(at, n));
        at += n + 2;
    }
}

} // namespace

// Returns the first match, or null. The name has to be given in lower case; the pointer leads into
// `headers` and may dangle once that vector changes.
const std::string* RequestHead::find(std::string_view lowerName) const {
    for (const Header& h : headers) {
        if (h.name == lowerName) {
            return &h.value;
        }
    }
    return nullptr;
}

Parsed parseRequest(std::string_view bytes, const Limits& limits) {
    Parsed parsed;
    // The smaller limit is used so that `at` starts at maxHeadBytes or below, which the
    // subtraction in the loop needs.
    const Line requestLine =
        gateScanLine(bytes, 0, std::min(limits.maxRequestLineBytes, limits.maxHeadBytes));
    if (requestLine.state == LineState::Partial) {
        return parsed;
    }
    if (requestLine.state == LineState::Bad) {
        return gateRefuse(400, requestLine.reason);
    }
    if (requestLine.state == LineState::TooLong) {
        return gateRefuse(414, "the request line is longer than " +
                                   std::to_string(limits.maxRequestLineBytes) + " bytes");
    }
    RequestHead head;
    Parsed refusal;
    if (!gateReadRequestLine(requestLine.text, head, refusal)) {
        return refusal;
    }
    std::size_t at = requestLine.next;
    const std::string tooLarge =
        "the request head is larger than " + std::to_string(limits.maxHeadBytes) + " bytes";
    for (;;) {
        // The limit is what is left of the head's budget. Each line is kept within it, so `at`
        // never passes maxHeadBytes and this cannot wrap; with 0 left, the scan reports TooLong at
        // once.
        const Line line = gateScanLine(bytes, at, limits.maxHeadBytes - at);
        if (line.state == LineState::Partial) {
            // A line that has begun as a fold is refused now, not when it ends.
            if (bytes.size() > at && (bytes[at] == ' ' || bytes[at] == '\t')) {
                return gateRefuse(400, "folded header lines (starting with a space or tab) are not accepted");
            }
            return parsed;
        }
        if (line.state == LineState::Bad) {
            return gateRefuse(400, line.reason);
        }
        if (line.state == LineState::TooLong) {
            return gateRefuse(431, tooLarge);
        }
        at = line.next;
        if (line.text.empty()) {
            break;
        }
        // Tested after the empty line, so a head with exactly maxHeaderCount lines is accepted.
        if (head.headers.size() >= limits.maxHeaderCount) {
            return gateRefuse(431, "more than " + std::to_string(limits.maxHeaderCount) + " header lines");
        }
        if (!gateReadHeaderLine(line.text, head, refusal)) {
            return refusal;
        }
    }
    head.headBytes = at;
    // Runs before any body byte is needed, so a body announced as too large is refused as soon as
    // the head is in.
    if (!gateReadFraming(head, limits, refusal)) {
        return refusal;
    }
    parsed.headComplete = true;
    parsed.head = std::move(head);
    if (parsed.head.chunked) {
        return gateReadChunked(bytes, at, limits, std::move(parsed));
    }
    const auto length = static_cast<std::size_t>(parsed.head.contentLength);
    // `at` lies within `bytes`, so the difference cannot wrap, and at + length is formed only
    // after this test has passed.
    if (bytes.size() - at < length) {
        return parsed;
    }
    parsed.verdict = Verdict::Complete;
    parsed.body = std::string(bytes.substr(at, length));
    parsed.consumed = at + length;
    return parsed;
}

} // namespace qv::collector::gate
