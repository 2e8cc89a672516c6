// libFuzzer target: the game's HTTP client against any answer a server may send. Each input is the
// raw bytes a local server writes back to one real form post (curl reads them from a loopback
// socket, then the server closes). Whatever the bytes, the post ends, and it counts as delivered
// only for a whole 2xx answer: a reading of the bytes' framing kept here (status line, headers up
// to the blank line, then Content-Length, chunks, or the close) must not find the answer cut off.
// The result's other promises hold too: the kept body within its cap, a Retry-After within
// [0, its cap], a short error text.

#include "platform/core/log.h"
#include "platform/net/http_client.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// --- What the bytes say -------------------------------------------------------------------------

enum class Framing {
    Whole,   // a final answer whose body is all there
    Cut,     // the bytes end inside the headers or before the body's framing is met
    Unclear, // framing a reader may take either way (left to curl, which refuses or reads on)
};

struct Reading {
    Framing framing = Framing::Unclear;
    int status = 0;
};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) {
            return false;
        }
    }
    return true;
}

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

class LineReader {
public:
    explicit LineReader(std::string_view bytes) : m_rest(bytes) {}
    /// The next line without its CRLF or LF; none when the bytes end first.
    std::optional<std::string_view> line() {
        const std::size_t lf = m_rest.find('\n');
        if (lf == std::string_view::npos) {
            return std::nullopt;
        }
        std::string_view out = m_rest.substr(0, lf);
        m_rest.remove_prefix(lf + 1);
        if (!out.empty() && out.back() == '\r') {
            out.remove_suffix(1);
        }
        return out;
    }
    std::string_view rest() const { return m_rest; }
    void skip(std::size_t n) { m_rest.remove_prefix(n); }

private:
    std::string_view m_rest;
};

bool plainLine(std::string_view line) {
    for (char c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\r' || u == 0 || (u < 0x20 && u != '\t') || u == 0x7f) {
            return false;
        }
    }
    return true;
}

// Chunks from here to the last one; Whole once the zero-size chunk has come (its trailers are not
// needed for the body to be whole).
Framing readChunks(LineReader& in) {
    for (int chunks = 0; chunks < 10000; ++chunks) {
        const auto sizeLine = in.line();
        if (!sizeLine) {
            return Framing::Cut;
        }
        std::string_view digits = trimmed(sizeLine->substr(0, sizeLine->find(';')));
        if (digits.empty() || digits.size() > 8) {
            return Framing::Unclear;
        }
        std::size_t size = 0;
        for (char c : digits) {
            const char l = lower(c);
            const int d = (l >= '0' && l <= '9') ? l - '0' : (l >= 'a' && l <= 'f') ? l - 'a' + 10 : -1;
            if (d < 0) {
                return Framing::Unclear;
            }
            size = size * 16 + static_cast<std::size_t>(d);
        }
        if (size == 0) {
            return Framing::Whole;
        }
        if (in.rest().size() < size) {
            return Framing::Cut;
        }
        in.skip(size);
        const auto end = in.line();
        if (!end) {
            return in.rest().empty() ? Framing::Cut : Framing::Unclear;
        }
        if (!end->empty()) {
            return Framing::Unclear;
        }
    }
    return Framing::Unclear;
}

