/*
 * Runs an HTTP/1.1 server, with or without TLS, on one epoll thread plus a pool of workers. The
 * loop thread owns the sockets and connections: it reads and parses a request, queues it as a job,
 * and later sends the answer. Workers call the handler and put results in a second queue, then
 * wake the loop through an eventfd. The two queues, each under its own mutex, and the stop flag
 * are what the threads share. `bind` must succeed before `run`, and `stop` ends `run` from another
 * thread.
 */
#include "http_loop.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>

namespace qv::collector {
namespace {

// After an answer that closes the connection, what the client still sends is read and dropped for
// this long (at most this much), so that closing with unread bytes does not reset the connection
// before the answer has arrived.
constexpr double kLoopDrainSeconds = 1.0;
constexpr std::size_t kLoopDrainBytes = 64 * 1024;
// Size of the buffer `pump` keeps on its stack, and so the most one read can bring in.
constexpr std::size_t kLoopReadChunk = 16 * 1024;
// Longest sleep of the loop. Deadlines have no timers of their own, so one may be noticed about
// this much late.
constexpr int kLoopTickMs = 25;

double loopNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The key a client's connections and posts count under: an IPv4 address, or an IPv6 /64.
std::string loopAddressKey(const sockaddr_storage& addr) {
    // The mapped form of an IPv4 address yields the same key as the plain one, so a client counts
    // once whichever way it connects. For other IPv6 addresses the last 8 of 16 bytes are zeroed,
    // because a single host can usually pick freely among the addresses of its /64.
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&addr);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        return text;
    }
    if (addr.ss_family == AF_INET6) {
        const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&addr);
        if (IN6_IS_ADDR_V4MAPPED(&in6->sin6_addr)) {
            in_addr v4{};
            std::memcpy(&v4, in6->sin6_addr.s6_addr + 12, 4);
            inet_ntop(AF_INET, &v4, text, sizeof text);
            return text;
        }
        in6_addr prefix = in6->sin6_addr;
        std::memset(prefix.s6_addr + 8, 0, 8);
        inet_ntop(AF_INET6, &prefix, text, sizeof text);
        return std::string(text) + "/64";
    }
    return "unknown";
}

std::string loopSerialize(const Answer& a, bool close) {
    std::string out = "HTTP/1.1 " + std::to_string(a.status) + " " + statusPhrase(a.status) + "\r\n";
    out += "Content-Type: " + a.contentType + "\r\n";
    // A cut answer promises one byte more than it sends: "stored" and its newline are 7 bytes,
    // announced as 8. The client can then tell that the body is incomplete when the connection
    // closes.
    out += "Content-Length: " + std::to_string(a.body.size() + (a.cutBody ? 1 : 0)) + "\r\n";
    for (const auto& [name, value] : a.headers) {
        out += name + ": " + value + "\r\n";
    }
    // HTTP/1.1 connections persist by default, so keeping one open needs no header.
    out += close ? "Connection: close\r\n\r\n" : "\r\n";
    return out + a.body;
}

// The usual round is Reading, Handling, Writing and back to Reading. A refusal goes from Reading
// straight to Writing, and an answer that closes goes on to Draining.
enum class LoopPhase {
    Reading,  ///< reading a request (or waiting for the next one)
    Handling, ///< a worker has the request
    Writing,  ///< sending an answer
    Draining, ///< answer sent, our side shut: dropping what still comes, then closing
};

// WouldBlock means wait for epoll; Closed is an orderly end by the peer. For Closed and Failed
// alike, `pump` gives the connection up.
enum class LoopIo { Done, WouldBlock, Closed, Failed };

