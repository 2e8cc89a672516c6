// The HTTP client against real servers on loopback: what the caller sees for every way a post can
// end, what the server received, refusals that must never reach the network, and cancelling.

#include "platform/core/log.h"
#include "platform/net/http_client.h"
#include "platform/net/loopback_servers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <unistd.h>

namespace qv {
namespace {

using namespace std::chrono_literals;
using nettest::FormServer;
using nettest::RawServer;

// Has no default label, so a compiler that checks switches can point out an enumerator added
// later. The return after the switch covers values outside the enumeration.
const char* kindName(HttpOutcome kind) {
    switch (kind) {
    case HttpOutcome::Pending:
        return "Pending";
    case HttpOutcome::Completed:
        return "Completed";
    case HttpOutcome::NetworkError:
        return "NetworkError";
    case HttpOutcome::HttpError:
        return "HttpError";
    case HttpOutcome::Cancelled:
        return "Cancelled";
    case HttpOutcome::Refused:
        return "Refused";
    }
    return "?";
}

std::string describe(const HttpResult& r) {
    return std::string(kindName(r.kind)) + " status " + std::to_string(r.status) + " error '" + r.error + "'";
}

/// Calls poll() the way a frame loop does (about 1 ms apart here, to keep the tests quick) until
/// `done` holds; returns the longest single poll(). The poll budget is only a guard against a hang.
std::chrono::nanoseconds pollUntil(HttpClient& client, const std::function<bool()>& done) {
    // Only the poll() call lies between the two clock readings; the sleep comes after them and
    // does not count towards the result.
    std::chrono::nanoseconds worst{0};
    // Gives up after 30000 rounds, at least 30 seconds with the 1 ms sleeps, and does so without
    // failing the test. Callers therefore have to check afterwards that what they waited for
    // really happened.
    for (int i = 0; i < 30000 && !done(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        client.poll();
        worst = std::max(worst, std::chrono::steady_clock::now() - start);
        std::this_thread::sleep_for(1ms);
    }
    return worst;
}

/// Waits for something another thread (a server) does, without polling any client.
void waitFor(const std::function<bool()>& done) {
    // Stops quietly after 5000 sleeps, about five seconds or more, so the caller repeats its
    // condition as an expectation.
    for (int i = 0; i < 5000 && !done(); ++i) {
        std::this_thread::sleep_for(1ms);
    }
}

std::string certPath(const char* name) { return std::string(QUARVEL_NET_TEST_CERTS) + "/" + name; }

/// Checks that a server received exactly one post of `fields`, in order, as a form.
void expectFormReceived(const std::vector<nettest::Received>& received, const FormFields& fields,
                        const std::string& key) {
    // A failed ASSERT leaves only this helper, not the test that called it. It is needed here
    // because received[0] is read next.
    ASSERT_EQ(received.size(), 1U);
    const nettest::Received& r = received[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.contentType, "application/x-www-form-urlencoded");
    EXPECT_EQ(r.idempotencyKey, key);
    const std::optional<FormFields> decoded = nettest::decodeForm(r.body);
    ASSERT_TRUE(decoded.has_value()) << "malformed form body: " << r.body;
    EXPECT_EQ(*decoded, fields) << "raw body: " << r.body;
    // The server library's own form parser must agree with ours on every value.
    EXPECT_EQ(r.params.size(), fields.size());
    // Looks values up by name, so order plays no part here; the comparison of the decoded list
    // above is what checks the order.
    for (const auto& [name, value] : fields) {
        const auto found = r.params.find(name);
        ASSERT_NE(found, r.params.end()) << name;
        EXPECT_EQ(found->second, value) << name;
    }
}

// Gives each test a fresh plain-http form server and a fresh client, so active counts and received
// posts start from nothing.
class HttpClientTest : public ::testing::Test {
protected:
    // Limits a stuck post to 8 seconds. The key travels as the Idempotency-Key header, and
    // expectFormReceived() compares it on the server side, which ties each received form to the
    // post that sent it.
    static HttpOptions quickOptions(const std::string& key) {
        HttpOptions options;
        options.connectTimeoutSeconds = 2.0;
        options.totalTimeoutSeconds = 8.0;
        options.headers = {{"Idempotency-Key", key}};
        return options;
    }

    // Declared before the client so the client, with its open connections, goes first.
    FormServer m_server;
    HttpClient m_client;
};

// ---------------------------------------------------------------------------------------------

enum class Target { Form, Redirect, Stall, Trickle, Big, ServerDown, Reset, TlsToPlainServer };

// One post and all that is expected of it. The name is also the path segment and the idempotency
// key, so two rows must not share one: their forms would be recorded under the same path and the
// check for exactly one would fail.
struct OutcomeCase {
    std::string name;
    Target target;
    int serverStatus;
    FormFields fields;
    std::function<void(HttpOptions&)> tune;
    HttpOutcome kind;
    long status;
    std::string errorIs;  // exact text when not empty
    std::string errorHas; // fragment when not empty
    // Independent of kind: a post can end in NetworkError although the server has the whole form,
    // as the silent, trickle and reset rows show.
    bool serverSeesForm;
};

// Puts the caller's name into the form, so a body that ended up with another post is noticed when
// fields are compared.
FormFields roundFields(const std::string& name) {
    return {{"round", name}, {"score", "42"}, {"time", "12.5"}};
}

// Starts every row before the first poll(), drives them all to their end with one client, then
// checks each row from both sides: the result the caller holds and the form the server recorded.
// The shared client also shows that one failing post does not disturb the others.
TEST_F(HttpClientTest, EveryOutcomeAsTheCallerAndTheServerSeeIt) {
    ASSERT_TRUE(m_server.isRunning());
    RawServer resetter(RawServer::Mode::ResetAfterRequest);
    ASSERT_GT(resetter.port(), 0);
    // No server listens on this port, so the connection attempt itself fails and the post ends
    // without any HTTP status.
    const int downPort = nettest::unusedLoopbackPort();

    // Puts characters with a meaning of their own in a form body (&, =, + and %) into names and
    // values, along with spaces, multi-byte UTF-8 and a line break inside a value. Each has to
    // come back unchanged after decoding.
    const FormFields special = {{"round id", "7 & 8"},         {"answer", "a=b+c"},
                                {"pupil", "Zoë – ☃ 分子"},     {"empty", ""},
                                {"plus+key=", "1+1=2 & 100%"}, {"lines", "one\r\ntwo"}};
    using K = HttpOutcome;
    // Replaces the 8 seconds of quickOptions(), so the server that does not answer costs the test
    // half a second.
    auto shorterTotal = [](HttpOptions& o) { o.totalTimeoutSeconds = 0.5; };
    // The system bundle would do as well; a one-certificate bundle keeps its parse out of the figure.
    auto smallBundle = [](HttpOptions& o) { o.caBundlePath = certPath("loopback_cert.pem"); };
    // Less than 1000 bytes per second for one second ends the transfer. That comes well before the
    // 8 second total timeout, and the expected text "too slow" tells the two endings apart.
    auto strictSpeed = [](HttpOptions& o) {
        o.lowSpeedLimitBytesPerSecond = 1000;
        o.lowSpeedTimeSeconds = 1;
    };
    // name, target, server status, fields, option tweak, kind, status, exact error, error fragment,
    // whether the server should have the form
    const std::vector<OutcomeCase> cases = {
        {"ok", Target::Form, 200, roundFields("ok"), {}, K::Completed, 200, "", "", true},
        {"created", Target::Form, 201, roundFields("created"), {}, K::Completed, 201, "", "", true},
        {"special", Target::Form, 200, special, {}, K::Completed, 200, "", "", true},
        {"bad",
         Target::Form,
         400,
         roundFields("bad"),
         {},
         K::HttpError,
         400,
         "HTTP 400: reply 400 line two",
         "",
         true},
        {"busy",
         Target::Form,
         429,
         roundFields("busy"),
         {},
         K::HttpError,
         429,
         "HTTP 429: reply 429 line two",
         "",
         true},
        {"broken",
         Target::Form,
         500,
         roundFields("broken"),
         {},
         K::HttpError,
         500,
         "HTTP 500: reply 500 line two",
         "",
         true},
        {"moved",
         Target::Redirect,
         302,
         roundFields("moved"),
         {},
         K::HttpError,
         302,
         "",
         "HTTP 302: redirect not followed",
         true},
        {"big", Target::Big, 200, roundFields("big"), {}, K::Completed, 200, "", "", true},
        {"silent", Target::Stall, 0, roundFields("silent"), shorterTotal, K::NetworkError, 0, "", "timed out",
         true},
        // The status line arrives at once; the body never does.
        {"trickle", Target::Trickle, 200, roundFields("trickle"), strictSpeed, K::NetworkError, 200, "",
         "too slow", true},
        {"down", Target::ServerDown, 0, roundFields("down"), {}, K::NetworkError, 0, "", "connect", false},
        {"reset", Target::Reset, 0, roundFields("reset"), {}, K::NetworkError, 0, "", "reset", true},
        // https is attempted (not refused) and fails in the handshake: the server speaks plain http.
        {"tls", Target::TlsToPlainServer, 200, roundFields("tls"), smallBundle, K::NetworkError, 0, "", "",
         false},
    };

    // Used both to build the URL and to look up what the server received, so the two cannot drift
    // apart. For a form row the path carries the wanted answer: the bad row gives /form/bad/400.
    // Rows aimed at other servers or at https take the default, and the loop below builds their
    // URL.
    auto pathOf = [](const OutcomeCase& c) -> std::string {
        switch (c.target) {
        case Target::Form:
            return "/form/" + c.name + "/" + std::to_string(c.serverStatus);
        case Target::Redirect:
            return "/redirect/" + c.name;
        case Target::Stall:
            return "/stall/" + c.name;
        case Target::Trickle:
            return "/trickle/" + c.name;
        case Target::Big:
            return "/big/" + c.name;
        default:
            return "/form/" + c.name + "/200";
        }
    };

    // Every case is in flight at once, as a frame loop would have them.
    std::vector<HttpRequest> requests;
    for (const OutcomeCase& c : cases) {
        HttpOptions options = quickOptions(c.name);
        // An empty std::function tests false, and calling it would throw std::bad_function_call,
        // so rows without a tweak are skipped here.
        if (c.tune) {
            c.tune(options);
        }
        std::string url = m_server.url(pathOf(c));
        if (c.target == Target::ServerDown) {
            url = "http://127.0.0.1:" + std::to_string(downPort) + "/form/down/200";
        } else if (c.target == Target::Reset) {
            url = resetter.url("/form/reset/200");
        } else if (c.target == Target::TlsToPlainServer) {
            url = "https://127.0.0.1:" + std::to_string(m_server.port()) + pathOf(c);
        }
        requests.push_back(m_client.postForm(url, c.fields, options));
        // postForm() only starts the work. A refused post would be done at this point, so this
        // also shows that the https row was accepted and fails later, in the handshake.
        EXPECT_FALSE(requests.back().isDone()) << c.name << " finished before any poll";
    }
    EXPECT_EQ(m_client.activeCount(), cases.size());

    // Waits for the slowest row. If one never ends, pollUntil() gives up and the isDone()
    // assertion in the loop below reports which.
    const auto worst = pollUntil(m_client, [&] {
        return std::all_of(requests.begin(), requests.end(), [](const HttpRequest& r) { return r.isDone(); });
    });
    const double worstMs = std::chrono::duration<double, std::milli>(worst).count();
    std::cout << "[ net      ] worst poll() while " << cases.size() << " posts ran: " << worstMs << " ms\n";
    // Recorded in microseconds because the property is an integer: 0.35 ms is stored as 350, where
    // whole milliseconds would give 0. No limit is checked, so a slow machine does not fail the
    // test.
    RecordProperty("worst_poll_us", static_cast<int>(worstMs * 1000.0));

    for (std::size_t i = 0; i < cases.size(); ++i) {
        const OutcomeCase& c = cases[i];
        const HttpResult& r = requests[i].result();
        SCOPED_TRACE(c.name + ": " + describe(r));
        ASSERT_TRUE(requests[i].isDone());
        EXPECT_EQ(r.kind, c.kind);
        EXPECT_EQ(r.status, c.status);
        // An answer is not enough for ok: the 400, 429 and 500 rows carry a status and still have
        // ok == false.
        EXPECT_EQ(r.ok, c.kind == HttpOutcome::Completed);
        if (r.ok) {
            EXPECT_TRUE(r.error.empty());
        } else {
            EXPECT_FALSE(r.error.empty());
        }
        if (!c.errorIs.empty()) {
            EXPECT_EQ(r.error, c.errorIs);
        }
        if (!c.errorHas.empty()) {
            EXPECT_NE(r.error.find(c.errorHas), std::string::npos);
        }
        // The big row completes as well, but its body is not the usual reply, so it is left out
        // here and compared after the loop.
        if (c.target == Target::Form && c.kind == HttpOutcome::Completed) {
            EXPECT_EQ(r.body, "reply " + std::to_string(c.serverStatus) + "\nline two");
            EXPECT_FALSE(r.bodyTruncated);
        }
        // This server keeps raw bodies instead of parsed posts, so the form is decoded here. It
        // arrived in full before the reset: a caller that sees NetworkError cannot conclude that
        // the server has nothing.
        if (c.target == Target::Reset) {
            const auto bodies = resetter.bodies();
            ASSERT_EQ(bodies.size(), 1U);
            EXPECT_EQ(nettest::decodeForm(bodies[0]), c.fields) << bodies[0];
        } else if (c.serverSeesForm) {
            expectFormReceived(m_server.received(pathOf(c)), c.fields, c.name);
        } else {
            EXPECT_TRUE(m_server.received(pathOf(c)).empty());
        }
    }
    // The redirect was reported, not followed.
    EXPECT_TRUE(m_server.received("/form/moved-target/200").empty());
    // Index 6 is the moved row and index 7 the big row. A row inserted before them shifts both,
    // and these checks would then look at the wrong results. The error must name the address the
    // server pointed to.
    EXPECT_NE(requests[6].result().error.find("/form/moved-target/200"), std::string::npos);
    // The body is capped at the default 64 KiB.
    EXPECT_EQ(requests[7].result().body, std::string(std::size_t{64} * 1024, 'b'));
    // A capped body is flagged but is no failure: the big row is still expected as Completed with
    // status 200.
    EXPECT_TRUE(requests[7].result().bodyTruncated);
    // Finished posts stop counting although their handles are still alive in `requests`.
    EXPECT_EQ(m_client.activeCount(), 0U);
}

// Making and polling a client costs the game's start nothing: curl and its TLS library start at
// the first post, which still goes out and completes as any other.
TEST_F(HttpClientTest, CurlStartsAtTheFirstPostNotWithTheClient) {
    // Polling a client that has no posts must not start curl either.
    m_client.poll();
    EXPECT_FALSE(m_client.isCurlStarted());
    const FormFields fields = roundFields("first");
    HttpRequest request = m_client.postForm(m_server.url("/form/first/200"), fields, quickOptions("first"));
    // Checked before any further poll(), so it is postForm() itself that starts curl.
    EXPECT_TRUE(m_client.isCurlStarted());
    pollUntil(m_client, [&] { return request.isDone(); });
    EXPECT_EQ(request.result().kind, HttpOutcome::Completed) << describe(request.result());
    expectFormReceived(m_server.received("/form/first/200"), fields, "first");
}

TEST(HttpClientLoopback, PlainHttpToIpv6LoopbackIsAllowed) {
    FormServer v6("::1");
    // A machine without IPv6 cannot bind ::1. That says nothing about the client, so the test is
    // skipped instead of failed.
    if (!v6.isRunning()) {
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    HttpClient client;
    HttpOptions options;
    options.headers = {{"Idempotency-Key", "v6"}};
    const FormFields fields = roundFields("v6");
    HttpRequest request = client.postForm(v6.url("/form/v6/200"), fields, options);
    pollUntil(client, [&] { return request.isDone(); });
    EXPECT_EQ(request.result().kind, HttpOutcome::Completed) << describe(request.result());
    expectFormReceived(v6.received("/form/v6/200"), fields, "v6");
}

// With a limit of one, the holder occupies the only connection on a path that stalls, and
// everything posted after it has to queue. The test covers what happens to posts in that queue:
// their timeouts, their cancelling and their turn once the connection is free.
TEST(HttpClientLimit, PostsBeyondTheConnectionLimitWaitTheirTurn) {
    FormServer server;
    ASSERT_TRUE(server.isRunning());
    HttpClientSettings settings;
    settings.maxConcurrentPosts = 1;
    HttpClient client(settings);
    HttpOptions holdOptions;
    holdOptions.totalTimeoutSeconds = 0.5;
    // Shorter than the wait for the only connection: it must only count once the post has one.
    HttpOptions quick;
    quick.totalTimeoutSeconds = 0.3;
    HttpRequest holder = client.postForm(server.url("/stall/holder"), roundFields("holder"), holdOptions);
    std::vector<HttpRequest> waiting;
    waiting.reserve(3);
    for (int i = 0; i < 3; ++i) {
        waiting.push_back(client.postForm(server.url("/form/wait" + std::to_string(i) + "/200"),
                                          roundFields("wait" + std::to_string(i)), quick));
    }
    // A post cancelled while it waits never goes on the wire.
    HttpRequest dropped = client.postForm(server.url("/form/dropped/200"), roundFields("dropped"), quick);
    client.poll();
    // One holder, three waiting and one to be dropped make five: queued posts count as active.
    // Cancelling takes effect at once, so the count is four without another poll().
    EXPECT_EQ(client.activeCount(), 5U);
    dropped.cancel();
    EXPECT_EQ(dropped.result().kind, HttpOutcome::Cancelled);
    EXPECT_EQ(client.activeCount(), 4U);
    // If the 0.3 s ran from postForm(), all three would expire while the holder still blocks for
    // its 0.5 s, and the Completed checks below would fail.
    pollUntil(client, [&] {
        return std::all_of(waiting.begin(), waiting.end(), [](const HttpRequest& r) { return r.isDone(); });
    });
    EXPECT_TRUE(server.received("/form/dropped/200").empty());
    // Not part of the wait condition above, yet it must be done by now: the waiting posts could
    // not get the connection before the holder's timeout released it.
    EXPECT_EQ(holder.result().kind, HttpOutcome::NetworkError) << describe(holder.result());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(waiting[i].result().kind, HttpOutcome::Completed) << describe(waiting[i].result());
        EXPECT_EQ(server.received("/form/wait" + std::to_string(i) + "/200").size(), 1U);
    }
}

// ---------------------------------------------------------------------------------------------

/// A folder of bundles made for one test, removed with it.
class BundleFolder {
public:
    // The process id keeps test programs running side by side apart, and the counter does the same
    // for several folders made within one process.
    BundleFolder()
        : m_dir(std::filesystem::temp_directory_path() /
                ("quarvel-net-bundles-" + std::to_string(::getpid()) + "-" + std::to_string(++s_made))) {
        std::filesystem::create_directories(m_dir);
    }
    ~BundleFolder() {
        std::error_code ignored;
        // The overload with an error code reports failure through it instead of throwing a
        // filesystem error, which must not leave a destructor.
        std::filesystem::remove_all(m_dir, ignored);
    }
    // A copy would name the same folder, and the first of the two to go would delete it under the
    // other.
    BundleFolder(const BundleFolder&) = delete;
    BundleFolder& operator=(const BundleFolder&) = delete;

    /// Writes `name` as the files' contents one after another; returns its path.
    std::string write(const std::string& name, const std::vector<std::string>& parts) const {
        const std::filesystem::path path = m_dir / name;
        std::ofstream out(path, std::ios::binary);
        for (const std::string& part : parts) {
            std::ifstream in(part, std::ios::binary);
            // Every part has to exist and hold something: when rdbuf() yields no characters, the
            // stream insertion sets failbit on `out`, and the parts after it are not written.
            out << in.rdbuf();
        }
        return path.string();
    }
    // Builds the path without creating a file, which is how the tests name a bundle that is absent
    // or comes later.
    [[nodiscard]] std::string path(const std::string& name) const { return (m_dir / name).string(); }

private:
    static inline int s_made = 0;
    std::filesystem::path m_dir;
};

constexpr const char* kSystemBundle = "/etc/ssl/certs/ca-certificates.crt";

// One server certificate with its key, the bundle the client is told to trust, and how a post
// between the two must end.
struct TlsCase {
    std::string name;
    const char* cert;
    const char* key;
    std::string caBundle; // empty: the system store, which does not know the test certificate
    HttpOutcome kind;
    std::string errorHas;
};

TEST(HttpClientTls, CertificateAndHostAreVerified) {
    const BundleFolder folder;
    // Not every machine has this file. Without it the whole-bundle row cannot be built, and it
    // expects NetworkError instead of Completed.
    const bool haveSystemBundle = std::filesystem::exists(kSystemBundle);
    const std::vector<TlsCase> cases = {
        {"trusted", "loopback_cert.pem", "loopback_key.pem", certPath("loopback_cert.pem"),
         HttpOutcome::Completed, ""},
        {"unknown-issuer", "loopback_cert.pem", "loopback_key.pem", "", HttpOutcome::NetworkError,
         "certificate"},
        {"wrong-host", "other_host_cert.pem", "other_host_key.pem", certPath("other_host_cert.pem"),
         HttpOutcome::NetworkError, "127.0.0.1"},
        // A bundle the size of a system one, with ours at its end: every certificate is read.
        {"whole-bundle", "loopback_cert.pem", "loopback_key.pem",
         haveSystemBundle ? folder.write("whole.pem", {kSystemBundle, certPath("loopback_cert.pem")}) : "",
         haveSystemBundle ? HttpOutcome::Completed : HttpOutcome::NetworkError, ""},
        {"missing-bundle", "loopback_cert.pem", "loopback_key.pem", folder.path("absent.pem"),
         HttpOutcome::NetworkError, "the CA bundle '" + folder.path("absent.pem") + "' could not be read"},
        // A key is PEM too, but no certificate.
        {"no-certificate", "loopback_cert.pem", "loopback_key.pem", certPath("loopback_key.pem"),
         HttpOutcome::NetworkError, "could not be read"},
    };
    for (const TlsCase& c : cases) {
        SCOPED_TRACE(c.name);
        FormServer server("127.0.0.1", certPath(c.cert), certPath(c.key));
        ASSERT_TRUE(server.isRunning());
        LogCapture log;
        // A new client for each row, so that no bundle already read and no open connection carries
        // over from the row before.
        HttpClient client;
        HttpOptions options;
        options.connectTimeoutSeconds = 2.0;
        options.totalTimeoutSeconds = 5.0;
        options.caBundlePath = c.caBundle;
        // Two posts wait for the one reading of their bundle; both end the same way.
        std::vector<std::string> paths;
        std::vector<HttpRequest> requests;
        for (int i = 0; i < 2; ++i) {
            const std::string key = c.name + "-" + std::to_string(i);
            options.headers = {{"Idempotency-Key", key}};
            paths.push_back("/form/" + key + "/200");
            ASSERT_EQ(server.url(paths.back()).rfind("https://", 0), 0U);
            requests.push_back(client.postForm(server.url(paths.back()), roundFields(key), options));
        }
        pollUntil(client, [&] { return requests[0].isDone() && requests[1].isDone(); });
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(i);
            const HttpResult& r = requests[i].result();
            EXPECT_EQ(r.kind, c.kind) << describe(r);
            EXPECT_NE(r.error.find(c.errorHas), std::string::npos) << r.error;
            if (c.kind == HttpOutcome::Completed) {
                EXPECT_EQ(r.status, 200);
                expectFormReceived(server.received(paths[i]), roundFields(c.name + "-" + std::to_string(i)),
                                   c.name + "-" + std::to_string(i));
            } else {
                // The handshake fails before any HTTP is exchanged: there is no status, and the
                // form with its data was never handed to a server that could not be verified.
                EXPECT_EQ(r.status, 0);
                EXPECT_TRUE(server.received(paths[i]).empty());
                // A failure goes to the log as well as into the result, with the post's own URL,
                // so each of the two posts is found by its own line.
                EXPECT_TRUE(log.contains("NET: [" + server.url(paths[i]) + "] failed: "));
            }
        }
    }
}

// A bundle is read once and shared by the posts waiting for it, but a failed reading must not be
// kept. Otherwise one missing file would leave the client unable to use https for the rest of its
// life.
TEST(HttpClientTls, ABundleThatCouldNotBeReadIsReadAgainByTheNextPost) {
    const BundleFolder folder;
    FormServer server("127.0.0.1", certPath("loopback_cert.pem"), certPath("loopback_key.pem"));
    ASSERT_TRUE(server.isRunning());
    LogCapture log;
    HttpClient client;
    HttpOptions options;
    options.connectTimeoutSeconds = 2.0;
    options.totalTimeoutSeconds = 5.0;
    options.caBundlePath = folder.path("late.pem");
    HttpRequest early = client.postForm(server.url("/form/early/200"), roundFields("early"), options);
    pollUntil(client, [&] { return early.isDone(); });
    EXPECT_EQ(early.result().kind, HttpOutcome::NetworkError) << describe(early.result());

    // The bundle arrives (an update, a slow card); the same client now trusts it.
    folder.write("late.pem", {certPath("loopback_cert.pem")});
    // Same client, same options and same bundle path as the early post; only the file's presence
    // has changed.
    HttpRequest late = client.postForm(server.url("/form/late/200"), roundFields("late"), options);
    pollUntil(client, [&] { return late.isDone(); });
    EXPECT_EQ(late.result().kind, HttpOutcome::Completed) << describe(late.result());
    EXPECT_EQ(server.received("/form/late/200").size(), 1U);
}

// ---------------------------------------------------------------------------------------------

struct RefusalCase {
    std::string url;
    // Names the rule that must have refused the post, so a row turned away for some other reason
    // does not pass.
    std::string errorHas;
    std::function<void(HttpOptions&)> tune;
    FormFields fields;
};

// Gives postForm() one broken address, header, option or field at a time. Each must come back as a
// finished, refused request with its reason in both the result and the log, and the listener must
// not have seen a single connection.
TEST_F(HttpClientTest, RefusedPostsNeverReachTheNetwork) {
    // Anything that did reach the network would most likely land here: every loopback URL below
    // names this listener's port.
    RawServer listener(RawServer::Mode::HoldUntilClosed);
    ASSERT_GT(listener.port(), 0);
    const std::string port = std::to_string(listener.port());
    const std::string loopback = listener.url("/form");

    const FormFields one = {{"round", "1"}};
    auto header = [](std::string name, std::string value) {
        // Captures by value: both strings are parameters of the outer lambda and are gone by the
        // time the row's tweak runs.
        return [name, value](HttpOptions& o) { o.headers = {{name, value}}; };
    };
    const std::vector<RefusalCase> cases = {
        {"http://example.com/form", "plain http is allowed only to a loopback address", {}, one},
        {"http://localhost:" + port + "/form", "not 'localhost'", {}, one},
        {"http://0.0.0.0:" + port + "/form", "not '0.0.0.0'", {}, one},
        {"http://[::ffff:127.0.0.1]:" + port + "/form", "plain http is allowed only", {}, one},
        {"http://127.0.0.1.example.com:" + port + "/form", "plain http is allowed only", {}, one},
        {"ftp://127.0.0.1:" + port + "/form", "scheme 'ftp' is not allowed", {}, one},
        {"file:///etc/hostname", "scheme 'file' is not allowed", {}, one},
        {"gopher://127.0.0.1:" + port + "/form", "scheme 'gopher' is not allowed", {}, one},
        {"research endpoint", "not a valid URL", {}, one},
        {"", "not a valid URL", {}, one},
        {loopback, "line break", header("X-Note", "a\r\nX-Evil: 1"), one},
        {loopback, "character not allowed", header("Bad Name", "1"), one},
        {loopback, "belongs to the form", header("content-type", "text/plain"), one},
        {loopback, "total timeout", [](HttpOptions& o) { o.totalTimeoutSeconds = 0.0; }, one},
        {loopback, "low-speed", [](HttpOptions& o) { o.lowSpeedTimeSeconds = 0; }, one},
        {loopback, "field 2 has an empty name", {}, {{"round", "1"}, {"", "x"}}},
        {loopback + "\r\nX-Evil: 1", "not a valid URL", {}, one},
        {loopback, "user agent", [](HttpOptions& o) { o.userAgent = "Quarvel\r\nX-Evil: 1"; }, one},
        {loopback, "limit of the answer's headers", [](HttpOptions& o) { o.maxHeaderBytes = 0; }, one},
        {loopback, "longest Retry-After", [](HttpOptions& o) { o.maxRetryAfterSeconds = -1.0; }, one},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.url + " / " + c.errorHas);
        HttpOptions options;
        if (c.tune) {
            c.tune(options);
        }
        LogCapture log;
        HttpRequest request = m_client.postForm(c.url, c.fields, options);
        // Done without a single poll(), unlike an accepted post. A caller can therefore read the
        // reason directly after postForm().
        ASSERT_TRUE(request.isDone());
        const HttpResult& r = request.result();
        EXPECT_EQ(r.kind, HttpOutcome::Refused) << describe(r);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.status, 0);
        EXPECT_NE(r.error.find(c.errorHas), std::string::npos) << r.error;
        EXPECT_TRUE(log.has(LogLevel::Error, "NET: [" + c.url + "] refused: " + r.error));
        // A refused post never joins the active ones, so nothing is left over for later polls.
        EXPECT_EQ(m_client.activeCount(), 0U);
    }
    // About 100 ms of polling gives a connection started by mistake time to reach the listener.
    // Reading the count straight after the loop could give 0 only because it was too early.
    for (int i = 0; i < 50; ++i) {
        m_client.poll();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(listener.accepted(), 0);
}

// ---------------------------------------------------------------------------------------------

/// This machine's clock `offset` seconds from now, as an HTTP date.
std::string httpDateFromNow(long offset) {
    // Adds the offset directly, as time_t counts seconds on POSIX systems: 600 means ten minutes
    // ahead.
    const std::time_t at = std::time(nullptr) + offset;
    std::tm parts{};
    // Converts to UTC, since HTTP dates are always written in GMT; local time would shift the
    // expected wait by the zone's offset.
    gmtime_r(&at, &parts);
    char text[64];
    // Day and month names come from the current C locale, and HTTP dates need the English ones of
    // the default "C" locale. The result is 29 characters long, well within the buffer.
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// One answer with its headers and the wait the client should report for it.
struct RetryAfterCase {
    std::string name;
    int status;
    HttpHeaders reply; // headers the server answers with
    // nullopt stands for both an answer without the header and one whose value must be ignored;
    // the log check at the end of the test tells them apart.
    std::optional<double> seconds;
    double slack = 0.0; // for waits measured against this machine's clock, which moves meanwhile
};

// Has the server answer with the headers a row lists and compares the wait the client works out.
// All rows run at once on one client; each has its own URL, by which its warning is found in the
// shared log.
TEST_F(HttpClientTest, RetryAfterInBothFormsMalformedOnesIgnored) {
    ASSERT_TRUE(m_server.isRunning());
    const std::string sent = "Sun, 06 Nov 1994 08:49:37 GMT";
    // Fixes the server's clock at 08:49:37, so the expected wait is the difference to the
    // Retry-After date: 08:51:07 gives 90 seconds, whatever the time on this machine.
    auto fromServer = [&](std::string retryAfter) -> HttpHeaders {
        return {{"Date", sent}, {"Retry-After", std::move(retryAfter)}};
    };
    auto only = [](std::string retryAfter) -> HttpHeaders {
        return {{"Retry-After", std::move(retryAfter)}};
    };
    // The longest wait reported. 7200 seconds and a date one day ahead both come out as 3600. So
    // does a number of twenty digits, too large for 64 bits: it counts as too long, not as
    // malformed.
    constexpr double kCap = 3600.0;
    // The two-digit year 94 has to be read as 1994 for its row to give 60 seconds. The leap-day
    // and new-year rows cross midnight at the end of a month and of a year, where an error in the
    // day count would show as a wait far from 60.
    const std::vector<RetryAfterCase> cases = {
        {"none", 503, {}, std::nullopt},
        {"seconds", 503, only("120"), 120.0},
        {"seconds-on-429", 429, only("7"), 7.0},
        {"zero", 503, only("0"), 0.0},
        {"seconds-on-2xx", 200, only("5"), 5.0},
        {"repeated-alike", 503, {{"Retry-After", "9"}, {"Retry-After", "9"}}, 9.0},
        {"over-the-cap", 503, only("7200"), kCap},
        {"more-digits-than-any-cap", 503, only("99999999999999999999"), kCap},
        // Dates count from the server's own Date, here 32 years behind this machine's clock.
        {"imf-date", 503, fromServer("Sun, 06 Nov 1994 08:51:07 GMT"), 90.0},
        {"rfc850-date", 503, fromServer("Sunday, 06-Nov-94 08:50:37 GMT"), 60.0},
        {"asctime-date", 503, fromServer("Sun Nov  6 08:49:47 1994"), 10.0},
        {"asctime-two-digit-day",
         503,
         {{"Date", "Wed, 16 Nov 1994 08:49:37 GMT"}, {"Retry-After", "Wed Nov 16 08:50:37 1994"}},
         60.0},
        {"date-already-past", 503, fromServer("Sun, 06 Nov 1994 08:48:37 GMT"), 0.0},
        {"date-past-the-cap", 503, fromServer("Mon, 07 Nov 1994 08:49:37 GMT"), kCap},
        {"leap-day",
         503,
         {{"Date", "Wed, 28 Feb 2024 23:59:00 GMT"}, {"Retry-After", "Thu, 29 Feb 2024 00:00:00 GMT"}},
         60.0},
        {"new-year",
         503,
         {{"Date", "Tue, 31 Dec 2024 23:59:30 GMT"}, {"Retry-After", "Wed, 01 Jan 2025 00:00:30 GMT"}},
         60.0},
        // Without a usable Date the device's clock is the reference.
        {"date-by-device-clock", 503, only(httpDateFromNow(600)), 600.0, 2.0},
        {"date-after-a-bad-date",
         503,
         {{"Date", "yesterday"}, {"Retry-After", httpDateFromNow(600)}},
         600.0,
         2.0},
        // Malformed: ignored.
        {"negative", 503, only("-5"), std::nullopt},
        {"fraction", 503, only("1.5"), std::nullopt},
        {"signed", 503, only("+5"), std::nullopt},
        {"unit", 503, only("5 s"), std::nullopt},
        {"word", 503, only("soon"), std::nullopt},
        {"repeated-unlike", 503, {{"Retry-After", "10"}, {"Retry-After", "20"}}, std::nullopt},
        {"date-with-trailing-word", 503, fromServer("Sun, 06 Nov 1994 08:51:07 GMT later"), std::nullopt},
        {"date-in-another-zone", 503, fromServer("Sun, 06 Nov 1994 08:51:07 PST"), std::nullopt},
        {"date-lower-case", 503, fromServer("sun, 06 nov 1994 08:51:07 GMT"), std::nullopt},
        {"date-one-digit-day", 503, fromServer("Sun, 6 Nov 1994 08:51:07 GMT"), std::nullopt},
        {"date-31-february", 503, fromServer("Sat, 31 Feb 2024 08:00:00 GMT"), std::nullopt},
        {"date-hour-24", 503, fromServer("Sun, 06 Nov 1994 24:00:00 GMT"), std::nullopt},
        {"date-only", 503, fromServer("Sun, 06 Nov 1994"), std::nullopt},
    };

    LogCapture log;
    std::vector<HttpRequest> requests;
    for (const RetryAfterCase& c : cases) {
        HttpOptions options = quickOptions(c.name);
        options.maxRetryAfterSeconds = kCap;
        for (const auto& [name, value] : c.reply) {
            // The test server turns X-Reply-Retry-After back into Retry-After in its answer.
            // Appending keeps repeated names, which the two "repeated" rows need, and leaves the
            // Idempotency-Key header in place.
            options.headers.emplace_back("X-Reply-" + name, value);
        }
        requests.push_back(m_client.postForm(
            m_server.url("/answer/" + c.name + "/" + std::to_string(c.status)), {{"r", "1"}}, options));
    }
    pollUntil(m_client, [&] {
        return std::all_of(requests.begin(), requests.end(), [](const HttpRequest& r) { return r.isDone(); });
    });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const RetryAfterCase& c = cases[i];
        const HttpResult& r = requests[i].result();
        SCOPED_TRACE(c.name + ": " + describe(r));
        ASSERT_TRUE(requests[i].isDone());
        EXPECT_EQ(r.status, c.status);
        // Only the 200 row completes; the others are HTTP errors, and the wait is available in
        // either case.
        EXPECT_EQ(r.kind, c.status == 200 ? HttpOutcome::Completed : HttpOutcome::HttpError);
        // Asserted before the value is dereferenced below, because reading an empty optional is
        // undefined.
        ASSERT_EQ(r.retryAfterSeconds.has_value(), c.seconds.has_value());
        if (c.seconds) {
            // With a slack of 0 the wait must match exactly. Only the two rows measured against
            // the device's clock allow 2 seconds for the time that passes while the test runs.
            EXPECT_NEAR(*r.retryAfterSeconds, *c.seconds, c.slack);
        }
        const std::string warning = "NET: [" +
                                    m_server.url("/answer/" + c.name + "/" + std::to_string(c.status)) +
                                    "] ignored Retry-After '";
        // A row with headers but no expected wait is a malformed one and must leave a warning. The
        // "none" row sends no header at all, and valid rows have a wait, so neither may warn.
        const bool malformed = !c.seconds && !c.reply.empty();
        EXPECT_EQ(log.contains(warning), malformed);
    }
}

// Runs the same 64 KiB of headers against a limit below and one above that size.
TEST_F(HttpClientTest, AnswerHeadersAreBounded) {
    ASSERT_TRUE(m_server.isRunning());
    // The server answers 64 KiB of headers.
    for (const std::size_t limit : {std::size_t{32} * 1024, std::size_t{128} * 1024}) {
        SCOPED_TRACE(limit);
        HttpOptions options = quickOptions("bloated");
        options.maxHeaderBytes = limit;
        HttpRequest request = m_client.postForm(m_server.url("/bloated/b"), {{"r", "1"}}, options);
        pollUntil(m_client, [&] { return request.isDone(); });
        const HttpResult& r = request.result();
        // Too many headers fail the post, in contrast to a body past its cap, which is cut and
        // flagged while the post still completes. The number in the message is the limit set here,
        // 32 * 1024 = 32768.
        if (limit < 64 * 1024) {
            EXPECT_EQ(r.kind, HttpOutcome::NetworkError) << describe(r);
            EXPECT_EQ(r.error, "the answer's headers passed the limit of 32768 bytes");
        } else {
            EXPECT_EQ(r.kind, HttpOutcome::Completed) << describe(r);
            EXPECT_EQ(r.body, "bloated");
        }
    }
}

// Only a whole answer is a delivery: headers ended, body as long as its framing says. curl itself
// reports success for an answer cut right after its status line.
TEST(HttpClientCutAnswers, OnlyAWholeAnswerCounts) {
    struct Case {
        const char* name;
        std::string answer;
        HttpOutcome kind;
        const char* errorHas;
        // Another text that also says it, when the curl linked decides the case itself.
        const char* orHas = nullptr;
    };
    // What is missing shows in each answer's own framing: a Content-Length of 10 followed by 2
    // bytes, or a chunk that announces 5 and brings 2. The "until close" row gives no length, so
    // the end of the connection ends its body and the answer is whole. An interim 100 is not the
    // answer itself: the 200 after it decides.
    const std::vector<Case> cases = {
        {"whole", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", HttpOutcome::Completed, ""},
        {"until close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nok", HttpOutcome::Completed, ""},
        {"interim first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n",
         HttpOutcome::Completed, ""},
        {"cut after status line", "HTTP/1.1 200 OK\r\nContent-Le", HttpOutcome::NetworkError,
         "cut off inside its headers"},
        {"cut at status line", "HTTP/1.1 200 OK\r\n", HttpOutcome::NetworkError,
         "cut off inside its headers"},
        {"cut after interim", "HTTP/1.1 100 Continue\r\n\r\n", HttpOutcome::NetworkError, ""},
        {"cut in body", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nok", HttpOutcome::NetworkError, ""},
        {"cut in chunks", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab",
         HttpOutcome::NetworkError, ""},
        {"nothing", "", HttpOutcome::NetworkError, ""},
        // Status lines no server sends, which would otherwise read as a refusal of the record.
        // A curl built without HTTP/2 (the release build's) refuses this status line itself.
        {"status of one digit", "HTTP/2 9 Nine\r\nContent-Length: 0\r\n\r\n", HttpOutcome::NetworkError,
         "status 9 is not an HTTP status", "Unsupported HTTP version"},
        {"status past 599", "HTTP/1.1 600 Six\r\nContent-Length: 0\r\n\r\n", HttpOutcome::NetworkError,
         "status 600 is not an HTTP status"},
        // The error text goes into log lines: a server's long address is cut there.
        {"redirect to a long address",
         "HTTP/1.1 302 Found\r\nLocation: http://x/" + std::string(5000, 'a') +
             "\r\nContent-Length: 0\r\n\r\n",
         HttpOutcome::HttpError, "redirect not followed (to http://x/aaa"},
    };
    HttpClient client;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawServer server(c.answer);
        ASSERT_GT(server.port(), 0);
        HttpOptions options;
        options.totalTimeoutSeconds = 5.0;
        HttpRequest request = client.postForm(server.url("/cut"), {{"r", "1"}}, options);
        pollUntil(client, [&] { return request.isDone(); });
        const HttpResult& r = request.result();
        EXPECT_EQ(r.kind, c.kind) << describe(r);
        EXPECT_EQ(r.ok, c.kind == HttpOutcome::Completed);
        // Either text will do where a row gives two; orHas is null in the others and must be
        // tested before it is passed to find().
        EXPECT_TRUE(r.error.find(c.errorHas) != std::string::npos ||
                    (c.orHas != nullptr && r.error.find(c.orHas) != std::string::npos))
            << r.error;
        // Holds for every row, but the redirect is the one that strains it: its address is over
        // 5000 characters long and must be shortened to fit.
        EXPECT_LE(r.error.size(), 300u) << r.error;
    }
}

// ---------------------------------------------------------------------------------------------

enum class Release { Cancel, DestroyHandle, AssignOverHandle, DestroyClient };

// Lets go of a request in flight in four ways and watches from the server's side that the
// connection really closes. Afterwards a client that still exists has to complete an ordinary
// post.
TEST(HttpClientRelease, ARequestLetGoIsRemovedAndItsConnectionClosed) {
    FormServer server;
    ASSERT_TRUE(server.isRunning());
    for (Release how :
         {Release::Cancel, Release::DestroyHandle, Release::AssignOverHandle, Release::DestroyClient}) {
        SCOPED_TRACE(static_cast<int>(how));
        // Takes the post and does not answer, so the request is certain to be unfinished when it
        // is let go.
        RawServer silent(RawServer::Mode::HoldUntilClosed);
        auto client = std::make_unique<HttpClient>();
        // Both client and handle live on the heap so that either can be destroyed first, at the
        // chosen moment and not at the end of a scope.
        auto request =
            std::make_unique<HttpRequest>(client->postForm(silent.url("/form"), roundFields("held")));
        // Waits until the body has arrived. Letting go earlier could hit a post that has no
        // connection yet, and there would be no close to observe.
        pollUntil(*client, [&] { return !silent.bodies().empty(); });
        ASSERT_EQ(silent.bodies().size(), 1U) << "the post never arrived";
        ASSERT_FALSE(request->isDone());
        ASSERT_EQ(client->activeCount(), 1U);

        switch (how) {
        case Release::Cancel:
            request->cancel();
            EXPECT_EQ(request->result().kind, HttpOutcome::Cancelled);
            EXPECT_EQ(request->result().error, "cancelled by its owner");
            break;
        case Release::DestroyHandle:
            // Dropping the handle is enough to withdraw the post; a caller that wants the result
            // has to keep its handle until the request is done.
            request.reset();
            break;
        case Release::AssignOverHandle:
            *request = HttpRequest{};
            break;
        case Release::DestroyClient:
            // The handle outlives its client here. Its request must be finished as cancelled, with
            // the result still readable, or a caller waiting on isDone() would wait forever.
            client.reset();
            ASSERT_TRUE(request->isDone());
            EXPECT_EQ(request->result().kind, HttpOutcome::Cancelled);
            EXPECT_EQ(request->result().error, "cancelled: the HTTP client shut down");
            request->cancel(); // too late, and its client is gone: nothing happens
            EXPECT_EQ(request->result().kind, HttpOutcome::Cancelled);
            break;
        }
        // Uses waitFor(), which does not poll: the release itself has to close the connection, not
        // some later poll().
        waitFor([&] { return silent.peerClosed() == 1; });
        EXPECT_EQ(silent.peerClosed(), 1) << "the connection was not closed";
        // Null after DestroyClient, where there is no client left to count or to post with.
        if (client) {
            EXPECT_EQ(client->activeCount(), 0U);
            // The client carries on normally afterwards.
            HttpRequest next = client->postForm(server.url("/form/next/200"), roundFields("next"));
            pollUntil(*client, [&] { return next.isDone(); });
            EXPECT_EQ(next.result().kind, HttpOutcome::Completed) << describe(next.result());
        }
        request.reset();
        client.reset();
    }
}

// A default-made handle stays Pending, and cancel() does not change that. Code that waits for
// isDone() must check isValid() first, as an empty handle would keep it waiting for good.
TEST(HttpRequestHandle, EmptyHandleIsNeverDone) {
    HttpRequest empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_FALSE(empty.isDone());
    EXPECT_EQ(empty.result().kind, HttpOutcome::Pending);
    empty.cancel();
    EXPECT_FALSE(empty.isDone());
}

// ---------------------------------------------------------------------------------------------

TEST(FormEncoding, EscapesEveryNameAndValueInOrder) {
    // The research server decodes '+' as a space, so a literal '+' must travel as %2B.
    const Result<std::string> body =
        encodeForm({{"round id", "7 & 8"}, {"a=b", "1+1"}, {"pupil", "Zoë"}, {"empty", ""}, {"x", "~._-"}});
    ASSERT_TRUE(body.ok());
    // "7 & 8" becomes 7%20%26%208, and ë, two bytes in UTF-8, becomes %C3%AB. The characters ~ . _
    // - stay as they are, and the fields keep the order they were given in.
    EXPECT_EQ(body.value(), "round%20id=7%20%26%208&a%3Db=1%2B1&pupil=Zo%C3%AB&empty=&x=~._-");
    EXPECT_EQ(encodeForm({}).value(), "");
    const Result<std::string> bad = encodeForm({{"round", "1"}, {"", "x"}});
    ASSERT_FALSE(bad.ok());
    // Fields are counted from 1, so the second entry is field 2. One nameless field fails the
    // whole encoding; it is not left out silently.
    EXPECT_EQ(bad.error(), "form field 2 has an empty name");
}

} // namespace
} // namespace qv
