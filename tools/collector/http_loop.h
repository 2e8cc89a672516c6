#pragma once

// The collector's HTTP/1.1 server: one thread waits on every connection at once (epoll), so a slow
// client costs a socket and a small buffer, never a worker; each request is read through the front
// gate under a deadline, and complete requests are answered by a few worker threads.

#include "request_gate.h"

#include "platform/core/result.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace qv::collector {

/// How long a connection may take and how many one address may hold.
struct LoopLimits {
    gate::Limits gate;
    /// From the connection's start (TLS handshake included), or from the first byte of a later
    /// request on it, to the end of the request's head, seconds. Past it: 408 and close.
    double headSeconds = 10;
    /// From the end of the head to the end of the body, seconds. Past it: 408 and close.
    double bodySeconds = 10;
    /// How long a kept-alive connection may wait for its next request, seconds (closed quietly).
    double idleSeconds = 5;
    /// How long an answer may take to go out, seconds.
    double writeSeconds = 10;
    /// Open connections one client address may hold (an IPv6 client counts by its /64); a
    /// connection past it is answered 503 and closed at once.
    std::size_t maxConnectionsPerAddress = 32;
    /// Open connections in all. A new one past it closes the connection that has waited longest
    /// for its next request; when none is waiting (all are mid-request), it is answered 503 and
    /// closed.
    std::size_t maxConnections = 1000;
    /// Threads answering complete requests.
    int workers = 4;
};

/// What a handler answers.
struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers;
    /// Close the connection after this answer.
    bool close = false;
    /// Test fault: announce one byte more than the body and cut the connection after the body.
    bool cutBody = false;
};

/// Answers one complete request. `client` is the address key the connection counts under.
/// Runs on a worker thread, several at once.
using RequestHandler =
    std::function<Answer(const gate::RequestHead& head, const std::string& body, const std::string& client)>;

class HttpLoop {
public:
    /// `certFile` and `keyFile` both set: serve TLS (1.2 or newer) with them.
    HttpLoop(LoopLimits limits, RequestHandler handler, std::string certFile = {}, std::string keyFile = {});
    ~HttpLoop();
    HttpLoop(const HttpLoop&) = delete;
    HttpLoop& operator=(const HttpLoop&) = delete;

    /// Listens on `address:port` (0: a free port); returns the port. An error says why.
    [[nodiscard]] Result<int> bind(const std::string& address, int port);
    /// Serves until `stop`.
    void run();
    /// Safe from any thread, before or during `run`.
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
};

/// "HTTP/1.1 <status> <phrase>" phrase of a status the collector answers.
[[nodiscard]] const char* statusPhrase(int status);

} // namespace qv::collector