// One client's socket and its progress. The loop thread alone touches it, so it needs no lock.
struct LoopConnection {
    // Unlike the descriptor, which the system reuses after a close, an id is not given out again.
    // A late answer therefore cannot reach a newer connection.
    std::uint64_t id = 0;
    int fd = -1;
    SSL* ssl = nullptr;
    std::string client;
    LoopPhase phase = LoopPhase::Reading;
    // Received bytes not yet consumed. It may already hold the start of the next request.
    std::string in;
    // Set when `in` has something not yet parsed, so that a wake-up without new bytes does not
    // parse the same input again.
    bool inChanged = true;
    std::string out;
    // How much of `out` has been sent; a partial write resumes from here.
    std::size_t outAt = 0;
    // In `loopNow` seconds. `expire` ignores it while a worker has the request.
    double deadline = 0;
    /// Reading: no byte of the current request yet (an idle kept-alive connection).
    bool idle = false;
    /// Reading: the head is complete and the body deadline is running.
    bool bodyDeadline = false;
    bool continueSent = false;
    /// Writing: what to do once the answer is out.
    bool closeAfter = false;
    bool cutAfter = false;
    /// The transport wants the socket writable before it can go on (TLS).
    bool wantsWrite = false;
    std::size_t drained = 0;
    // The event mask last given to epoll; ~0u marks a socket that has been taken out of epoll.
    std::uint32_t interest = 0;
};

// Carries its own data and an id instead of a pointer, because the connection may be dropped while
// the worker is busy.
struct LoopJob {
    std::uint64_t connection;
    gate::RequestHead head;
    std::string body;
    std::string client;
};

struct LoopDone {
    std::uint64_t connection;
    Answer answer;
    bool keepAlive;
};

} // namespace

// Connections, the two maps beside them and the descriptors' epoll state belong to the thread in
// `run`; workers use the queues, the handler and `wakeFd`.
struct HttpLoop::Impl {
    LoopLimits limits;
    RequestHandler handler;
    // Null means plain HTTP.
    SSL_CTX* tls = nullptr;
    // Why the certificate could not be used; kept here because a constructor returns no Result,
    // and handed out by `bind`.
    std::string tlsError;
    int listenFd = -1;
    int epollFd = -1;
    int wakeFd = -1;
    // Whether the listening socket is in the epoll set; `acceptAll` takes it out when descriptors
    // run short.
    bool listening = false;
    std::atomic<bool> stopping{false};
    std::unordered_map<std::uint64_t, std::unique_ptr<LoopConnection>> connections;
    // Epoll events carry a descriptor, which this maps to the connection's id.
    std::unordered_map<int, std::uint64_t> byFd;
    std::unordered_map<std::string, std::size_t> perAddress;
    // Starts at 1, so that 0 can stand for no connection in `evictOldestIdle`.
    std::uint64_t nextId = 1;

    std::mutex jobMutex;
    std::condition_variable jobReady;
    std::deque<LoopJob> jobs;
    std::mutex doneMutex;
    std::deque<LoopDone> done;
    std::vector<std::thread> workers;

