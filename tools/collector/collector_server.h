#pragma once

// The collector's HTTP side: the round endpoint, the CSV export and a health check, with the limits
// that keep it answering real posts on the open internet.

#include "collector_db.h"
#include "http_loop.h"
#include "rate_limit.h"

#include "platform/core/result.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace qv::collector {

/// The largest round form the collector takes, bytes (a round is about 1.2 KB).
inline constexpr std::size_t kMaxFormBodyBytes = 8 * 1024;

/// Settings of a running collector.
struct CollectorOptions {
    std::string bindAddress = "127.0.0.1";
    /// 0 picks a free port (reported by `bind`).
    int port = 8080;
    /// PEM certificate chain and private key: both set serves https.
    std::filesystem::path certFile;
    std::filesystem::path keyFile;
    /// Bearer token that `GET /export.csv` requires; empty switches the export off.
    std::string exportToken;
    /// Larger request bodies are answered 413 with a reason; at most kMaxFormBodyBytes.
    std::size_t maxBodyBytes = kMaxFormBodyBytes;
    /// Deadlines, connection caps and the workers (see LoopLimits); the gate's body limit is
    /// `maxBodyBytes`.
    LoopLimits loop;
    /// Round posts one client address may make: `postsPerMinutePerAddress` a minute after a burst
    /// of `postBurstPerAddress` (a school's pupils may share one address). 0: no limit.
    double postsPerMinutePerAddress = 120;
    double postBurstPerAddress = 120;
    /// Rounds stored for one `random_id` (one pupil's install): a pupil plays a round in half a
    /// minute at the quickest; a backlog sent after a time offline drains at this pace. 0: no limit.
    double roundsPerMinutePerPlayer = 6;
    double roundBurstPerPlayer = 20;
    /// The database file's size cap, bytes: past it, posts are answered 507. 0: no cap.
    std::uint64_t maxDatabaseBytes = std::uint64_t{4} << 30;
    /// Test faults: the n-th round post is answered `testFailStatus` unstored when n is a multiple
    /// of `testFailEvery`; otherwise it is handled and, when n is a multiple of `testDropEvery`, its
    /// connection is cut after the round was stored and before the answer is complete. 0: never.
    int testDropEvery = 0;
    int testFailEvery = 0;
    int testFailStatus = 500;
    /// Test fault: when not empty, the failing posts carry this text as their Retry-After header,
    /// sent as given (so that malformed values can be tried too).
    std::string testRetryAfter;
    /// One line per request on stderr (without client addresses).
    bool logRequests = false;
};

/// The research endpoint: `POST /quarvel2halfD/AddToDB.php` takes one round as a URL-encoded form
/// of the 43 fields (checked by name, type and order; 400 with the reason otherwise; 415 for
/// another content type; 413 for a body over the limit), with a required `Idempotency-Key` header
/// it is de-duplicated on: a retry of a stored round answers 200 and stores nothing; the same key
/// with a different form answers 422. Too many posts from one address or rounds of one player
/// answer 429 with Retry-After; a full database 507. `GET /export.csv` with
/// `Authorization: Bearer <token>` answers the rounds as CSV. `GET /health` answers the schema
/// versions and the row count. Every refusal's body says why.
class CollectorServer {
public:
    CollectorServer(CollectorDb& db, CollectorOptions options);
    ~CollectorServer();
    CollectorServer(const CollectorServer&) = delete;
    CollectorServer& operator=(const CollectorServer&) = delete;

    /// Binds the listening socket; returns the port. An error names the address and why.
    [[nodiscard]] Result<int> bind();
    /// Serves until `stop` (from another thread or a signal thread).
    void run();
    void stop();
    /// Round posts seen so far (the test faults count these).
    [[nodiscard]] std::size_t roundPosts() const { return m_posts.load(); }

private:
    Answer answer(const gate::RequestHead& head, const std::string& body, const std::string& client);
    Answer postRound(const gate::RequestHead& head, const std::string& body, const std::string& client);
    Answer exportRounds(const gate::RequestHead& head);
    Answer health();

    CollectorDb& m_db;
    CollectorOptions m_options;
    RateLimiter m_perAddress;
    RateLimiter m_perPlayer;
    std::unique_ptr<HttpLoop> m_loop;
    std::atomic<std::size_t> m_posts{0};
};

} // namespace qv::collector
