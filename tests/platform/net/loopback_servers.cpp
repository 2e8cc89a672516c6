/*
 * Provides two in-process HTTP servers that record what a client sends, plus a strict form decoder
 * to check the recorded bodies with. FormServer routes POSTs through cpp-httplib, and the request
 * path itself picks the behaviour: a status, a redirect, a stall, a slow body or an oversized
 * reply. RawServer works on plain sockets instead, so it can send arbitrary bytes, reset a
 * connection or leave it unanswered. Both start listening and launch a thread in the constructor,
 * then signal a stop flag and join in the destructor. Recorded requests are written by server
 * threads and read by the test, so a mutex guards them on both sides.
 */
#include "platform/net/loopback_servers.h"

#include <httplib.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstdlib>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::nettest {

namespace {

// Takes unsigned char because isalnum is undefined for negative values, which a plain char above
// 0x7F can have.
bool isUnreserved(unsigned char c) {
    return std::isalnum(c) != 0 || c == '-' || c == '.' || c == '_' || c == '~';
}

// Accepts both letter cases; -1 marks a non-hex character, so callers must test for it before
// combining digits.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Strict on purpose: a byte the encoder should have escaped makes the whole body malformed.
std::optional<std::string> decodeComponent(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both hex digits must be present: for "%4", i is 0 and the size 2, so 0 + 2 >= 2
            // rejects it, while "%41" has size 3 and passes.
            if (i + 2 >= text.size()) {
                return std::nullopt;
            }
            const int high = hexValue(text[i + 1]);
            const int low = hexValue(text[i + 2]);
            if (high < 0 || low < 0) {
                return std::nullopt;
            }
            // For "%2F" this gives 2 * 16 + 15 = 47, the slash. The loop's own increment steps
            // over the percent sign, so only the two digits are skipped here.
            out += static_cast<char>(high * 16 + low);
            i += 2;
        } else if (isUnreserved(static_cast<unsigned char>(c))) {
            out += c;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

// Port 0 asks the kernel to pick a free port; boundPort then reads back which one it chose. Port
// and address go in network byte order.
sockaddr_in loopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

int boundPort(int socket) {
    sockaddr_in address{};
    socklen_t length = sizeof(address);
    if (getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return -1;
    }
    return ntohs(address.sin_port);
}

/// Length of the whole request once its headers and Content-Length body are in `data`, else 0.
std::size_t requestLength(const std::string& data, std::size_t& bodyStart, std::size_t& bodyLength) {
    // Neither output is written until the blank line ending the headers has arrived, so callers
    // may use them only after a nonzero result. Zero is unambiguous, since a complete request
    // holds at least these four bytes.
    const std::size_t end = data.find("\r\n\r\n");
    if (end == std::string::npos) {
        return 0;
    }
    // Header names are case-insensitive, so the search runs on a lowercased copy; the offsets
    // still refer to the untouched data.
    std::string head = data.substr(0, end);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    bodyStart = end + 4;
    bodyLength = 0;
    // The leading line break ties the match to the start of a header line. Without this header the
    // body counts as empty.
    if (const std::size_t at = head.find("\r\ncontent-length:"); at != std::string::npos) {
        // 17 is the length of the searched text including its line break; strtoul skips the blank
        // after the colon and stops at the end of the digits.
        bodyLength = std::strtoul(head.c_str() + at + 17, nullptr, 10);
    }
    // With the blank line at offset 60 and a Content-Length of 5, the body starts at 64 and the
    // request is complete once 69 bytes are there.
    return data.size() >= bodyStart + bodyLength ? bodyStart + bodyLength : 0;
}

} // namespace

// Keeps fields in their order and keeps duplicates: "a=1&a=x+y" gives (a, 1) and (a, "x y"). One
// malformed piece rejects the whole body. An empty body is a valid form without fields, but a
// trailing '&' leaves an empty piece with no '=' and fails.
std::optional<FormFields> decodeForm(std::string_view body) {
    FormFields fields;
    if (body.empty()) {
        return fields;
    }
    std::size_t start = 0;
    for (;;) {
        const std::size_t amp = body.find('&', start);
        const std::string_view piece = body.substr(start, amp == std::string_view::npos ? amp : amp - start);
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos) {
            return std::nullopt;
        }
        auto name = decodeComponent(piece.substr(0, eq));
        // Only the first '=' separates; a further raw one lands in the value, where
        // decodeComponent refuses it.
        auto value = decodeComponent(piece.substr(eq + 1));
        if (!name || !value) {
            return std::nullopt;
        }
        fields.emplace_back(std::move(*name), std::move(*value));
        if (amp == std::string_view::npos) {
            return fields;
        }
        start = amp + 1;
    }
}