    // `run` must have returned by now, since its threads use these descriptors.
    ~Impl() {
        for (auto& [id, c] : connections) {
            closeFd(*c);
        }
        for (int fd : {listenFd, epollFd, wakeFd}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        if (tls != nullptr) {
            SSL_CTX_free(tls);
        }
    }

    // SSL_set_fd leaves the socket with its caller, so SSL_free does not close it and it is closed
    // separately. Both fields are reset, so a second call does nothing.
    void closeFd(LoopConnection& c) {
        if (c.ssl != nullptr) {
            SSL_free(c.ssl);
            c.ssl = nullptr;
        }
        if (c.fd >= 0) {
            ::close(c.fd);
            c.fd = -1;
        }
    }

    // Undoes what `acceptAll` set up. The connection is destroyed here, so references to it must
    // not be used afterwards.
    void drop(std::uint64_t id) {
        auto it = connections.find(id);
        if (it == connections.end()) {
            return;
        }
        LoopConnection& c = *it->second;
        epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
        byFd.erase(c.fd);
        // Entries go at zero, so the map does not keep each address that ever connected.
        if (auto count = perAddress.find(c.client); count != perAddress.end() && --count->second == 0) {
            perAddress.erase(count);
        }
        closeFd(c);
        connections.erase(it);
    }

    // Reads once without blocking. Under TLS this also drives the handshake, which may need to
    // write before it can read.
    LoopIo readSome(LoopConnection& c, char* buffer, std::size_t size, std::size_t& got) {
        got = 0;
        c.wantsWrite = false;
        if (c.ssl != nullptr) {
            // SSL_get_error also looks at this thread's error queue, where another connection's
            // old error would make this read look failed.
            ERR_clear_error();
            const int n = SSL_read(c.ssl, buffer, static_cast<int>(size));
            if (n > 0) {
                got = static_cast<std::size_t>(n);
                return LoopIo::Done;
            }
            switch (SSL_get_error(c.ssl, n)) {
            case SSL_ERROR_WANT_READ:
                return LoopIo::WouldBlock;
            case SSL_ERROR_WANT_WRITE:
                c.wantsWrite = true;
                return LoopIo::WouldBlock;
            case SSL_ERROR_ZERO_RETURN:
                return LoopIo::Closed;
            default:
                return LoopIo::Failed;
            }
        }
        const ssize_t n = ::recv(c.fd, buffer, size, 0);
        if (n > 0) {
            got = static_cast<std::size_t>(n);
            return LoopIo::Done;
        }
        if (n == 0) {
            return LoopIo::Closed;
        }
        // An interrupted call counts as WouldBlock: epoll is level-triggered here and reports the
        // socket again while bytes wait.
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? LoopIo::WouldBlock
                                                                         : LoopIo::Failed;
    }

    // Sends as much of `out` as the socket takes. Done means that it is all out and the buffer is
    // empty again.
    LoopIo writeSome(LoopConnection& c) {
        c.wantsWrite = false;
        while (c.outAt < c.out.size()) {
            const char* data = c.out.data() + c.outAt;
            const std::size_t size = c.out.size() - c.outAt;
            if (c.ssl != nullptr) {
                ERR_clear_error();
                // SSL_write takes an int, so one call is held to 1 MiB; the loop sends the rest.
                const int n = SSL_write(c.ssl, data, static_cast<int>(std::min<std::size_t>(size, 1 << 20)));
                if (n > 0) {
                    c.outAt += static_cast<std::size_t>(n);
                    continue;
                }
                const int error = SSL_get_error(c.ssl, n);
                if (error == SSL_ERROR_WANT_WRITE || error == SSL_ERROR_WANT_READ) {
                    // TLS may need the peer's bytes before it can write. `updateInterest` then
                    // waits for input instead.
                    c.wantsWrite = error == SSL_ERROR_WANT_WRITE;
                    return LoopIo::WouldBlock;
                }
                return LoopIo::Failed;
            }
            // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise
            // SIGPIPE, which ends the process by default.
            const ssize_t n = ::send(c.fd, data, size, MSG_NOSIGNAL);
            if (n > 0) {
                c.outAt += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) {
                c.wantsWrite = true;
                return LoopIo::WouldBlock;
            }
            return LoopIo::Failed;
        }
        c.out.clear();
        c.outAt = 0;
        return LoopIo::Done;
    }

    // Prepares the answer and its deadline but sends nothing: the caller must get `pump` to run,
    // directly or through `service`.
    void startAnswer(LoopConnection& c, const Answer& a, bool close) {
        c.out = loopSerialize(a, close);
        c.outAt = 0;
        c.phase = LoopPhase::Writing;
        c.closeAfter = close;
        c.cutAfter = a.cutBody;
        c.deadline = loopNow() + limits.writeSeconds;
    }

    // Closes afterwards, because after a refused or unfinished request there is no known place
    // where the next one would begin.
    void refuse(LoopConnection& c, int status, const std::string& reason) {
        Answer a;
        a.status = status;
        a.body = reason + "\n";
        startAnswer(c, a, true);
    }

    void startReading(LoopConnection& c, double now) {
        c.phase = LoopPhase::Reading;
        // Bytes left over from the last read are the start of a further request, so the shorter
        // story of an idle wait does not apply and the head deadline starts at once.
        c.idle = c.in.empty();
        c.bodyDeadline = false;
        c.continueSent = false;
        c.inChanged = true;
        c.deadline = now + (c.idle ? limits.idleSeconds : limits.headSeconds);
    }

    void startDraining(LoopConnection& c) {
        if (c.ssl != nullptr) {
            // Sends the TLS closing alert, which has to go out before the write side of the socket
            // is shut.
            SSL_shutdown(c.ssl);
        }
        ::shutdown(c.fd, SHUT_WR);
        c.phase = LoopPhase::Draining;
        c.deadline = loopNow() + kLoopDrainSeconds;
        c.drained = 0;
    }

    // Moves a connection on as far as it can go without waiting; false when it was closed.
    bool pump(LoopConnection& c) {
        // Keeps stepping through the phases until the socket would block or a worker takes over.
        // Going on to read after an answer matters under TLS: decrypted bytes may wait inside the
        // SSL object, where epoll cannot see them.
        char buffer[kLoopReadChunk];
        // The 8 KiB come on top of the gate's own limits, as room for bytes that are neither head
        // nor body.
        const std::size_t maxInput = limits.gate.maxHeadBytes + limits.gate.maxBodyBytes + 8 * 1024;
        for (;;) {
            if (c.phase == LoopPhase::Handling) {
                return true;
            }
            // Comes before the phase checks because the interim 100 Continue is sent while still
            // Reading.
            if (!c.out.empty()) {
                const LoopIo wrote = writeSome(c);
                if (wrote == LoopIo::Failed) {
                    return false;
                }
                if (wrote == LoopIo::WouldBlock) {
                    return true;
                }
            }
            if (c.phase == LoopPhase::Writing) {
                // Returning false has the caller drop the connection at once, which leaves the
                // promised last byte unsent.
                if (c.cutAfter) {
                    return false;
                }
                if (c.closeAfter) {
                    startDraining(c);
                } else {
                    startReading(c, loopNow());
                }
                continue;
            }
            if (c.phase == LoopPhase::Draining) {
                for (;;) {
                    // Reads the raw socket even under TLS: the bytes are thrown away, so they need
                    // no decrypting.
                    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
                    if (n > 0) {
                        c.drained += static_cast<std::size_t>(n);
                        if (c.drained > kLoopDrainBytes) {
                            return false;
                        }
                        continue;
                    }
                    // True while more may come. A return of 0 means that the peer has closed too,
                    // and the connection can go.
                    return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
                }
            }
            // Reading.
            if (c.inChanged) {
                c.inChanged = false;
                // The first byte of a new request ends the idle wait and starts the head deadline.
                if (!c.in.empty() && c.idle) {
                    c.idle = false;
                    c.deadline = loopNow() + limits.headSeconds;
                }
                // Parses from the start of the buffer each time; until the request is complete,
                // nothing is taken out of `in`.
                gate::Parsed parsed = gate::parseRequest(c.in, limits.gate);
                if (parsed.verdict == gate::Verdict::Refused) {
                    refuse(c, parsed.status, parsed.reason);
                    continue;
                }
                if (parsed.verdict == gate::Verdict::Complete) {
                    // Removes this request alone. Bytes of a following one stay and are parsed
                    // once this answer is out, so one connection has at most one job at a time and
                    // its answers keep their order.
                    c.in.erase(0, parsed.consumed);
                    c.phase = LoopPhase::Handling;
                    {
                        std::lock_guard lock(jobMutex);
                        jobs.push_back(
                            LoopJob{c.id, std::move(parsed.head), std::move(parsed.body), c.client});
                    }
                    jobReady.notify_one();
                    return true;
                }
                // Set once per request, so a body that trickles in cannot keep pushing its
                // deadline back.
                if (parsed.headComplete && !c.bodyDeadline) {
                    c.bodyDeadline = true;
                    c.deadline = loopNow() + limits.bodySeconds;
                }
                // The client holds its body back until it sees this interim answer. The flag keeps
                // later reads of the same request from sending it again.
                if (parsed.headComplete && parsed.head.expectsContinue && !c.continueSent) {
                    c.continueSent = true;
                    c.out = "HTTP/1.1 100 Continue\r\n\r\n";
                    c.outAt = 0;
                    continue;
                }
                if (c.in.size() >= maxInput) {
                    refuse(c, 413, "the request is larger than " + std::to_string(maxInput) + " bytes");
                    continue;
                }
            }
            std::size_t got = 0;
            // The read is limited to the room left, so `in` does not grow past `maxInput`.
            const LoopIo read = readSome(c, buffer, std::min(sizeof buffer, maxInput - c.in.size()), got);
            if (read == LoopIo::WouldBlock) {
                return true;
            }
            if (read != LoopIo::Done) {
                return false;
            }
            c.in.append(buffer, got);
            c.inChanged = true;
        }
    }

    // Asks epoll for just what the phase can use. Level-triggered events that nobody consumes
    // would otherwise wake the loop over and over, for instance for input that arrives during
    // Handling.
    void updateInterest(LoopConnection& c) {
        std::uint32_t want = 0;
        if (c.phase == LoopPhase::Reading || c.phase == LoopPhase::Draining) {
            want |= EPOLLIN;
        }
        if (c.outAt < c.out.size() || c.wantsWrite) {
            want |= EPOLLOUT;
        }
        if (c.ssl != nullptr && c.phase == LoopPhase::Writing && !c.wantsWrite) {
            want |= EPOLLIN; // a TLS write that waits for the peer's bytes
        }
        // Skips the system call when nothing changed, and leaves a socket alone that `service` has
        // taken out of epoll.
        if (want != c.interest && c.interest != ~0u) {
            epoll_event ev{};
            ev.events = want;
            ev.data.fd = c.fd;
            epoll_ctl(epollFd, EPOLL_CTL_MOD, c.fd, &ev);
            c.interest = want;
        }
    }

    // The entry point for whatever may move a connection on: an event, a finished answer or a
    // passed deadline. It may destroy the connection, so callers must not use it afterwards.
    void service(std::uint64_t id, std::uint32_t events = 0) {
        auto it = connections.find(id);
        if (it == connections.end()) {
            return;
        }
        LoopConnection& c = *it->second;
        if (c.phase == LoopPhase::Handling && (events & (EPOLLHUP | EPOLLERR)) != 0) {
            // Gone while a worker has its request: stop hearing about it until the answer, whose
            // write then fails and closes it.
            epoll_ctl(epollFd, EPOLL_CTL_DEL, c.fd, nullptr);
            // Keeps `updateInterest` from modifying a socket that epoll no longer knows. Hang-ups
            // are reported even with an empty mask, so without the removal the loop would spin.
            c.interest = ~0u;
            return;
        }
        if (!pump(c)) {
            drop(id);
            return;
        }
        updateInterest(c);
    }

    // Turns away a socket that never became a connection. It runs on the loop thread, so its sends
    // and reads must not wait.
    void refuseAtOnce(int fd, const std::string& reason) {
        Answer a;
        a.status = 503;
        a.body = reason + "\n";
        a.headers.emplace_back("Retry-After", "10");
        const std::string text = loopSerialize(a, true);
        (void)::send(fd, text.data(), text.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        // What the client has sent already is read first: closing with unread bytes would reset
        // the connection and could lose the answer.
        char drop[4096];
        // At most 16 reads of 4096 bytes, 64 KiB in all, so a fast sender cannot hold the loop
        // here.
        for (int i = 0; i < 16 && ::recv(fd, drop, sizeof drop, MSG_DONTWAIT) > 0; ++i) {
        }
        ::shutdown(fd, SHUT_WR);
        ::close(fd);
    }

    // Closes the connection that has waited longest for its next request, if any (never one
    // mid-request).
    void evictOldestIdle() {
        std::uint64_t oldest = 0;
        double since = 0;
        for (const auto& [id, c] : connections) {
            // Idle connections all wait `idleSeconds` from their last answer: the earliest deadline
            // is the longest wait.
            if (c->phase == LoopPhase::Reading && c->idle && c->in.empty() && c->out.empty() &&
                (oldest == 0 || c->deadline < since)) {
                oldest = id;
                since = c->deadline;
            }
        }
        if (oldest != 0) {
            drop(oldest);
        }
    }

    // Takes in clients until none is waiting. The total limit is checked before the limit per
    // address.
    void acceptAll() {
        for (;;) {
            sockaddr_storage addr{};
            socklen_t len = sizeof addr;
            const int fd =
                accept4(listenFd, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Out of descriptors: stop listening for a tick rather than spin.
                    epoll_ctl(epollFd, EPOLL_CTL_DEL, listenFd, nullptr);
                    // `run` puts the socket back after its next pass, once there are fewer
                    // connections than the limit.
                    listening = false;
                }
                return;
            }
            std::string client = loopAddressKey(addr);
            if (connections.size() >= limits.maxConnections) {
                // A kept-alive connection waiting for its next request gives way to a new one: else
                // a client holding many idle connections would lock real posters out.
                evictOldestIdle();
            }
            if (connections.size() >= limits.maxConnections) {
                refuseAtOnce(fd, "the collector is at its limit of " + std::to_string(limits.maxConnections) +
                                     " connections; try again later");
                continue;
            }
            // Creates the entry at 0 for a new address. The reference is used until `++count`
            // below, before `service` can drop the connection and erase the entry.
            std::size_t& count = perAddress[client];
            if (count >= limits.maxConnectionsPerAddress) {
                refuseAtOnce(fd, "too many connections from your address (at most " +
                                     std::to_string(limits.maxConnectionsPerAddress) + ")");
                continue;
            }
            const int one = 1;
            // Sends small answers at once instead of holding them back to be merged with later
            // data.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            auto c = std::make_unique<LoopConnection>();
            c->id = nextId++;
            c->fd = fd;
            c->client = std::move(client);
            if (tls != nullptr) {
                c->ssl = SSL_new(tls);
                if (c->ssl == nullptr || SSL_set_fd(c->ssl, fd) != 1) {
                    closeFd(*c);
                    continue;
                }
                SSL_set_accept_state(c->ssl);
            }
            // Counted once setup has succeeded, since `drop` is what takes the count back.
            ++count;
            // The first request's head deadline runs from here, the TLS handshake included.
            startReading(*c, loopNow());
            // Overrides the idle state that `startReading` chose for an empty buffer. A new
            // connection so gets the head deadline, and `evictOldestIdle` passes it over until it
            // has been answered once.
            c->idle = false;
            c->deadline = loopNow() + limits.headSeconds;
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = fd;
            c->interest = EPOLLIN;
            epoll_ctl(epollFd, EPOLL_CTL_ADD, fd, &ev);
            byFd[fd] = c->id;
            const std::uint64_t id = c->id;
            connections.emplace(id, std::move(c));
            service(id); // bytes may already be there
        }
    }

    void expire(double now) {
        // Ids are gathered first because `drop` erases from the map, which would break the
        // iteration above.
        std::vector<std::uint64_t> late;
        for (const auto& [id, c] : connections) {
            if (c->phase != LoopPhase::Handling && now >= c->deadline) {
                late.push_back(id);
            }
        }
        for (std::uint64_t id : late) {
            LoopConnection& c = *connections[id];
            // Before its TLS handshake is done, a connection cannot even be told why.
            const bool handshaking = c.ssl != nullptr && SSL_is_init_finished(c.ssl) == 0;
            // A request that has begun is told which part was late. Idle, writing and draining
            // connections are closed without a word.
            if (c.phase == LoopPhase::Reading && !c.idle && !handshaking) {
                const bool body = c.bodyDeadline;
                const double seconds = body ? limits.bodySeconds : limits.headSeconds;
                char text[32];
                std::snprintf(text, sizeof text, "%g", seconds);
                refuse(c, 408,
                       std::string("the request's ") + (body ? "body" : "head") + " did not arrive within " +
                           text + " s");
                service(id);
            } else {
                drop(id);
            }
        }
    }

    void collectDone() {
        std::deque<LoopDone> ready;
        {
            std::lock_guard lock(doneMutex);
            // Swapping the whole queue keeps the lock short, so workers are not held up while
            // answers are being sent.
            ready.swap(done);
        }
        for (LoopDone& d : ready) {
            auto it = connections.find(d.connection);
            // The connection was dropped while the worker was busy, so the answer has nowhere to
            // go.
            if (it == connections.end()) {
                continue;
            }
            // Either side can end the connection: the answer by `close`, the request by not asking
            // to keep it alive.
            startAnswer(*it->second, d.answer, d.answer.close || !d.keepAlive);
            service(d.connection);
        }
    }

    // Body of each worker thread: takes a job, runs the handler without holding a lock, and queues
    // the result for the loop.
    void work() {
        for (;;) {
            LoopJob job;
            {
                std::unique_lock lock(jobMutex);
                jobReady.wait(lock, [&] { return stopping.load() || !jobs.empty(); });
                // Woken with no job left means stopping. Jobs still queued at that point are
                // handled first.
                if (jobs.empty()) {
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            Answer answer;
            try {
                answer = handler(job.head, job.body, job.client);
            } catch (const std::exception&) {
                // An exception that left a thread's function would end the whole process, so it
                // becomes a 500 for this one request.
                answer = Answer{};
                answer.status = 500;
                answer.body = "the collector failed on this request\n";
            }
            {
                std::lock_guard lock(doneMutex);
                done.push_back(LoopDone{job.connection, std::move(answer), job.head.keepAlive});
            }
            // Written after the result is queued, so the loop finds it when it wakes. The eventfd
            // adds writes up, and one wake-up may therefore stand for several results.
            const std::uint64_t one = 1;
            (void)!::write(wakeFd, &one, sizeof one);
        }
    }
};

HttpLoop::HttpLoop(LoopLimits limits, RequestHandler handler, std::string certFile, std::string keyFile)
    : m_impl(std::make_unique<Impl>()) {
    m_impl->limits = limits;
    // Made here and not in `bind`, so that `stop` has something to write to even before binding.
    m_impl->wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    m_impl->handler = std::move(handler);
    if (!certFile.empty() && !keyFile.empty()) {
        SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
        if (ctx == nullptr || SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION) != 1 ||
            SSL_CTX_use_certificate_chain_file(ctx, certFile.c_str()) != 1 ||
            SSL_CTX_use_PrivateKey_file(ctx, keyFile.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_check_private_key(ctx) != 1) {
            m_impl->tlsError = "cannot use the certificate " + certFile + " with the key " + keyFile +
                               " (are both readable PEM files of one pair?)";
            if (ctx != nullptr) {
                SSL_CTX_free(ctx);
            }
        } else {
            // Partial writes let SSL_write report progress record by record, which `writeSome`
            // adds to `outAt`. The second mode drops OpenSSL's demand that a retried write come
            // from the same buffer address.
            SSL_CTX_set_mode(ctx, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
            m_impl->tls = ctx;
        }
    }
}

HttpLoop::~HttpLoop() = default;

// Opens the listening socket and the epoll set and returns the actual port. An unusable
// certificate is reported first, before any socket is made.
Result<int> HttpLoop::bind(const std::string& address, int port) {
    Impl& impl = *m_impl;
    if (!impl.tlsError.empty()) {
        return makeError(impl.tlsError);
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = address + ":" + std::to_string(port);
    if (getaddrinfo(address.c_str(), std::to_string(port).c_str(), &hints, &found) != 0 || found == nullptr) {
        return makeError("cannot listen on " + where + ": not an address");
    }
    std::string why = "no usable address";
    // A name can resolve to several addresses; the first that can be bound and listened on wins,
    // and `why` keeps the last failure for the error.
    for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            why = std::strerror(errno);
            continue;
        }
        const int one = 1;
        // Lets a restarted collector bind while connections of the previous run still linger in
        // TIME_WAIT.
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 1024) != 0) {
            why = std::strerror(errno);
            ::close(fd);
            continue;
        }
        impl.listenFd = fd;
        break;
    }
    freeaddrinfo(found);
    if (impl.listenFd < 0) {
        return makeError("cannot listen on " + where + ": " + why);
    }
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    // Asks the system for the port, because with port 0 it has just chosen one.
    getsockname(impl.listenFd, reinterpret_cast<sockaddr*>(&bound), &len);
    const int actual = bound.ss_family == AF_INET6 ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                                                   : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
    impl.epollFd = epoll_create1(EPOLL_CLOEXEC);
    if (impl.epollFd < 0 || impl.wakeFd < 0) {
        return makeError("cannot listen on " + where + ": " + std::strerror(errno));
    }
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = impl.wakeFd;
    epoll_ctl(impl.epollFd, EPOLL_CTL_ADD, impl.wakeFd, &ev);
    ev.data.fd = impl.listenFd;
    epoll_ctl(impl.epollFd, EPOLL_CTL_ADD, impl.listenFd, &ev);
    impl.listening = true;
    return actual;
}

// Does nothing unless `bind` has made the epoll set. It blocks the calling thread, which becomes
// the loop thread.
void HttpLoop::run() {
    Impl& impl = *m_impl;
    if (impl.epollFd < 0) {
        return;
    }
    // At least one worker runs even when the setting is 0 or negative, since otherwise no job
    // would be answered.
    for (int i = 0; i < std::max(1, impl.limits.workers); ++i) {
        impl.workers.emplace_back([&impl] { impl.work(); });
    }
    epoll_event events[256];
    while (!impl.stopping.load()) {
        const int n = epoll_wait(impl.epollFd, events, 256, kLoopTickMs);
        for (int i = 0; i < n; ++i) {
            const int fd = events[i].data.fd;
            if (fd == impl.wakeFd) {
                // Resets the counter before the results are collected: one queued after that
                // raises it again and causes another wake-up.
                std::uint64_t count = 0;
                (void)!::read(impl.wakeFd, &count, sizeof count);
                impl.collectDone();
            } else if (fd == impl.listenFd) {
                impl.acceptAll();
            } else if (auto it = impl.byFd.find(fd); it != impl.byFd.end()) {
                // An earlier event of the same batch may have closed this descriptor; the lookup
                // then finds nothing and the event is ignored.
                impl.service(it->second, events[i].events);
            }
        }
        // Runs after each wait, whether events came or the tick ran out, so a busy loop still
        // enforces deadlines.
        impl.expire(loopNow());
        if (!impl.listening && impl.connections.size() < impl.limits.maxConnections) {
            epoll_event ev{};
            ev.events = EPOLLIN;
            ev.data.fd = impl.listenFd;
            impl.listening = epoll_ctl(impl.epollFd, EPOLL_CTL_ADD, impl.listenFd, &ev) == 0;
        }
    }
    // The workers are joined before `run` returns. Requests still queued reach the handler, but
    // their answers are not sent, since the loop has ended.
    impl.jobReady.notify_all();
    for (std::thread& t : impl.workers) {
        t.join();
    }
    impl.workers.clear();
}

// The flag is set before the mutex is taken and released. A worker that had just found nothing to
// do is then already waiting when the notice comes, and does not miss it. Because of the lock,
// this belongs on a thread and not in a signal handler.
void HttpLoop::stop() {
    m_impl->stopping = true;
    { std::lock_guard lock(m_impl->jobMutex); }
    m_impl->jobReady.notify_all();
    // Wakes `epoll_wait` at once instead of at the next tick.
    const std::uint64_t one = 1;
    (void)!::write(m_impl->wakeFd, &one, sizeof one);
}

const char* statusPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 415:
        return "Unsupported Media Type";
    case 417:
        return "Expectation Failed";
    case 422:
        return "Unprocessable Content";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    case 507:
        return "Insufficient Storage";
    default:
        // HTTP clients go by the number, so a code not listed, such as an unusual
        // `testFailStatus`, still makes a well-formed status line.
        return "Status";
    }
}

} // namespace qv::collector
