#pragma once

// The collector's front gate: reads one HTTP/1.1 request from the bytes a connection has sent so far
// and either asks for more, refuses it with a status and a reason, or hands over the request with
// its body. It is strict on purpose: whatever two readers of HTTP could understand differently
// (two lengths, a length beside chunking, folded or broken header lines) is refused, and every limit
// is checked as soon as the bytes that pass it arrive, so a hostile client never makes it buffer,
// decode or wait past them. No sockets here: bytes in, a verdict out (the fuzz target links it too).

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv::collector::gate {

/// The limits a request is held to. Every one is checked before the bytes past it are looked at.
struct Limits {
    /// The request line, CRLF included: longer is 414.
    std::size_t maxRequestLineBytes = 2048;
    /// The whole head (request line, header lines, the blank line): larger is 431.
    std::size_t maxHeadBytes = 8192;
    /// Header lines: more is 431.
    std::size_t maxHeaderCount = 48;
    /// The body after any chunked framing is removed: larger is 413 (a declared Content-Length past
    /// it is refused before a byte of the body is read).
    std::size_t maxBodyBytes = 8192;
};

/// A header as received: the name lower-cased, the value without the spaces around it.
struct Header {
    std::string name;
    std::string value;
};

/// A request head that passed every check.
struct RequestHead {
    std::string method;
    /// The target as sent (origin form, starts with '/'); `path` is it without the query.
    std::string target;
    std::string path;
    /// 0 for HTTP/1.0, 1 for HTTP/1.1.
    int minorVersion = 1;
    std::vector<Header> headers;
    bool chunked = false;
    /// The declared body length (0 without Content-Length and without chunking).
    std::uint64_t contentLength = 0;
    /// Whether the connection may carry another request after this one.
    bool keepAlive = true;
    /// `Expect: 100-continue` was sent.
    bool expectsContinue = false;
    /// Bytes of the head, the blank line included.
    std::size_t headBytes = 0;

    /// The value of the header `lowerName` (the first one), or nullptr.
    [[nodiscard]] const std::string* find(std::string_view lowerName) const;
};

enum class Verdict {
    NeedMore, ///< nothing wrong so far; the request is not complete
    Complete, ///< `head`, `body` and `consumed` are set
    Refused,  ///< `status` and `reason` say why; the connection must be closed after answering
};

struct Parsed {
    Verdict verdict = Verdict::NeedMore;
    /// With Refused: 400, 413, 414, 415, 417, 431, 501 or 505.
    int status = 0;
    std::string reason;
    /// With NeedMore: whether the head is complete and the body is still coming (so the body's
    /// deadline, not the head's, applies; and `head` is set).
    bool headComplete = false;
    RequestHead head;
    /// With Complete: the body, chunked framing removed.
    std::string body;
    /// With Complete: bytes of the input this request took; a pipelined next request starts there.
    std::size_t consumed = 0;
};

/// Reads the request at the start of `bytes` (what the connection has sent so far, from the first
/// byte of this request on). Call it again with more bytes after NeedMore; it keeps no state.
[[nodiscard]] Parsed parseRequest(std::string_view bytes, const Limits& limits);

} // namespace qv::collector::gate