Reading readAnswer(std::string_view bytes) {
    LineReader in(bytes);
    Reading reading;
    for (int answers = 0; answers < 100; ++answers) {
        const auto statusLine = in.line();
        if (!statusLine) {
            reading.framing = Framing::Cut;
            return reading;
        }
        // "HTTP/1.1 200 Reason": a version curl speaks here, three digits, then the end or a space.
        const std::string_view line = *statusLine;
        if (!(line.starts_with("HTTP/1.1 ") || line.starts_with("HTTP/1.0 ")) || line.size() < 12 ||
            !plainLine(line)) {
            return reading;
        }
        int status = 0;
        for (std::size_t i = 9; i < 12; ++i) {
            if (line[i] < '0' || line[i] > '9') {
                return reading;
            }
            status = status * 10 + (line[i] - '0');
        }
        if (line.size() > 12 && line[12] != ' ') {
            return reading;
        }
        if (status < 100) {
            return reading;
        }
        std::optional<std::string_view> length;
        std::optional<std::string_view> coding;
        int lengths = 0;
        int codings = 0;
        for (;;) {
            const auto header = in.line();
            if (!header) {
                reading.framing = Framing::Cut;
                return reading;
            }
            if (header->empty()) {
                break;
            }
            const std::size_t colon = header->find(':');
            if (!plainLine(*header) || header->front() == ' ' || header->front() == '\t' ||
                colon == std::string_view::npos || colon == 0) {
                return reading;
            }
            const std::string_view name = header->substr(0, colon);
            const std::string_view value = trimmed(header->substr(colon + 1));
            if (sameText(name, "Content-Length")) {
                length = value;
                ++lengths;
            } else if (sameText(name, "Transfer-Encoding")) {
                coding = value;
                ++codings;
            }
        }
        if (status == 101) {
            return reading;
        }
        if (status < 200) {
            continue; // an interim answer; the final one follows
        }
        reading.status = status;
        if (status == 204 || status == 304) {
            reading.framing = Framing::Whole;
            return reading;
        }
        if (codings > 0) {
            if (codings > 1 || lengths > 0 || !sameText(*coding, "chunked")) {
                return reading;
            }
            reading.framing = readChunks(in);
            return reading;
        }
        if (lengths > 0) {
            if (lengths > 1 || length->empty() || length->size() > 15) {
                return reading;
            }
            std::size_t announced = 0;
            for (char c : *length) {
                if (c < '0' || c > '9') {
                    return reading;
                }
                announced = announced * 10 + static_cast<std::size_t>(c - '0');
            }
            reading.framing = in.rest().size() >= announced ? Framing::Whole : Framing::Cut;
            return reading;
        }
        reading.framing = Framing::Whole; // read to the close, which always comes
        return reading;
    }
    return reading;
}

// --- The server side ----------------------------------------------------------------------------

constexpr std::size_t kMaxBodyBytes = 256;
constexpr std::size_t kMaxHeaderBytes = 4096;
constexpr double kMaxRetryAfter = 600.0;

