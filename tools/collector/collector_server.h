#pragma once

// The collector's HTTP side on cpp-httplib: the round endpoint, the CSV export and a health check.

#include "collector_db.h"

#include "platform/core/result.h"

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

namespace httplib {
class Server;
}

namespace qv::collector {

/// The largest round form the collector takes, bytes: cpp-httplib's own limit for a form body.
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
    /// Larger request bodies are answered 413 with a reason. A round is about 1.2 KB; at most
    /// kMaxFormBodyBytes, the limit cpp-httplib keeps for form bodies whatever is set.
    std::size_t maxBodyBytes = kMaxFormBodyBytes;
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
/// another content type; 413 for a body over the limit), de-duplicated on the `Idempotency-Key`
/// header: a retry of a stored round answers 200 and stores nothing; the same key with a different
/// form answers 422. `GET /export.csv` with `Authorization: Bearer <token>` answers the rounds as
/// CSV. `GET /health` answers the schema versions and the row count.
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
    void route();

    CollectorDb& m_db;
    CollectorOptions m_options;
    std::unique_ptr<httplib::Server> m_server;
    std::atomic<std::size_t> m_posts{0};
};

} // namespace qv::collector
