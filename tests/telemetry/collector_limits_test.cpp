// The collector on the open internet: slow clients are cut off by deadlines and a per-address cap
// while real posts are answered; posts are rate-limited per address and per player; the key is
// required; a full database refuses with a reason; https is served with the given certificate.

#include "telemetry_test_support.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <thread>

namespace qv::collector {
namespace {

using telemetry::test::CollectorProcess;
using telemetry::test::RawAnswer;
using telemetry::test::RawConnection;
using telemetry::test::rawExchange;
using telemetry::test::TempDir;

std::string limitsRoundPost(int randomId, const std::string& key) {
    const std::string body = telemetry::test::roundFormBody(randomId);
    std::string head = "POST /quarvel2halfD/AddToDB.php HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                       "Content-Type: application/x-www-form-urlencoded\r\nConnection: close\r\n";
    if (!key.empty()) {
        head += "Idempotency-Key: " + key + "\r\n";
    }
    return head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::unique_ptr<CollectorProcess> startLimited(const TempDir& dir, const std::vector<std::string>& args) {
    std::string error;
    auto collector = CollectorProcess::start(dir.path() / "c.sqlite", args, error);
    EXPECT_TRUE(collector) << error;
    return collector;
}

std::string limitsHeader(const std::string& text, const std::string& name) {
    const std::size_t at = text.find("\r\n" + name + ": ");
    if (at == std::string::npos) {
        return {};
    }
    const std::size_t from = at + name.size() + 4;
    return text.substr(from, text.find("\r\n", from) - from);
}

// Slow clients hold connections open by sending a byte now and then. Each is cut off when its
// head's (or body's) deadline passes however busy it keeps, one address cannot hold more than its
// cap, and a real post from elsewhere is answered at once throughout.
TEST(CollectorSlowClients, RealPostsAreAnsweredWhileSlowClientsAreCutOff) {
    TempDir dir;
    auto collector = startLimited(
        dir, {"--head-seconds", "1.5", "--body-seconds", "1.5", "--max-connections-per-address", "4"});
    ASSERT_TRUE(collector);
    const int port = collector->port();
    const std::string post = limitsRoundPost(1, "slow-1");
    const std::size_t headEnd = post.find("\r\n\r\n") + 4;
    // Two dribble their head, two their body, all from 127.0.0.2.
    std::vector<std::unique_ptr<RawConnection>> slow;
    std::vector<std::size_t> sent;
    for (int i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<RawConnection>(port, "127.0.0.2"));
        ASSERT_TRUE(slow.back()->isOpen());
        sent.push_back(i < 2 ? 5 : headEnd + 3);
        ASSERT_TRUE(slow.back()->send(std::string_view(post).substr(0, sent.back())));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // accepted before the flood below
    // Past the cap, more connections from that address are refused at once.
    for (int i = 0; i < 20; ++i) {
        const RawAnswer extra = rawExchange(port, "GET /health HTTP/1.1\r\n", "127.0.0.2", 3);
        ASSERT_EQ(extra.status(), 503) << i << ": " << extra.text;
        EXPECT_NE(extra.body().find("too many connections from your address (at most 4)"), std::string::npos);
        EXPECT_TRUE(extra.closed);
    }
    // Real posts from another address go through while the slow ones are open.
    for (int i = 0; i < 5; ++i) {
        const RawAnswer got = rawExchange(port, limitsRoundPost(10 + i, "real-" + std::to_string(i)));
        EXPECT_EQ(got.status(), 200) << got.text;
    }
    // Keep dribbling, a byte every 50 ms, until the collector closes each one.
    std::vector<RawAnswer> ends(slow.size());
    std::vector<bool> done(slow.size(), false);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::count(done.begin(), done.end(), true) < static_cast<long>(slow.size()) &&
           std::chrono::steady_clock::now() < giveUp) {
        for (std::size_t i = 0; i < slow.size(); ++i) {
            if (done[i]) {
                continue;
            }
            if (sent[i] + 1 < post.size()) {
                (void)slow[i]->send(std::string_view(post).substr(sent[i]++, 1));
            }
            RawAnswer got = slow[i]->readUntilClosed(0.01);
            if (got.closed) {
                ends[i] = got;
                done[i] = true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    for (std::size_t i = 0; i < slow.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(done[i]) << "a slow client was never cut off";
        EXPECT_EQ(ends[i].status(), 408) << ends[i].text;
        EXPECT_NE(ends[i].body().find(i < 2 ? "the request's head did not arrive within 1.5 s"
                                            : "the request's body did not arrive within 1.5 s"),
                  std::string::npos)
            << ends[i].text;
    }
    // Once the slow clients hang up too, the address may connect again (as soon as the collector
    // has seen them go).
    slow.clear();
    RawAnswer after;
    for (int i = 0; i < 100 && after.status() != 200; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        after = rawExchange(port, limitsRoundPost(20, "after"), "127.0.0.2");
    }
    EXPECT_EQ(after.status(), 200) << after.text;
    EXPECT_EQ(telemetry::test::collectorKeys(dir.path() / "c.sqlite").size(), 6u);
}

// Reads one whole answer (its head and Content-Length bytes of body) from a kept-alive connection.
RawAnswer limitsReadAnswer(RawConnection& connection) {
    RawAnswer got;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!got.closed && std::chrono::steady_clock::now() < giveUp) {
        got = connection.readUntilClosed(0.02);
        const std::size_t headEnd = got.text.find("\r\n\r\n");
        const std::string length = limitsHeader(got.text, "Content-Length");
        if (headEnd != std::string::npos && !length.empty() &&
            got.text.size() >= headEnd + 4 + std::stoul(length)) {
            break;
        }
    }
    return got;
}

// At the cap of connections in all, a new client is let in by closing the connection that has
// waited longest for its next request; connections mid-request are never closed for it, and when
// every connection is mid-request the newcomer is refused.
TEST(CollectorLimits, AFullConnectionTableMakesRoomByClosingTheLongestIdle) {
    TempDir dir;
    auto collector =
        startLimited(dir, {"--max-connections", "4", "--idle-seconds", "60", "--head-seconds", "60"});
    ASSERT_TRUE(collector);
    const int port = collector->port();
    const std::string health = "GET /health HTTP/1.1\r\nHost: h\r\n\r\n";
    // Three kept-alive connections, each idle after one answer (the first the longest), and one
    // mid-request.
    std::vector<std::unique_ptr<RawConnection>> idle;
    for (int i = 0; i < 3; ++i) {
        idle.push_back(std::make_unique<RawConnection>(port, "127.0.0." + std::to_string(2 + i)));
        ASSERT_TRUE(idle.back()->send(health));
        const RawAnswer got = limitsReadAnswer(*idle.back());
        ASSERT_EQ(got.status(), 200) << got.text;
        ASSERT_FALSE(got.closed);
    }
    const std::string post = limitsRoundPost(1, "busy");
    RawConnection busy(port, "127.0.0.9");
    ASSERT_TRUE(busy.send(std::string_view(post).substr(0, 40)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    const RawAnswer newcomer = rawExchange(port, limitsRoundPost(2, "newcomer"));
    EXPECT_EQ(newcomer.status(), 200) << newcomer.text;
    const RawAnswer oldest = idle[0]->readUntilClosed(2);
    EXPECT_TRUE(oldest.closed) << "the longest idle connection was kept";
    EXPECT_EQ(oldest.text.find("HTTP/1.1", 1), std::string::npos) << "it was closed without an answer";
    // The others are still served, the one mid-request included.
    ASSERT_TRUE(idle[2]->send(health));
    RawAnswer again;
    for (int i = 0; i < 100 && again.text.rfind("HTTP/1.1 200 ") == 0; ++i) {
        again = idle[2]->readUntilClosed(0.02); // the connection's text: both answers
    }
    EXPECT_NE(again.text.rfind("HTTP/1.1 200 "), 0u) << "no second answer: " << again.text;
    ASSERT_TRUE(busy.send(std::string_view(post).substr(40)));
    EXPECT_EQ(busy.readUntilClosed(5).status(), 200);
    idle.clear();

    // Four connections mid-request, once the collector has seen the others go: a fifth is refused,
    // and the four are answered when they finish.
    std::vector<std::string> posts;
    for (int i = 0; i < 4; ++i) {
        posts.push_back(limitsRoundPost(30 + i, "slow-" + std::to_string(i)));
    }
    std::vector<std::unique_ptr<RawConnection>> slow;
    RawAnswer refused;
    for (int attempt = 0; attempt < 100 && refused.status() != 503; ++attempt) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        while (slow.size() < posts.size()) {
            slow.push_back(
                std::make_unique<RawConnection>(port, "127.0.0." + std::to_string(10 + slow.size())));
            ASSERT_TRUE(slow.back()->send(std::string_view(posts[slow.size() - 1]).substr(0, 40)));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A connection from before may still count (one draining after its answer): start again
        // until all four are in and waiting.
        if (std::any_of(slow.begin(), slow.end(),
                        [](auto& c) { return !c->readUntilClosed(0.01).text.empty(); })) {
            slow.clear();
            continue;
        }
        refused = rawExchange(port, health, "127.0.0.20", 3);
        if (refused.status() != 503) {
            slow.clear();
        }
    }
    ASSERT_EQ(refused.status(), 503) << refused.text;
    EXPECT_NE(refused.body().find("the collector is at its limit of 4 connections"), std::string::npos);
    for (std::size_t i = 0; i < slow.size(); ++i) {
        ASSERT_TRUE(slow[i]->send(std::string_view(posts[i]).substr(40)));
    }
    for (auto& connection : slow) {
        EXPECT_EQ(connection->readUntilClosed(5).status(), 200);
    }
}

TEST(CollectorLimits, PostsAreLimitedPerAddressAndPerPlayer) {
    TempDir dir;
    auto collector =
        startLimited(dir, {"--posts-per-minute-per-address", "6", "--post-burst-per-address", "5",
                           "--rounds-per-minute-per-player", "6", "--round-burst-per-player", "2"});
    ASSERT_TRUE(collector);
    struct Case {
        const char* name;
        int randomId;
        std::string key;
        const char* from;
        int status;
        const char* says;
        /// Retry-After must be a whole number of seconds from 1 to this (0: no Retry-After); a
        /// token comes back every 10 s at 6 a minute, less the time the case took to get here.
        int retryAfterAtMost;
    };
    const Case cases[] = {
        {"a player's first round", 1, "a", "127.0.0.1", 200, "stored", 0},
        {"its second", 1, "b", "127.0.0.1", 200, "stored", 0},
        {"a third within the minute", 1, "c", "127.0.0.1", 429,
         "too many rounds for random_id 1: at most 6 a minute", 10},
        {"a retry of the first is never held back", 1, "a", "127.0.0.1", 200, "duplicate", 0},
        {"another player from the same address", 2, "d", "127.0.0.1", 200, "stored", 0},
        {"the address's sixth post", 3, "e", "127.0.0.1", 429,
         "too many posts from your address: at most 6 a minute", 10},
        {"another address", 3, "f", "127.0.0.3", 200, "stored", 0},
        {"a post without a key", 4, "", "127.0.0.4", 400, "the Idempotency-Key header is required", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RawAnswer got = rawExchange(collector->port(), limitsRoundPost(c.randomId, c.key), c.from);
        EXPECT_EQ(got.status(), c.status) << got.text;
        EXPECT_NE(got.body().find(c.says), std::string::npos) << got.text;
        const std::string retryAfter = limitsHeader(got.text, "Retry-After");
        if (c.retryAfterAtMost == 0) {
            EXPECT_EQ(retryAfter, "") << got.text;
        } else {
            EXPECT_GE(std::atoi(retryAfter.c_str()), 1) << got.text;
            EXPECT_LE(std::atoi(retryAfter.c_str()), c.retryAfterAtMost) << got.text;
        }
    }
    EXPECT_EQ(telemetry::test::collectorKeys(dir.path() / "c.sqlite"),
              (std::vector<std::string>{"a", "b", "d", "f"}));
}

TEST(CollectorLimits, AFullDatabaseRefusesWithAReason) {
    TempDir dir;
    auto collector = startLimited(dir, {"--max-db-bytes", "65536", "--rounds-per-minute-per-player", "0",
                                        "--posts-per-minute-per-address", "0"});
    ASSERT_TRUE(collector);
    int stored = 0;
    RawAnswer refused;
    for (int i = 0; i < 200 && refused.status() == 0; ++i) {
        const RawAnswer got = rawExchange(collector->port(), limitsRoundPost(i, "full-" + std::to_string(i)));
        if (got.status() == 200) {
            ++stored;
        } else {
            refused = got;
        }
    }
    ASSERT_EQ(refused.status(), 507) << refused.text;
    EXPECT_NE(refused.body().find("the collector's database is full (its cap is 65536 bytes)"),
              std::string::npos);
    EXPECT_GT(stored, 5);
    EXPECT_LT(std::filesystem::file_size(dir.path() / "c.sqlite"), 65536u + 8192u);
    // A retry of a stored round is still answered, and the rest of the collector still works.
    EXPECT_EQ(rawExchange(collector->port(), limitsRoundPost(0, "full-0")).status(), 200);
    const RawAnswer health =
        rawExchange(collector->port(), "GET /health HTTP/1.1\r\nHost: h\r\nConnection: close\r\n\r\n");
    EXPECT_NE(health.body().find("rounds " + std::to_string(stored) + "\n"), std::string::npos)
        << health.text;
}

TEST(CollectorTls, ServesHttpsWithItsCertificateAndTheSameDeadlines) {
    TempDir dir;
    const std::string certs = QUARVEL_COLLECTOR_TEST_CERTS;
    auto collector = startLimited(dir, {"--cert", certs + "/loopback_cert.pem", "--key",
                                        certs + "/loopback_key.pem", "--head-seconds", "1"});
    ASSERT_TRUE(collector);
    httplib::SSLClient client("127.0.0.1", collector->port());
    client.set_ca_cert_path((certs + "/loopback_cert.pem").c_str());
    client.enable_server_certificate_verification(true);
    const std::string body = telemetry::test::roundFormBody(5);
    for (const char* says : {"stored", "duplicate"}) {
        auto res = client.Post("/quarvel2halfD/AddToDB.php", {{"Idempotency-Key", "tls-1"}}, body,
                               "application/x-www-form-urlencoded");
        ASSERT_TRUE(res) << httplib::to_string(res.error());
        EXPECT_EQ(res->status, 200);
        EXPECT_NE(res->body.find(says), std::string::npos) << res->body;
    }
    // A connection that never finishes its handshake is closed by the head's deadline.
    RawConnection silent(collector->port());
    ASSERT_TRUE(silent.send("\x16\x03\x01"));
    EXPECT_TRUE(silent.readUntilClosed(10).closed);
}

} // namespace
} // namespace qv::collector