[[noreturn]] void fault(const std::string& what, std::string_view answer) {
    std::fprintf(stderr, "http answer fuzz: %s\nanswer (%zu bytes): ", what.c_str(), answer.size());
    for (unsigned char c : answer.substr(0, 2000)) {
        std::fprintf(stderr, c >= 0x20 && c < 0x7f && c != '\\' ? "%c" : "\\x%02x", c);
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

struct Listener {
    int fd = -1;
    int port = 0;
};

const Listener& listener() {
    static const Listener l = [] {
        std::signal(SIGPIPE, SIG_IGN);
        Listener made;
        made.fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (made.fd < 0 || bind(made.fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(made.fd, 16) != 0 ||
            getsockname(made.fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            std::perror("http answer fuzz: listen");
            std::abort();
        }
        fcntl(made.fd, F_SETFL, O_NONBLOCK);
        made.port = ntohs(address.sin_port);
        return made;
    }();
    return l;
}

/// One connection of the local server: read the whole request, write the answer and close the
/// sending side; the rest of the connection goes when the post has ended. The request is read
/// whole first, so that no unread byte turns the close into a reset the client would see instead
/// of the answer.
class Connection {
public:
    /// Advances without waiting; true once the client has hung up.
    bool step(std::string_view answer) {
        if (m_fd < 0) {
            m_fd = accept(listener().fd, nullptr, nullptr);
            if (m_fd < 0) {
                return false;
            }
            fcntl(m_fd, F_SETFL, O_NONBLOCK);
        }
        char buffer[4096];
        for (;;) {
            const ssize_t got = recv(m_fd, buffer, sizeof buffer, 0);
            if (got == 0) {
                return true;
            }
            if (got < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK) {
                    return true;
                }
                break;
            }
            m_request.append(buffer, static_cast<std::size_t>(got));
        }
        if (!m_answered && requestIsWhole()) {
            if (!writeAll(answer)) {
                return true;
            }
            shutdown(m_fd, SHUT_WR);
            m_answered = true;
        }
        return false;
    }

    ~Connection() {
        if (m_fd >= 0) {
            close(m_fd);
        }
    }

private:
    bool requestIsWhole() const {
        const std::size_t end = m_request.find("\r\n\r\n");
        if (end == std::string::npos) {
            return false;
        }
        const std::size_t at = m_request.find("Content-Length: ");
        const std::size_t length =
            at == std::string::npos ? 0 : std::strtoul(m_request.c_str() + at + 16, nullptr, 10);
        return m_request.size() >= end + 4 + length;
    }

    bool writeAll(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t sent = send(m_fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (sent < 0) {
                if (errno == EAGAIN || errno == EWOULDBLOCK) {
                    std::this_thread::yield();
                    continue;
                }
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(sent));
        }
        return true;
    }

    int m_fd = -1;
    std::string m_request;
    bool m_answered = false;
};

qv::HttpClient& client() {
    static qv::HttpClient* made = [] {
        qv::setLogSink([](const qv::LogLine&) {});
        return new qv::HttpClient();
    }();
    return *made;
}

void checkResult(const qv::HttpResult& result, std::string_view answer) {
    if (result.ok != (result.kind == qv::HttpOutcome::Completed)) {
        fault("ok and the outcome disagree", answer);
    }
    if (result.kind == qv::HttpOutcome::Pending || result.kind == qv::HttpOutcome::Refused ||
        result.kind == qv::HttpOutcome::Cancelled) {
        fault("a post ended without an answer's outcome", answer);
    }
    if (result.body.size() > kMaxBodyBytes || (result.bodyTruncated && result.body.size() != kMaxBodyBytes)) {
        fault("the kept body breaks its cap", answer);
    }
    if (result.retryAfterSeconds &&
        !(*result.retryAfterSeconds >= 0.0 && *result.retryAfterSeconds <= kMaxRetryAfter)) {
        fault("a Retry-After outside [0, its cap]: " + std::to_string(*result.retryAfterSeconds), answer);
    }
    if (!result.ok && (result.error.empty() || result.error.size() > 600)) {
        fault("the error text is empty or " + std::to_string(result.error.size()) + " bytes long", answer);
    }
    if ((result.kind == qv::HttpOutcome::Completed || result.kind == qv::HttpOutcome::HttpError) &&
        (result.status < 100 || result.status > 999)) {
        fault("an answered post without a status", answer);
    }
    const Reading reading = readAnswer(answer);
    if (result.ok) {
        if (reading.framing == Framing::Cut) {
            fault("an answer cut off counts as delivered", answer);
        }
        if (reading.framing == Framing::Whole && (reading.status < 200 || reading.status > 299)) {
            fault("an answer of status " + std::to_string(reading.status) + " counts as delivered", answer);
        }
        if (reading.framing == Framing::Whole && reading.status != result.status) {
            fault("the status read back is " + std::to_string(result.status) + ", the answer's " +
                      std::to_string(reading.status),
                  answer);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024) {
        return 0;
    }
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    qv::HttpOptions options;
    options.headers = {{"Idempotency-Key", "fuzz"}};
    options.connectTimeoutSeconds = 2.0;
    options.totalTimeoutSeconds = 5.0;
    options.lowSpeedTimeSeconds = 5;
    options.maxBodyBytes = kMaxBodyBytes;
    options.maxHeaderBytes = kMaxHeaderBytes;
    options.maxRetryAfterSeconds = kMaxRetryAfter;
    qv::HttpClient& http = client();
    const std::string url =
        "http://127.0.0.1:" + std::to_string(listener().port) + "/quarvel2halfD/AddToDB.php";
    qv::HttpRequest post = http.postForm(url, {{"random_id", "7"}, {"docked", "1"}}, options);
    Connection server;
    bool hungUp = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The client may keep the connection for a next post; the server closes it once the post ended.
    while (!post.isDone()) {
        http.poll();
        if (!hungUp) {
            hungUp = server.step(answer);
        }
        if (std::chrono::steady_clock::now() > deadline) {
            fault("the post did not end within 10 s", answer);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
    checkResult(post.result(), answer);
    return 0;
}
