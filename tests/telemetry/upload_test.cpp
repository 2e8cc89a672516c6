// Upload through the outbox to the real collector program on loopback: what each answer does to a
// record, the back-off across restarts, the idempotency key, the delayed send's snapshot, the
// switches that stop uploads, and draining before exit.

#include "telemetry_test_support.h"

#include "platform/core/log.h"
#include "platform/outbox/outbox_service.h"
#include "platform/prefs/prefs_service.h"
#include "telemetry/research_endpoint.h"
#include "telemetry/research_sharing.h"
#include "telemetry/round_record_schema.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <chrono>
#include <cmath>
#include <ctime>
#include <functional>
#include <netinet/in.h>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qv::telemetry {
namespace {

namespace fs = std::filesystem;
using test::CollectorProcess;
using test::TelemetryWorld;
using test::TempDir;

constexpr double kFirstRetry = 2.0;

UploaderSettings settingsFor(const std::string& endpoint) {
    UploaderSettings s;
    s.endpoint = endpoint;
    s.firstRetryDelaySeconds = kFirstRetry;
    s.maxRetryDelaySeconds = 30.0;
    s.jitterSeed = 7;
    s.http.connectTimeoutSeconds = 1.0;
    s.http.totalTimeoutSeconds = 1.5;
    return s;
}

Dataquarvel sampleRecord(int round) {
    Dataquarvel r;
    r.random_id = 31337;
    r.key_id_1 = 5;
    r.dock_id = 5;
    r.current_round = round;
    r.docked = 1;
    r.drag_average = 10.0f / 3.0f;
    r.timer_of_level = 45.0f;
    return r;
}

/// Runs frames until `done` holds, at most `seconds` of wall time.
bool runUntil(TelemetryWorld& world, const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        world.frames(1);
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

/// Runs frames until a post has gone out and finished, at most `seconds` of real time (generous:
/// a loaded machine running the sanitizer build may take seconds to start and answer a post).
bool settle(TelemetryWorld& world, double seconds = 20.0) {
    bool started = false;
    return runUntil(
        world,
        [&] {
            started = started || world.uploader->inFlightCount() > 0;
            return started && world.uploader->inFlightCount() == 0;
        },
        seconds);
}

/// A loopback port nothing listens on.
int closedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    socklen_t len = sizeof addr;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

/// A loopback listener whose backlog takes connections that are never answered.
class SilentListener {
public:
    SilentListener() {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(m_fd, 16);
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
    }
    ~SilentListener() { ::close(m_fd); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    [[nodiscard]] int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

enum class Fate { Delivered, Retried, Rejected };

struct OutcomeCase {
    const char* name;
    std::vector<std::string> collectorArgs; // empty with `noCollector`
    std::string pathSuffix;                 // appended to the endpoint's base
    Fate fate;
    long rejectedStatus = 0;
    const char* answerHas = "";
    bool noCollector = false;
    bool silentServer = false;
    bool malformed = false;
};

TEST(Upload, WhatEachAnswerDoesToARecord) {
    const OutcomeCase cases[] = {
        {"2xx", {}, "", Fate::Delivered},
        {"500", {"--test-fail-every", "1"}, "", Fate::Retried},
        {"503", {"--test-fail-every", "1", "--test-fail-status", "503"}, "", Fate::Retried},
        {"429", {"--test-fail-every", "1", "--test-fail-status", "429"}, "", Fate::Retried},
        {"408", {"--test-fail-every", "1", "--test-fail-status", "408"}, "", Fate::Retried},
        {"connection cut after the round was stored", {"--test-drop-every", "1"}, "", Fate::Retried},
        {"connection refused", {}, "", Fate::Retried, 0, "", true},
        {"no answer within the time-out", {}, "", Fate::Retried, 0, "", true, true},
        {"404: wrong path", {}, "/elsewhere", Fate::Rejected, 404, "HTTP 404"},
        {"403",
         {"--test-fail-every", "1", "--test-fail-status", "403"},
         "",
         Fate::Rejected,
         403,
         "fails on purpose"},
        {"400: a record the collector refuses",
         {},
         "",
         Fate::Rejected,
         400,
         "field 34 (drag_average)",
         false,
         false,
         true},
    };
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::string error;
        std::unique_ptr<CollectorProcess> collector;
        std::unique_ptr<SilentListener> silent;
        std::string base;
        if (c.silentServer) {
            silent = std::make_unique<SilentListener>();
            base = "http://127.0.0.1:" + std::to_string(silent->port());
        } else if (c.noCollector) {
            base = "http://127.0.0.1:" + std::to_string(closedPort());
        } else {
            collector = CollectorProcess::start(dir.path() / "c.sqlite", c.collectorArgs, error);
            ASSERT_TRUE(collector) << error;
            base = collector->baseUrl();
        }
        LogCapture log;
        TelemetryWorld world(settingsFor(base + c.pathSuffix));
        Dataquarvel record = sampleRecord(1);
        if (c.malformed) {
            record.drag_average = std::nanf("");
        }
        auto id = world.uploader->queueRound(toForm(record), 0.0);
        ASSERT_TRUE(id.ok());
        ASSERT_TRUE(settle(world)) << "the post never finished";
        const double settledAt = *world.clock;

        auto queued = world.outbox->queued().value();
        auto rejected = world.outbox->rejected().value();
        switch (c.fate) {
        case Fate::Delivered:
            EXPECT_TRUE(queued.empty());
            EXPECT_TRUE(rejected.empty());
            break;
        case Fate::Retried: {
            ASSERT_EQ(queued.size(), 1u);
            EXPECT_TRUE(rejected.empty());
            EXPECT_EQ(queued[0].attempts, 1);
            EXPECT_FALSE(queued[0].lastError.empty());
            const double delay = queued[0].notBefore - settledAt;
            EXPECT_GE(delay, 0.5 * kFirstRetry - 0.05);
            EXPECT_LT(delay, kFirstRetry);
            EXPECT_TRUE(log.contains("not delivered"));
            break;
        }
        case Fate::Rejected:
            EXPECT_TRUE(queued.empty());
            ASSERT_EQ(rejected.size(), 1u);
            EXPECT_EQ(rejected[0].status, c.rejectedStatus);
            EXPECT_NE(rejected[0].answer.find(c.answerHas), std::string::npos) << rejected[0].answer;
            EXPECT_TRUE(log.contains("refused by the research endpoint"));
            EXPECT_GE(log.count(LogLevel::Warning), 1);
            break;
        }
    }
}

// A record whose every post is cut after the collector stored it: the retries back off, carry over
// a restart of the game, and all carry one key, so the collector keeps one row; once answers get
// through the record leaves the outbox.
TEST(Upload, RetriesBackOffAcrossRestartsUnderOneIdempotencyKey) {
    TempDir dir;
    const fs::path collectorDb = dir.path() / "c.sqlite";
    const fs::path outboxFile = dir.path() / "data" / "telemetry_outbox.sqlite";
    std::string error;
    auto collector = CollectorProcess::start(collectorDb, {"--test-drop-every", "1"}, error);
    ASSERT_TRUE(collector) << error;
    const std::string base = collector->baseUrl();
    std::string key;
    LogCapture quiet;

    auto attemptOnce = [&](TelemetryWorld& world, int expectedAttempts) {
        auto before = world.outbox->queued().value();
        ASSERT_EQ(before.size(), 1u);
        world.advanceClock(std::max(0.0, before[0].notBefore - *world.clock));
        ASSERT_TRUE(settle(world));
        auto after = world.outbox->queued().value();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].key, key);
        EXPECT_EQ(after[0].attempts, expectedAttempts);
        const double delay = after[0].notBefore - *world.clock;
        const double base = std::min(30.0, kFirstRetry * std::ldexp(1.0, expectedAttempts - 1));
        EXPECT_GE(delay, 0.5 * base - 0.05) << "attempt " << expectedAttempts;
        EXPECT_LT(delay, base) << "attempt " << expectedAttempts;
    };
    {
        TelemetryWorld world(settingsFor(base), outboxFile);
        ASSERT_TRUE(world.uploader->queueRound(toForm(sampleRecord(3)), 0.0).ok());
        key = world.outbox->queued().value()[0].key;
        EXPECT_EQ(key.size(), 32u);
        for (int attempt = 1; attempt <= 3; ++attempt) {
            attemptOnce(world, attempt);
        }
        // A record that keeps failing says so once in a run, not at every retry.
        const auto failureLines =
            std::count_if(quiet.lines().begin(), quiet.lines().end(),
                          [](const LogLine& l) { return l.text.find("not delivered") != std::string::npos; });
        EXPECT_EQ(failureLines, 1);
    }
    {
        // The game starts again: the count and the wait go on from the file.
        TelemetryWorld world(settingsFor(base), outboxFile);
        *world.clock = test::kWorldEpoch + 100.0;
        attemptOnce(world, 4);
        attemptOnce(world, 5);
        attemptOnce(world, 6); // 2 * 2^5 = 64 s, held at the 30 s ceiling
    }
    EXPECT_EQ(test::collectorKeys(collectorDb), std::vector<std::string>{key});

    ASSERT_TRUE(collector->stop());
    collector = CollectorProcess::start(collectorDb, {}, error);
    ASSERT_TRUE(collector) << error;
    TelemetryWorld world(settingsFor(collector->baseUrl()), outboxFile);
    world.advanceClock(100.0);
    ASSERT_TRUE(settle(world));
    EXPECT_EQ(world.outbox->queuedCount().value(), 0u);
    auto rows = test::collectorRows(collectorDb, error);
    ASSERT_EQ(rows.size(), 2u) << error;
    EXPECT_EQ(rows[1], test::wireTexts(sampleRecord(3)));
    EXPECT_EQ(test::collectorKeys(collectorDb), std::vector<std::string>{key});
}

// The round that ended is what goes out, also when the next round has started before the delayed
// send is due; a time-out goes out at once.
/// This machine's clock `offset` seconds from now, as an HTTP date.
// From the same clock the client reads when the answer comes (std::time may read a coarser clock
// that is still in the last second just after a second begins, which would date the wait early).
std::string httpDateFromNow(long offset) {
    const std::time_t at = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()) + offset;
    std::tm parts{};
    gmtime_r(&at, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

struct RetryAfterCase {
    const char* name;
    std::string status;
    std::string retryAfter; // empty: none
    // The record's wait after the answer lies in [minDelay, maxDelay], the endpoint's pause in
    // [minPause, maxPause]; a pause of 0 is none.
    double minDelay;
    double maxDelay;
    double minPause;
    double maxPause;
    bool warned = false;
    // Retry-After is an HTTP date `datedIn` seconds from when the case's collector starts; the
    // lower bounds then allow for the seconds that pass before the answer (a loaded machine).
    long datedIn = 0;
};

// The first retry's back-off lies in [1, 2) with these settings; the longest wait is 30 s.
TEST(Upload, RetryAfterPutsTheNextTryOff) {
    const double backoffLow = 0.5 * kFirstRetry - 0.05;
    const RetryAfterCase cases[] = {
        {"503 asking for 20 s", "503", "20", 20.0, 20.05, 20.0, 20.05},
        {"429 asking until an HTTP date", "429", "", 24.0, 25.05, 24.0, 25.05, false, 25},
        {"429 without Retry-After: the plain back-off", "429", "", backoffLow, kFirstRetry, 0.0, 0.0},
        {"a wait shorter than the back-off", "503", "1", backoffLow, kFirstRetry, 1.0, 1.0},
        {"past the longest back-off", "503", "86400", 30.0, 30.05, 30.0, 30.05},
        {"malformed: ignored", "503", "soon", backoffLow, kFirstRetry, 0.0, 0.0, true},
        {"negative: ignored", "503", "-30", backoffLow, kFirstRetry, 0.0, 0.0, true},
    };
    for (const RetryAfterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const auto datedAt = std::chrono::steady_clock::now();
        const std::string retryAfter = c.datedIn > 0 ? httpDateFromNow(c.datedIn) : c.retryAfter;
        std::vector<std::string> args = {"--test-fail-every", "1", "--test-fail-status", c.status};
        if (!retryAfter.empty()) {
            args.insert(args.end(), {"--test-retry-after", retryAfter});
        }
        std::string error;
        auto collector = CollectorProcess::start(dir.path() / "c.sqlite", args, error);
        ASSERT_TRUE(collector) << error;
        LogCapture log;
        TelemetryWorld world(settingsFor(collector->baseUrl()));
        ASSERT_TRUE(world.uploader->queueRound(toForm(sampleRecord(1)), 0.0).ok());
        ASSERT_TRUE(settle(world)) << "the post never finished";
        const double settledAt = *world.clock;
        // An HTTP date counts down in real time while the collector starts and answers.
        const double slack =
            c.datedIn > 0 ? std::chrono::duration<double>(std::chrono::steady_clock::now() - datedAt).count()
                          : 0.0;

        auto queued = world.outbox->queued().value();
        ASSERT_EQ(queued.size(), 1u);
        EXPECT_EQ(queued[0].attempts, 1);
        const double delay = queued[0].notBefore - settledAt;
        EXPECT_GE(delay, c.minDelay - slack);
        EXPECT_LE(delay, c.maxDelay);
        if (c.maxPause > 0.0) {
            const double pause = world.uploader->pausedUntil() - settledAt;
            EXPECT_GE(pause, c.minPause - slack);
            EXPECT_LE(pause, c.maxPause);
            EXPECT_TRUE(log.contains("TELEMETRY: [endpoint] asked to wait"));
        } else {
            EXPECT_LE(world.uploader->pausedUntil(), settledAt);
            EXPECT_FALSE(log.contains("TELEMETRY: [endpoint] asked to wait"));
        }
        EXPECT_EQ(log.contains("ignored Retry-After '" + retryAfter + "'"), c.warned);
    }
}

// A server that says "wait" speaks for the endpoint: the next record, due all along, is not sent
// before the time given either.
TEST(Upload, RetryAfterHoldsBackEveryRecord) {
    TempDir dir;
    std::string error;
    auto collector = CollectorProcess::start(
        dir.path() / "c.sqlite",
        {"--test-fail-every", "1", "--test-fail-status", "503", "--test-retry-after", "20"}, error);
    ASSERT_TRUE(collector) << error;
    UploaderSettings settings = settingsFor(collector->baseUrl());
    settings.maxInFlight = 1;
    LogCapture quiet;
    TelemetryWorld world(settings);
    ASSERT_TRUE(world.uploader->queueRound(toForm(sampleRecord(1)), 0.0).ok());
    ASSERT_TRUE(world.uploader->queueRound(toForm(sampleRecord(2)), 0.0).ok());
    ASSERT_TRUE(settle(world));
    const double pausedAt = *world.clock;
    auto attempts = [&] {
        std::vector<int> counts;
        const auto queued = world.outbox->queued();
        for (const OutboxRecord& r : queued.value()) {
            counts.push_back(r.attempts);
        }
        return counts;
    };
    EXPECT_EQ(attempts(), (std::vector<int>{1, 0}));

    // Just short of the pause's end nothing goes out, though the second record is long due.
    world.advanceClock(19.0 - (*world.clock - pausedAt));
    for (int i = 0; i < 30; ++i) {
        world.frames(1);
        EXPECT_EQ(world.uploader->inFlightCount(), 0u);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(attempts(), (std::vector<int>{1, 0}));

    // Once it has passed, the record due first goes; its answer pauses the endpoint again.
    world.advanceClock(1.0);
    ASSERT_TRUE(settle(world));
    EXPECT_EQ(attempts(), (std::vector<int>{1, 1}));
    EXPECT_NEAR(world.uploader->pausedUntil() - *world.clock, 20.0, 0.05);
}

struct DrainPauseCase {
    const char* name;
    const char* retryAfter;
    int records;
    std::size_t sent;
    std::size_t left;
};

// The drain waives send delays and back-off but not Retry-After: within its time it waits the
// pause out; a pause past its end ends it at once with the records kept.
TEST(Upload, DrainHonoursRetryAfter) {
    const DrainPauseCase cases[] = {
        {"the pause ends within the drain", "1", 2, 2, 0},
        {"the pause outlasts the drain", "60", 4, 1, 3},
    };
    for (const DrainPauseCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path collectorDb = dir.path() / "c.sqlite";
        std::string error;
        // Every second post answers 503 with the Retry-After.
        auto collector = CollectorProcess::start(
            collectorDb,
            {"--test-fail-every", "2", "--test-fail-status", "503", "--test-retry-after", c.retryAfter},
            error);
        ASSERT_TRUE(collector) << error;
        UploaderSettings settings = settingsFor(collector->baseUrl());
        // One post at a time: a post already on its way when the 503 arrives is not "during the
        // pause", and with several in flight the counts would depend on which answer came first.
        settings.maxInFlight = 1;
        settings.clock = [] {
            return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        };
        LogCapture log;
        TelemetryWorld world(settings);
        for (int round = 1; round <= c.records; ++round) {
            ASSERT_TRUE(world.uploader->queueRound(toForm(sampleRecord(round)), 0.0).ok());
        }
        const DrainReport report = world.uploader->drain(5.0);
        EXPECT_EQ(report.sent, c.sent);
        EXPECT_EQ(report.left, c.left);
        auto rows = test::collectorRows(collectorDb, error);
        EXPECT_EQ(rows.size(), 1 + c.sent) << error << ": the collector was posted to during the pause";
    }
}

TEST(Upload, TheDelayedSendCarriesTheRoundThatEnded) {
    TempDir dir;
    const fs::path collectorDb = dir.path() / "c.sqlite";
    std::string error;
    auto collector = CollectorProcess::start(collectorDb, {}, error);
    ASSERT_TRUE(collector) << error;
    TelemetryWorld world(settingsFor(collector->baseUrl()));
    CollectData& recorder = *world.recorder;
    world.countdown->mainTimer = 30.0f;

    const RoundKey keys[] = {{7, -1.0f, 90.0f}, {8, 1.0f, 0.0f}};
    recorder.StartRound({{keys[0], keys[1]}, RoundDock{8}, false, false});
    world.countdown->timer = 20.0f;
    SessionReadings session;
    session.TotalRoundsCompleted = 1;
    session.ScorePlayerTotal = 2;
    recorder.EndRoundDocked(session);
    const Dataquarvel docked = Dataquarvel::Shared();
    world.manager->waitAndSend();

    // The next round opens at once with other keys, and the clock has not reached the delay.
    recorder.StartRound({{RoundKey{9, 0.0f, 180.0f}}, RoundDock{9}, true, true});
    world.frames(170); // 2.83 s
    EXPECT_EQ(world.outbox->queuedCount().value(), 1u) << "sent before its delay";
    ASSERT_TRUE(runUntil(
        world, [&] { return world.outbox->queuedCount().value() == 0; }, 5.0));

    // The round then times out: its record goes at once.
    world.countdown->timer = -0.01f;
    recorder.EndRoundTimedOut(session);
    const Dataquarvel timedOut = Dataquarvel::Shared();
    world.sender->SendToDataBase();
    ASSERT_TRUE(settle(world));

    auto rows = test::collectorRows(collectorDb, error);
    ASSERT_EQ(rows.size(), 3u) << error;
    EXPECT_EQ(rows[1], test::wireTexts(docked));
    EXPECT_EQ(rows[1][15], "1");
    EXPECT_EQ(rows[1][1], "7") << "the next round's keys went out with the docked round";
    EXPECT_EQ(rows[2], test::wireTexts(timedOut));
    EXPECT_EQ(rows[2][15], "0");
    EXPECT_EQ(rows[2][1], "9");
}

TEST(Upload, SwitchesThatStopUploads) {
    LogCapture log;
    TelemetryWorld world(settingsFor("")); // no endpoint
    // A scene with uploads off sends nothing.
    world.sender->DATABASE_is_ON = false;
    world.sender->SendToDataBase();
    world.manager->waitAndSend();
    EXPECT_EQ(world.outbox->queuedCount().value(), 0u);

    // Without an endpoint rounds wait in the outbox.
    world.sender->DATABASE_is_ON = true;
    world.sender->SendToDataBase();
    world.manager->waitAndSend();
    world.frames(400);
    EXPECT_EQ(world.outbox->queuedCount().value(), 2u);
    const DrainReport report = world.uploader->drain(0.5);
    EXPECT_FALSE(report.endpointSet);
    EXPECT_EQ(report.left, 2u);
    EXPECT_TRUE(log.contains("no research endpoint is set; 2 records stay queued"));

    // The player switches sharing off: the queued rounds are deleted and no new one is queued;
    // the switch is stored.
    ASSERT_TRUE(world.outbox->reject(world.outbox->queued(1).value()[0].id, 400, "x", 0.0).ok());
    setResearchSharingEnabled(false);
    EXPECT_FALSE(isResearchSharingEnabled());
    EXPECT_EQ(world.outbox->queuedCount().value(), 0u);
    EXPECT_EQ(world.outbox->rejectedCount().value(), 0u);
    world.sender->SendToDataBase();
    EXPECT_EQ(world.outbox->queuedCount().value(), 0u);
    // Switched on again where no endpoint is set: the choice is stored, but nothing is queued.
    setResearchSharingEnabled(true);
    EXPECT_TRUE(isResearchSharingEnabled());
    EXPECT_FALSE(isResearchSharingAvailable());
    EXPECT_TRUE(log.contains("no research endpoint is set in this copy of the game; no rounds are queued"));
    world.sender->SendToDataBase();
    EXPECT_EQ(world.outbox->queuedCount().value(), 0u);
    // Once an endpoint is set, switching on queues again.
    ASSERT_TRUE(world.uploader->setEndpoint("http://127.0.0.1:9").ok());
    setResearchSharingEnabled(true);
    world.sender->SendToDataBase();
    EXPECT_EQ(world.outbox->queuedCount().value(), 1u);

    // A scene without an uploader: the delayed send says so and sends nothing.
    world.engine->destroyImmediate(&world.sender->gameObject());
    log.clear();
    world.manager->waitAndSend();
    EXPECT_TRUE(log.contains("no SendDB in the active scene; this docked round is not queued"));
    EXPECT_EQ(world.outbox->queuedCount().value(), 1u);
}

TEST(Upload, DrainSendsEverythingQueuedDelaysIncluded) {
    TempDir dir;
    const fs::path collectorDb = dir.path() / "c.sqlite";
    std::string error;
    auto collector =
        CollectorProcess::start(collectorDb, {"--test-drop-every", "3", "--test-fail-every", "4"}, error);
    ASSERT_TRUE(collector) << error;
    UploaderSettings settings = settingsFor(collector->baseUrl());
    settings.firstRetryDelaySeconds = 0.05;
    // The drain runs on wall time.
    settings.clock = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    LogCapture log;
    TelemetryWorld world(settings);
    for (int round = 1; round <= 12; ++round) {
        // Half of them wait for the delay after a dock, which a drain does not wait out.
        ASSERT_TRUE(world.uploader->queueRound(toForm(sampleRecord(round)), round % 2 ? 0.0 : 3.0).ok());
    }
    const DrainReport report = world.uploader->drain(10.0);
    EXPECT_TRUE(report.endpointSet);
    EXPECT_EQ(report.left, 0u);
    EXPECT_EQ(report.sent, 12u);
    EXPECT_TRUE(log.contains("12 records sent, 0 refused, 0 left in the outbox"));
    auto rows = test::collectorRows(collectorDb, error);
    ASSERT_EQ(rows.size(), 13u) << error;
    std::set<std::string> rounds;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        rounds.insert(rows[i][14]);
    }
    EXPECT_EQ(rounds.size(), 12u) << "a round is missing or stored twice";
}

// An endpoint that takes the connection and never answers: the drain's end counts the post as a
// failed attempt and says so, rather than only cancelling it.
TEST(Upload, ADrainEndingOnASilentEndpointLeavesATrace) {
    SilentListener silent;
    UploaderSettings settings = settingsFor("http://127.0.0.1:" + std::to_string(silent.port()));
    settings.http.totalTimeoutSeconds = 30.0;
    settings.clock = [] {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    };
    LogCapture log;
    TelemetryWorld world(settings);
    ASSERT_TRUE(world.uploader->queueRound(toForm(sampleRecord(1)), 0.0).ok());
    const DrainReport report = world.uploader->drain(0.5);
    EXPECT_EQ(report.unanswered, 1u);
    EXPECT_EQ(report.left, 1u);
    EXPECT_TRUE(log.contains("TELEMETRY: [endpoint] 1 posts had no answer within 0.5 s"));
    auto queued = world.outbox->queued();
    ASSERT_TRUE(queued.ok() && queued->size() == 1u);
    EXPECT_EQ(queued->front().attempts, 1);
    EXPECT_EQ(queued->front().lastError, "no answer within the 0.5 s before exit");
}

TEST(ResearchEndpoint, SettingsTable) {
    const std::pair<const char*, const char*> accepted[] = {
        {"https://research.example.org", "https://research.example.org/quarvel2halfD/AddToDB.php"},
        {"https://research.example.org/", "https://research.example.org/quarvel2halfD/AddToDB.php"},
        {"https://h.example:8443/study", "https://h.example:8443/study/quarvel2halfD/AddToDB.php"},
        {"https://h.example/quarvel2halfD/AddToDB.php", "https://h.example/quarvel2halfD/AddToDB.php"},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/quarvel2halfD/AddToDB.php"},
        {"http://[::1]:9", "http://[::1]:9/quarvel2halfD/AddToDB.php"},
        {"HTTPS://h.example", "https://h.example/quarvel2halfD/AddToDB.php"},
    };
    for (const auto& [setting, url] : accepted) {
        auto got = researchEndpointUrl(setting);
        ASSERT_TRUE(got.ok()) << setting << ": " << got.error();
        EXPECT_EQ(got.value(), url);
    }
    const std::pair<const char*, const char*> refused[] = {
        {"http://research.example.org", "use https"},
        {"http://localhost:8080", "use https"},
        {"http://128.0.0.1", "use https"},
        {"ftp://h.example", "must be https"},
        {"h.example", "needs a scheme"},
        {"https://user:pw@h.example", "user names"},
        {"https://h.example/?x=1", "queries"},
        {"https://h.example:0", "port"},
        {"https://h.example:99999", "port"},
        {"https://", "host"},
        {"https://h example", "spaces"},
    };
    for (const auto& [setting, why] : refused) {
        auto got = researchEndpointUrl(setting);
        ASSERT_FALSE(got.ok()) << setting;
        EXPECT_NE(got.error().find(why), std::string::npos) << setting << ": " << got.error();
    }
}

} // namespace
} // namespace qv::telemetry
