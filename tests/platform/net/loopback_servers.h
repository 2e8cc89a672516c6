#pragma once

// Real servers on loopback for the HTTP client tests: an HTTP(S) server on cpp-httplib that records
// what it receives, and a raw TCP server for failures HTTP cannot express (a reset, a silent peer).

#include "platform/net/http_client.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace qv::nettest {

/// Decodes an application/x-www-form-urlencoded body the way a server does ('+' is a space, %XX a
/// byte), keeping the order. Nullopt when the body is malformed.
std::optional<FormFields> decodeForm(std::string_view body);

/// A port on 127.0.0.1 that nothing listens on right now.
int unusedLoopbackPort();

/// One request as the server saw it.
struct Received {
    std::string method;
    std::string contentType;
    std::string idempotencyKey;
    std::string body;
    /// The form as cpp-httplib itself parsed it (no order).
    std::multimap<std::string, std::string> params;
};

/// An HTTP server on a free port, serving in its own thread. Routes, each recording the request:
///   POST /form/<name>/<status>  answers <status> with "reply <status>\nline two"
///   POST /redirect/<name>       answers 302 to /form/<name>-target/200
///   POST /stall/<name>          answers nothing until the server stops
///   POST /trickle/<name>        answers 200, then one body byte per second
///   POST /big/<name>            answers 200 with 200 KiB of body
///   POST /answer/<name>/<status> answers <status> with a header "H: v" for each request header
///                                "X-Reply-H: v" (repeats kept, in order)
///   POST /bloated/<name>        answers 200 with 64 headers of 1 KiB each
/// With a certificate and key it speaks https instead.
class FormServer {
public:
    explicit FormServer(const std::string& host = "127.0.0.1", const std::string& certPath = {},
                        const std::string& keyPath = {});
    ~FormServer();
    FormServer(const FormServer&) = delete;
    FormServer& operator=(const FormServer&) = delete;

    [[nodiscard]] bool isRunning() const { return m_port > 0; }
    [[nodiscard]] int port() const { return m_port; }
    /// "http://127.0.0.1:<port><path>" (https with a certificate; brackets for IPv6).
    [[nodiscard]] std::string url(std::string_view path) const;
    /// Every request received on this exact path, in arrival order.
    [[nodiscard]] std::vector<Received> received(const std::string& path) const;

private:
    void record(const std::string& path, Received received);
    bool waitForStop(std::chrono::milliseconds most);

    std::unique_ptr<httplib::Server> m_server;
    std::string m_host;
    std::string m_scheme;
    int m_port = -1;
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::condition_variable m_stopSignal;
    bool m_stopping = false;
    std::map<std::string, std::vector<Received>> m_received;
};

/// A TCP server on 127.0.0.1 that reads one HTTP request per connection and then either resets the
/// connection (RST, no answer), holds it silently until the peer closes, or sends a canned answer
/// byte for byte and closes (FIN): an answer cut anywhere, framing no real server would send.
class RawServer {
public:
    enum class Mode { ResetAfterRequest, HoldUntilClosed, CannedAnswer };
    explicit RawServer(Mode mode, std::string cannedAnswer = {});
    /// `Mode::CannedAnswer` with these bytes.
    explicit RawServer(std::string cannedAnswer) : RawServer(Mode::CannedAnswer, std::move(cannedAnswer)) {}
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    [[nodiscard]] std::string url(std::string_view path) const;
    [[nodiscard]] int accepted() const { return m_accepted.load(); }
    [[nodiscard]] int peerClosed() const { return m_peerClosed.load(); }
    /// Bodies of the requests read in full, in arrival order.
    [[nodiscard]] std::vector<std::string> bodies() const;

private:
    void acceptLoop();
    void serve(int socket);

    Mode m_mode;
    std::string m_canned;
    int m_listen = -1;
    int m_port = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_accepted{0};
    std::atomic<int> m_peerClosed{0};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::vector<std::string> m_bodies;
};

} // namespace qv::nettest