// Binds without listening just to have the kernel choose a port, then releases it, so nothing
// holds the port after the return. Gives -1 if the socket or the bind fails.
int unusedLoopbackPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopbackAddress(0);
    int port = -1;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        port = boundPort(fd);
    }
    if (fd >= 0) {
        ::close(fd);
    }
    return port;
}

// ---------------------------------------------------------------------------------------------

FormServer::FormServer(const std::string& host, const std::string& certPath, const std::string& keyPath)
    : m_host(host), m_scheme(certPath.empty() ? "http" : "https") {
    if (certPath.empty()) {
        m_server = std::make_unique<httplib::Server>();
    } else {
        m_server = std::make_unique<httplib::SSLServer>(certPath.c_str(), keyPath.c_str());
    }
    // Leaves m_port unassigned and starts no thread; the destructor copes through its joinable()
    // check.
    if (!m_server->is_valid()) {
        return;
    }
    // Short, so that a connection the client left open cannot hold up the server's shutdown.
    m_server->set_keep_alive_timeout(1);

    // Copies what tests inspect out of the request, which belongs to the library and outlives the
    // handler in no way. The handlers capture this lambda by value because they run after the
    // constructor has returned.
    auto received = [](const httplib::Request& req) {
        Received r;
        r.method = req.method;
        r.contentType = req.get_header_value("Content-Type");
        r.idempotencyKey = req.get_header_value("Idempotency-Key");
        r.body = req.body;
        r.params.insert(req.params.begin(), req.params.end());
        return r;
    };
    // The last path segment is the status to answer with: /form/abc/503 replies 503 with the body
    // "reply 503", a newline and "line two". The middle segment lets each test use its own path,
    // and so its own record.
    m_server->Post(R"(/form/([\w-]+)/(\d+))",
                   [this, received](const httplib::Request& req, httplib::Response& res) {
                       record(req.path, received(req));
                       const int status = std::stoi(req.matches[2].str());
                       res.status = status;
                       res.set_content("reply " + std::to_string(status) + "\nline two", "text/plain");
                   });
    // /redirect/abc points to /form/abc-target/200, which is itself a recording route. A client
    // that repeats the POST there leaves an entry under that path, so a test can tell whether the
    // redirect was followed.
    m_server->Post(R"(/redirect/([\w-]+))",
                   [this, received](const httplib::Request& req, httplib::Response& res) {
                       record(req.path, received(req));
                       res.set_redirect("/form/" + req.matches[1].str() + "-target/200", 302);
                   });
    m_server->Post(R"(/stall/([\w-]+))",
                   [this, received](const httplib::Request& req, httplib::Response& res) {
                       // Recording comes before the wait, so a test can see that the request
                       // arrived while its answer is still held back.
                       record(req.path, received(req));
                       waitForStop(std::chrono::seconds(60));
                       res.set_content("too late", "text/plain");
                   });
    m_server->Post(
        R"(/trickle/([\w-]+))", [this, received](const httplib::Request& req, httplib::Response& res) {
            record(req.path, received(req));
            res.status = 200;
            // Sends one byte a second and never marks the body as finished, so the response keeps
            // making progress without completing. Returning false on shutdown ends it.
            res.set_chunked_content_provider("text/plain", [this](std::size_t, httplib::DataSink& sink) {
                if (waitForStop(std::chrono::seconds(1))) {
                    return false;
                }
                return sink.write("x", 1);
            });
        });
    // Lets the request dictate its reply: the header "X-Reply-Retry-After: 5" comes back as
    // "Retry-After: 5". The prefix match is case-sensitive, and a bare prefix with no name behind
    // it is ignored.
    m_server->Post(R"(/answer/([\w-]+)/(\d+))",
                   [this, received](const httplib::Request& req, httplib::Response& res) {
                       record(req.path, received(req));
                       res.status = std::stoi(req.matches[2].str());
                       const std::string prefix = "X-Reply-";
                       for (const auto& [name, value] : req.headers) {
                           if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
                               res.headers.emplace(name.substr(prefix.size()), value);
                           }
                       }
                       res.set_content("answer", "text/plain");
                   });
    m_server->Post(R"(/bloated/([\w-]+))",
                   [this, received](const httplib::Request& req, httplib::Response& res) {
                       record(req.path, received(req));
                       // 64 headers of 1024 bytes make 65536 bytes of header values alone.
                       for (int i = 0; i < 64; ++i) {
                           res.headers.emplace("X-Filler-" + std::to_string(i), std::string(1024, 'f'));
                       }
                       res.set_content("bloated", "text/plain");
                   });
    m_server->Post(R"(/big/([\w-]+))", [this, received](const httplib::Request& req, httplib::Response& res) {
        record(req.path, received(req));
        res.set_content(std::string(std::size_t{200} * 1024, 'b'), "application/octet-stream");
    });

    // This cpp-httplib listens with a backlog of 5: a burst of connects (every case of a table at
    // once) overflows it and the kernel drops SYNs, which the client only retries after a second.
    // Listening again on the same socket raises the backlog.
    int listening = -1;
    // The callback runs inside bind_to_any_port below, while the local it refers to is still in
    // scope, and hands out the descriptor that the second listen() needs.
    m_server->set_socket_options([&listening](socket_t socket) {
        listening = socket;
        const int yes = 1;
        ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    const int port = m_server->bind_to_any_port(host);
    if (port <= 0 || ::listen(listening, 256) != 0) {
        return;
    }
    // The port is set before the thread starts, and the socket is already listening, so a client
    // may connect as soon as the constructor returns; the kernel queues it until the loop accepts.
    m_port = port;
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
}

FormServer::~FormServer() {
    {
        // Setting the flag under the mutex keeps a handler from missing the wakeup between
        // checking the flag and going to sleep. Without this signal a stalled handler could hold
        // up the join for as long as 60 seconds.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_stopSignal.notify_all();
    if (m_thread.joinable()) {
        // stop() does nothing before the listening loop runs; wait for it so join cannot hang.
        for (int i = 0; i < 2000 && !m_server->is_running(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        m_server->stop();
        m_thread.join();
    }
}

std::string FormServer::url(std::string_view path) const {
    const std::string host = m_host.find(':') != std::string::npos ? "[" + m_host + "]" : m_host;
    return m_scheme + "://" + host + ":" + std::to_string(m_port) + std::string(path);
}

// Returns a copy taken under the lock, so later requests do not change it. The key is the full
// request path, such as "/form/abc/200"; a path without requests gives an empty list.
std::vector<Received> FormServer::received(const std::string& path) const {
    std::lock_guard lock(m_mutex);
    const auto found = m_received.find(path);
    return found == m_received.end() ? std::vector<Received>{} : found->second;
}

void FormServer::record(const std::string& path, Received received) {
    std::lock_guard lock(m_mutex);
    m_received[path].push_back(std::move(received));
}

// True means the server is stopping, including when that began before the call; false means the
// time ran out. The mutex is released while waiting, so other handlers can still record.
bool FormServer::waitForStop(std::chrono::milliseconds most) {
    std::unique_lock lock(m_mutex);
    return m_stopSignal.wait_for(lock, most, [this] { return m_stopping; });
}

// ---------------------------------------------------------------------------------------------

RawServer::RawServer(Mode mode, std::string cannedAnswer) : m_mode(mode), m_canned(std::move(cannedAnswer)) {
    m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopbackAddress(0);
    if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(m_listen, 16) != 0) {
        return;
    }
    m_port = boundPort(m_listen);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

// The accept thread is joined first because it is the one that adds to m_connections; only then
// can the list be walked without a lock. The listening socket closes last, as the accept loop
// polls it until it ends.
RawServer::~RawServer() {
    m_stopping = true;
    if (m_acceptThread.joinable()) {
        m_acceptThread.join();
    }
    for (auto& connection : m_connections) {
        connection.join();
    }
    if (m_listen >= 0) {
        ::close(m_listen);
    }
}

std::string RawServer::url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

std::vector<std::string> RawServer::bodies() const {
    std::lock_guard lock(m_mutex);
    return m_bodies;
}

void RawServer::acceptLoop() {
    while (!m_stopping) {
        pollfd waiting{m_listen, POLLIN, 0};
        // The 20 ms limit bounds how long a quiet socket can delay noticing m_stopping; a blocking
        // accept() would hold up the destructor's join.
        if (::poll(&waiting, 1, 20) <= 0) {
            continue;
        }
        const int socket = ::accept(m_listen, nullptr, nullptr);
        if (socket < 0) {
            continue;
        }
        ++m_accepted;
        m_connections.emplace_back([this, socket] { serve(socket); });
    }
}

// Collects bytes until the first request is complete, records its body, then acts by mode. In a
// mode other than the two handled below, it keeps reading without answering until the peer goes
// away or the server stops.
void RawServer::serve(int socket) {
    std::string data;
    bool requestRead = false;
    char buffer[4096];
    while (!m_stopping) {
        pollfd waiting{socket, POLLIN, 0};
        const int ready = ::poll(&waiting, 1, 20);
        if (ready < 0) {
            break;
        }
        if (ready == 0) {
            continue;
        }
        const ssize_t got = ::recv(socket, buffer, sizeof(buffer), 0);
        // Zero is an orderly close and a negative result an error such as a reset; both count as
        // the peer leaving. Connections that this side ends first are not counted.
        if (got <= 0) {
            ++m_peerClosed;
            break;
        }
        data.append(buffer, static_cast<std::size_t>(got));
        std::size_t bodyStart = 0;
        std::size_t bodyLength = 0;
        // A request may arrive in several pieces, so the whole buffer is examined again after each
        // read. The flag limits recording to one request per connection.
        if (!requestRead && requestLength(data, bodyStart, bodyLength) > 0) {
            requestRead = true;
            {
                std::lock_guard lock(m_mutex);
                // Recorded before any answer or reset, so bodies() holds the request even when the
                // client sees a failure.
                m_bodies.push_back(data.substr(bodyStart, bodyLength));
            }
            if (m_mode == Mode::CannedAnswer) {
                std::size_t sent = 0;
                // send() may take only part of the data, hence the loop. MSG_NOSIGNAL turns a
                // write to a closed connection into an error return instead of a SIGPIPE that
                // would kill the test process.
                while (sent < m_canned.size()) {
                    const ssize_t n =
                        ::send(socket, m_canned.data() + sent, m_canned.size() - sent, MSG_NOSIGNAL);
                    if (n <= 0) {
                        break;
                    }
                    sent += static_cast<std::size_t>(n);
                }
                ::shutdown(socket, SHUT_WR);
                ::close(socket);
                return;
            }
            if (m_mode == Mode::ResetAfterRequest) {
                // A zero linger time makes close() send RST instead of an orderly FIN.
                linger abort{1, 0};
                ::setsockopt(socket, SOL_SOCKET, SO_LINGER, &abort, sizeof(abort));
                ::close(socket);
                return;
            }
        }
    }
    ::close(socket);
}

} // namespace qv::nettest
