/*
 * Turns parsed HTTP requests into answers for the round endpoint, the CSV export and the health
 * check. The HttpLoop workers call `answer`, which picks a handler by path and then by method, and
 * the loop sends the Answer that comes back. A round post passes the test fault, the address
 * limit, the header and form checks and the player limit, in that order, before it reaches the
 * database. Several workers may be in here at once, which is why the post counter is atomic.
 */
#include "collector_server.h"

#include "telemetry/round_record_schema.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <sstream>

namespace qv::collector {
namespace {

// The telemetry constant has no leading slash, while the path of a request starts with one.
const std::string kRoundPath = "/" + std::string(telemetry::kResearchEndpointPath);

Answer says(int status, const std::string& text) {
    Answer a;
    a.status = status;
    a.body = text + "\n";
    return a;
}

// Differences are OR-ed into one byte instead of returning at the first. Unequal lengths start it
// at 1, so the result is then false whatever the bytes; the modulus just keeps the index inside
// `expected`: with 5 bytes given and 3 expected, bytes 3 and 4 are compared with 0 and 1.
bool tokenMatches(std::string_view given, std::string_view expected) {
    // Same time whatever the position of the first difference.
    unsigned char diff = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i) {
        diff |= static_cast<unsigned char>(given[i] ^ expected[i % (expected.empty() ? 1 : expected.size())]);
    }
    return diff == 0 && !expected.empty();
}

// Compares the media type alone: parameters after the semicolon, spaces and letter case do not
// count, so "Application/X-WWW-Form-Urlencoded; charset=UTF-8" passes. A missing header fails.
bool isFormContentType(const std::string* value) {
    if (value == nullptr) {
        return false;
    }
    std::string lower;
    for (char c : value->substr(0, value->find(';'))) {
        if (c != ' ') {
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    return lower == "application/x-www-form-urlencoded";
}

// Steady seconds with an arbitrary origin: useful for differences, and unmoved when the wall clock
// is set.
double serverNow() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// %g drops trailing zeros: 120.0 reads "120", where std::to_string would give "120.000000".
std::string perMinute(double n) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", n);
    return text;
}

// Retry-After takes whole seconds, so the wait is rounded up and is at least 1: 2.3 becomes 3, and
// 0 becomes 1.
Answer tooMany(const std::string& what, double retryAfter) {
    Answer a = says(429, what);
    a.headers.emplace_back("Retry-After", std::to_string(std::max(1L, std::lround(std::ceil(retryAfter)))));
    return a;
}

// The gate's body limit comes from `maxBodyBytes`, whatever `options.loop` says, and cannot exceed
// kMaxFormBodyBytes.
LoopLimits loopLimitsOf(const CollectorOptions& options) {
    LoopLimits limits = options.loop;
    limits.gate.maxBodyBytes = std::min(options.maxBodyBytes, kMaxFormBodyBytes);
    return limits;
}

} // namespace

// The limiters read `m_options`, not the moved-from parameter, so `m_options` must stay declared
// before them in the class.
CollectorServer::CollectorServer(CollectorDb& db, CollectorOptions options)
    : m_db(db), m_options(std::move(options)),
      m_perAddress(m_options.postsPerMinutePerAddress, m_options.postBurstPerAddress),
      m_perPlayer(m_options.roundsPerMinutePerPlayer, m_options.roundBurstPerPlayer) {
    m_db.setSizeCap(m_options.maxDatabaseBytes);
    // The handler keeps `this`, so the server must stay at one address while the loop lives. Being
    // declared after the options and limiters, the loop is destroyed before them.
    m_loop = std::make_unique<HttpLoop>(
        loopLimitsOf(m_options),
        [this](const gate::RequestHead& head, const std::string& body, const std::string& client) {
            return answer(head, body, client);
        },
        m_options.certFile.string(), m_options.keyFile.string());
}

CollectorServer::~CollectorServer() = default;

Result<int> CollectorServer::bind() { return m_loop->bind(m_options.bindAddress, m_options.port); }

void CollectorServer::run() { m_loop->run(); }

void CollectorServer::stop() { m_loop->stop(); }

Answer CollectorServer::answer(const gate::RequestHead& head, const std::string& body,
                               const std::string& client) {
    // A known path with the wrong method gets 405 and the Allow header; 404 is kept for unknown
    // paths.
    auto wrongMethod = [&](const char* allowed) {
        Answer a = says(405, std::string("this path takes ") + allowed);
        a.headers.emplace_back("Allow", allowed);
        return a;
    };
    if (head.path == kRoundPath) {
        return head.method == "POST" ? postRound(head, body, client) : wrongMethod("POST");
    }
    if (head.path == "/export.csv") {
        return head.method == "GET" ? exportRounds(head) : wrongMethod("GET");
    }
    if (head.path == "/health") {
        return head.method == "GET" ? health() : wrongMethod("GET");
    }
    return says(404, "no such path");
}

Answer CollectorServer::postRound(const gate::RequestHead& head, const std::string& body,
                                  const std::string& client) {
    // Counted before any check, so refused posts advance the test fault counters too. `n` is this
    // request's own number even when posts overlap.
    const std::size_t n = ++m_posts;
    const bool log = m_options.logRequests;
    // Each return below goes through here, so that one log line is written per post.
    auto finish = [&](Answer a) {
        if (log) {
            std::string text = a.body;
            while (!text.empty() && text.back() == '\n') {
                text.pop_back();
            }
            std::fprintf(stderr, "quarvel-collector: POST #%zu -> %d %s\n", n, a.status, text.c_str());
        }
        return a;
    };
    // With testFailEvery = 3, posts 3, 6, 9 and so on fail. This comes before the limiters, so a
    // faulted post uses up none of the address's allowance.
    if (m_options.testFailEvery > 0 && n % static_cast<std::size_t>(m_options.testFailEvery) == 0) {
        Answer a = says(m_options.testFailStatus, "test fault: this request fails on purpose");
        if (!m_options.testRetryAfter.empty()) {
            a.headers.emplace_back("Retry-After", m_options.testRetryAfter);
        }
        return finish(a);
    }
    const double now = serverNow();
    double retryAfter = 0;
    // Taken before the form is looked at and not given back later: malformed posts count against
    // the address as well.
    if (!m_perAddress.take(client, now, retryAfter)) {
        return finish(tooMany("too many posts from your address: at most " +
                                  perMinute(m_options.postsPerMinutePerAddress) + " a minute",
                              retryAfter));
    }
    if (!isFormContentType(head.find("content-type"))) {
        return finish(says(415, "expected Content-Type application/x-www-form-urlencoded"));
    }
    // The name is lowered to match the other lookups here, which also pass lower-case names to
    // `find`.
    std::string lowerKeyName(telemetry::kIdempotencyKeyHeader);
    std::transform(lowerKeyName.begin(), lowerKeyName.end(), lowerKeyName.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    const std::string* key = head.find(lowerKeyName);
    if (key == nullptr) {
        return finish(says(400, "the Idempotency-Key header is required: it is how a retried round is "
                                "recognised"));
    }
    if (!isValidIdempotencyKey(*key)) {
        return finish(says(400, "the Idempotency-Key header must be 1 to 200 visible ASCII characters"));
    }
    auto form = checkRoundForm(body);
    if (!form) {
        return finish(says(400, form.error()));
    }
    // The round is stored, or was before: the client sees its answer cut short (a test fault),
    // which a retry must survive.
    auto delivered = [&](Answer a) {
        // When `n` is a multiple of both test settings, the failure above has already answered, so
        // the cut applies to handled posts.
        a.cutBody = m_options.testDropEvery > 0 && n % static_cast<std::size_t>(m_options.testDropEvery) == 0;
        return finish(a);
    };
    // Serves both as the limiter's key and as the wording of the 429 below.
    const std::string player = "random_id " + form.value().texts[0];
    if (!m_perPlayer.take(player, now, retryAfter)) {
        // A retry of a stored round is answered as before whatever the limit: it stores nothing.
        auto known = m_db.lookup(*key, body);
        if (!known) {
            std::fprintf(stderr, "quarvel-collector: %s\n", known.error().c_str());
            return finish(says(500, "the round could not be stored"));
        }
        // An empty optional equals neither outcome, so a new key falls through to the 429.
        if (known.value() == StoreOutcome::Duplicate) {
            return delivered(says(200, "duplicate: already stored"));
        }
        if (known.value() == StoreOutcome::KeyConflict) {
            return finish(says(422, "this Idempotency-Key was used before for a different round"));
        }
        return finish(tooMany("too many rounds for " + player + ": at most " +
                                  perMinute(m_options.roundsPerMinutePerPlayer) + " a minute",
                              retryAfter));
    }
    auto stored = m_db.store(std::string_view(*key), form.value(), body);
    // A player's allowance counts stored rounds, so it is returned on an error here and on any
    // outcome other than Stored below.
    if (!stored) {
        m_perPlayer.giveBack(player);
        std::fprintf(stderr, "quarvel-collector: %s\n", stored.error().c_str());
        return finish(says(500, "the round could not be stored"));
    }
    if (stored.value() != StoreOutcome::Stored) {
        m_perPlayer.giveBack(player);
    }
    switch (stored.value()) {
    case StoreOutcome::Stored:
        return delivered(says(200, "stored"));
    case StoreOutcome::Duplicate:
        return delivered(says(200, "duplicate: already stored"));
    case StoreOutcome::KeyConflict:
        return finish(says(422, "this Idempotency-Key was used before for a different round"));
    // Leaves the switch for the 507 answer, which needs an extra header.
    case StoreOutcome::Full:
        break;
    }
    Answer full = says(507, "the collector's database is full (its cap is " + std::to_string(m_db.sizeCap()) +
                                " bytes): nothing more is stored until the research team makes room");
    full.headers.emplace_back("Retry-After", "3600");
    return finish(full);
}

Answer CollectorServer::exportRounds(const gate::RequestHead& head) {
    if (m_options.exportToken.empty()) {
        return says(404, "the export is off: start the collector with an export token");
    }
    const std::string* header = head.find("authorization");
    const std::string prefix = "Bearer ";
    // `rfind` at position 0 is a starts-with test. It must pass before `substr`, which would throw
    // on a header shorter than the prefix.
    if (header == nullptr || header->rfind(prefix, 0) != 0 ||
        !tokenMatches(std::string_view(*header).substr(prefix.size()), m_options.exportToken)) {
        Answer a = says(401, "a valid export token is required");
        a.headers.emplace_back("WWW-Authenticate", "Bearer");
        return a;
    }
    // The whole export is built in memory first, so a failure halfway can still be answered with
    // 500 instead of a truncated 200.
    std::ostringstream csv;
    auto rows = m_db.exportCsv(csv);
    if (!rows) {
        return says(500, "the export failed");
    }
    Answer a;
    a.body = csv.str();
    a.contentType = "text/csv; charset=utf-8";
    return a;
}

Answer CollectorServer::health() {
    auto count = m_db.count();
    // A failed count turns the status to 500, so a monitor can go by the status alone; the
    // versions are reported either way.
    return says(count ? 200 : 500, "quarvel-collector schema " + std::to_string(kCollectorSchemaVersion) +
                                       " round schema " + std::to_string(telemetry::kRoundSchemaVersion) +
                                       " rounds " +
                                       (count ? std::to_string(count.value()) : std::string("unknown")));
}

} // namespace qv::collector
