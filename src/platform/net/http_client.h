#pragma once

// Asynchronous HTTP form posts for the game's telemetry. Requests run on curl's multi interface and
// advance only inside `HttpClient::poll()`, which the main loop calls once a frame and which never
// waits on the network. Nothing here includes curl: game code sees only these types.

#include "platform/core/result.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qv {

/// Form fields in the order they go on the wire.
using FormFields = std::vector<std::pair<std::string, std::string>>;
/// Extra request headers as (name, value), sent in this order.
using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

/// Encodes fields as an application/x-www-form-urlencoded body "k=v&k2=v2", in order, each name
/// and value percent-encoded by curl (space is "%20", '+' is "%2B"). An empty name is an error;
/// an empty value is allowed.
[[nodiscard]] Result<std::string> encodeForm(const FormFields& fields);

/// Settings of one post. The defaults are what the game uses; tests shorten the timeouts.
struct HttpOptions {
    /// Request headers added to the form's own, e.g. an idempotency key. A name must be an HTTP
    /// token, a value must hold no line break, and Content-Type / Content-Length are the form's
    /// own: a post that breaks these is refused.
    HttpHeaders headers;
    /// Seconds allowed for connecting (TCP and TLS). Must be positive.
    double connectTimeoutSeconds = 10.0;
    /// Seconds allowed for the whole transfer, connecting included, counted from when the post goes
    /// on the wire (not while it waits its turn in the client). Must be positive.
    double totalTimeoutSeconds = 30.0;
    /// The transfer is dropped when it moves fewer than this many bytes per second...
    long lowSpeedLimitBytesPerSecond = 1;
    /// ...for this many whole seconds. Both must be positive.
    long lowSpeedTimeSeconds = 10;
    /// CA bundle (PEM file), the only trust used to verify the server; empty means curl's built-in
    /// bundle (Debian: /etc/ssl/certs/ca-certificates.crt; Android has none, so ship one). The
    /// client reads each bundle once, on a worker thread started by the first post that names it
    /// (25-30 ms for Debian's full bundle), and the post goes on the wire once the bundle is read;
    /// a bundle that cannot be read fails the posts waiting for it as network errors, and the next
    /// post reads it again. (With a curl that does not speak OpenSSL, curl parses the bundle itself
    /// inside poll() at the first connection and reuses it for a day.) Verification of the
    /// certificate and of the host name is always on.
    std::string caBundlePath;
    /// The response body is kept up to this many bytes; the rest is read and dropped.
    std::size_t maxBodyBytes = std::size_t{64} * 1024;
    /// The answer's header lines may total this many bytes (every response of the transfer counts:
    /// interim 1xx ones and trailers too). A larger set ends the post as a network error, so a
    /// server cannot make curl, which keeps every header it is sent, hold an unbounded amount.
    /// Must be positive.
    std::size_t maxHeaderBytes = std::size_t{32} * 1024;
    /// A Retry-After asking for longer than this many seconds is read as this long. Must be positive.
    double maxRetryAfterSeconds = 6.0 * 3600.0;
    /// Sent as the User-Agent header.
    std::string userAgent = "Quarvel";
};

/// Settings of the client as a whole.
struct HttpClientSettings {
    /// Posts on the wire at once; 0 means no limit. Later posts wait inside the client, oldest
    /// first, and their timeouts start only when they go on the wire. The limit is what bounds a
    /// frame: every new connection, and above all every TLS handshake, is work done inside poll(),
    /// so a burst (an outbox flushed after a day offline) must not start them all in one frame.
    std::size_t maxConcurrentPosts = 4;
    /// Posts put on the wire per poll() at most; 0 means no limit. One keeps a burst's TLS
    /// handshakes in separate frames.
    std::size_t maxStartsPerPoll = 1;
};

/// How a post ended.
enum class HttpOutcome {
    Pending,      ///< still in flight (or an empty handle)
    Completed,    ///< the server answered 2xx
    NetworkError, ///< no complete answer: connect failure, reset, timeout, too slow, TLS failure, a cut
                  ///< answer, a status line with no status from 100 to 599
    HttpError,    ///< the server answered with a status outside 2xx (3xx included: never followed)
    Cancelled,    ///< cancelled by its owner, or its client shut down first
    Refused,      ///< never sent: the URL, a header, a field or an option broke the rules
};

/// What the caller sees once a post is done.
struct HttpResult {
    /// True only for `Completed`: a full answer with a 2xx status.
    bool ok = false;
    /// HTTP status as read back from the transfer; 0 when no status line arrived.
    long status = 0;
    HttpOutcome kind = HttpOutcome::Pending;
    /// Readable cause when not ok: curl's own text for network errors, "HTTP 500: <excerpt>" for
    /// HTTP errors, "HTTP 302: redirect not followed ..." for redirects, the rule for refusals.
    std::string error;
    /// Response body, at most `HttpOptions::maxBodyBytes` of it.
    std::string body;
    /// True when the body was longer than the cap and has been cut.
    bool bodyTruncated = false;
    /// Seconds the server asked for before the next request (its Retry-After header), counted from
    /// when the answer arrived, at most `HttpOptions::maxRetryAfterSeconds`. Both forms are read: a
    /// number of seconds, and an HTTP date, measured against the answer's own Date header when it
    /// has a valid one (so a wrong clock on this device does not matter) and else against this
    /// device's clock; a date already past reads 0. Empty when the answer had no such header, or
    /// when its value was malformed (negative, fractional, not one of the date formats, several
    /// different values), which is logged as a warning. Set for any status the header came with.
    std::optional<double> retryAfterSeconds;
};

namespace detail {
struct HttpTransfer;
class HttpMulti;
} // namespace detail

/// The caller's handle on one post. Move-only; its state is shared with the client, so the handle
/// stays valid (and cheap to query) whatever happens to the transfer or to the client.
///
/// Ownership: destroying the handle cancels the post if it is still in flight, so a routine or
/// component that dies mid-post takes its request with it. Moving keeps the request alive; assigning
/// over a handle cancels the request it held before.
class HttpRequest {
public:
    /// An empty handle: not valid, never done, its result reads `Pending`.
    HttpRequest() = default;
    ~HttpRequest();
    HttpRequest(HttpRequest&& other) noexcept = default;
    HttpRequest& operator=(HttpRequest&& other) noexcept;
    HttpRequest(const HttpRequest&) = delete;
    HttpRequest& operator=(const HttpRequest&) = delete;

    /// True when this handle refers to a post.
    [[nodiscard]] bool isValid() const { return m_state != nullptr; }
    /// True once the post has an outcome (any kind but `Pending`). One load; call it every frame.
    [[nodiscard]] bool isDone() const;
    /// The outcome; `kind == Pending` until done. The reference stays valid while the handle lives.
    [[nodiscard]] const HttpResult& result() const;
    /// Stops the post if it is still in flight: the transfer leaves the client, its connection is
    /// closed and its curl handle freed; the result becomes `Cancelled`. Does nothing once done.
    void cancel();

private:
    friend class HttpClient;
    explicit HttpRequest(std::shared_ptr<detail::HttpTransfer> state) : m_state(std::move(state)) {}
    std::shared_ptr<detail::HttpTransfer> m_state;
};

/// The app's one HTTP service. Start-up of curl itself happens once per process, at the first
/// post of the first client that posts (making a client touches no library). All calls, and the destruction
/// of every `HttpRequest`, belong to the thread that made the client (the main thread). The client's own work
/// off that thread is reading CA bundles (one short-lived worker per bundle); curl's resolver runs name
/// lookups on its own short-lived threads, so a lookup never blocks poll().
///
/// Log lines: "NET: [url] refused: <why>" (error), "NET: [url] failed: <error>" (warning) for
/// network and HTTP errors, "NET: [url] cancelled" (plain), "NET: [url] ignored Retry-After '<value>':
/// <why>" (warning). Callers need not log outcomes again.
///
/// Only https is spoken, with certificate and host verification always on. Plain http is allowed
/// only to a literal loopback address (127.0.0.0/8 or [::1]; not "localhost"), never through a
/// proxy; any other URL is refused before any network activity. Redirects are never followed.
class HttpClient {
public:
    explicit HttpClient(const HttpClientSettings& settings = {});
    /// Cancels every post still in flight (their handles read `Cancelled`) and closes connections.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;
    HttpClient(HttpClient&&) = delete;
    HttpClient& operator=(HttpClient&&) = delete;

    /// Starts a POST of `fields` as an application/x-www-form-urlencoded body to `url`. Returns at
    /// once and touches no socket: the post goes on the wire in a later `poll()`, in the order
    /// posted. A refused post is done on return (kind `Refused`).
    [[nodiscard]] HttpRequest postForm(std::string_view url, const FormFields& fields,
                                       const HttpOptions& options = {});

    /// Advances every post without waiting and records the ones that finished. Call once a frame.
    void poll();

    /// Posts not yet done: on the wire or waiting for their turn.
    [[nodiscard]] std::size_t activeCount() const;

    /// Whether this client has started curl, which it does at its first post.
    [[nodiscard]] bool isCurlStarted() const;

private:
    void startCurl();

    std::shared_ptr<detail::HttpMulti> m_multi;
};

} // namespace qv
