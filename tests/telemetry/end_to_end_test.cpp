// Thirty scripted rounds through the real recorder, uploaders, outbox, HTTP client and collector
// program, with the collector's faults on (every 3rd post cut after storing, every 5th answered
// 500) and the game killed mid-run and started again: at the end the collector holds exactly one
// row per round, each equal to the round it came from.
//
// The rounds are played by a script that calls the recorder as the round-play code does. When the
// bot of the round-play chapter exists, the same harness serves its test: a child runs
// `quarvel --headless --bot ... --data-dir D --research-endpoint <collector>` instead of
// `playRounds`, the rounds it reports (its log) replace the acknowledgements, and the check at the
// end stays as it is.

#include "telemetry_test_support.h"

#include "platform/core/log.h"
#include "platform/prefs/prefs_service.h"
#include "telemetry/random_id.h"
#include "telemetry/round_record_schema.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <map>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qv::telemetry {
namespace {

namespace fs = std::filesystem;
using test::CollectorProcess;
using test::TelemetryWorld;
using test::TempDir;

constexpr int kRounds = 30;
constexpr int kEndToEndPlayer = 52001;
// The round's number rides in `high_score` (1000 + round): a field every round end writes.
constexpr int kRoundTag = 1000;
constexpr std::size_t kHighScoreField = 32;

/// Round `i` of the script: 1 to 4 keys, a few touches and key reports, docked or timed out.
/// Returns the record as it was handed to the uploader.
Dataquarvel playRound(TelemetryWorld& world, int i) {
    CollectData& recorder = *world.recorder;
    const int keyCount = 1 + i % 4;
    RoundStart start;
    for (int k = 0; k < keyCount; ++k) {
        start.keys.push_back(
            {i * 10 + k, static_cast<float>(k) - 1.5f, static_cast<float>((i + k) % 4 * 90)});
    }
    start.dock = RoundDock{i * 10};
    start.moverExists = i % 5 == 0;
    start.gravityExists = i % 7 == 0;
    world.countdown->mainTimer = 30.0f;
    world.countdown->timer = 30.0f;
    recorder.StartRound(start);
    world.frames(2);
    for (int t = 0; t < i % 3 + 1; ++t) {
        world.countdown->timer -= 1.25f;
        const FingerTouch finger{0, {static_cast<float>(100 * t + i), 300.0f}, {1080.0f, 1920.0f}};
        recorder.HandleOnFingerDown(finger);
        for (int f = 0; f < 3 + (i + t) % 7; ++f) {
            recorder.handle_onFingerSet(finger);
        }
        recorder.OnFingerUp(finger);
        recorder.UpdateNumberOfTimeSelectedKey(i * 10, 1);
        world.frames(3);
    }
    recorder.UpdateNumberOfTimeRotatedKey(i * 10 + keyCount - 1, 1 + i % 2);
    SessionReadings session;
    session.TotalRoundsCompleted = i;
    session.ScorePlayerTotal = 2 * i;
    session.Educational = i % 2 == 0;
    session.Attempts = 1 + i % 3;
    session.HighScore = kRoundTag + i;
    const bool docked = i % 3 != 0;
    if (docked) {
        world.countdown->timer -= 0.5f;
        recorder.EndRoundDocked(session);
        world.manager->waitAndSend();
    } else {
        world.countdown->timer = -0.0125f;
        recorder.EndRoundTimedOut(session);
        world.sender->SendToDataBase();
    }
    const Dataquarvel sent = Dataquarvel::Shared();
    world.frames(4);
    return sent;
}

int roundOf(const std::vector<std::string>& texts) {
    return std::stoi(texts.at(kHighScoreField)) - kRoundTag;
}

/// Plays rounds `first`..kRounds against `endpoint` with the outbox in `dataDir`, writing each
/// round's number to `ackFd` once it is queued; then drains. Rounds before `first` are replayed
/// with uploads off, so the recorder carries what a continuous run would have carried.
[[noreturn]] void runGame(const fs::path& dataDir, const std::string& endpoint, int first, int ackFd,
                          uint64_t seed) {
    LogCapture quiet;
    UploaderSettings settings;
    settings.endpoint = endpoint;
    settings.firstRetryDelaySeconds = 0.5;
    settings.maxRetryDelaySeconds = 4.0;
    settings.jitterSeed = seed;
    settings.http.connectTimeoutSeconds = 2.0;
    settings.http.totalTimeoutSeconds = 3.0;
    // Twenty times faster than the wall: the three seconds after a dock pass within a few rounds.
    const auto start = std::chrono::steady_clock::now();
    settings.clock = [start] {
        return test::kWorldEpoch +
               20.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    auto world = std::make_unique<TelemetryWorld>(settings, dataDir / kOutboxFileName);
    Prefs::setInt(kRandomIdKey, kEndToEndPlayer);
    world->recorder->onStart();
    world->sender->DATABASE_is_ON = false;
    for (int i = 1; i < first; ++i) {
        (void)playRound(*world, i);
    }
    world->sender->DATABASE_is_ON = true;
    for (int i = first; i <= kRounds; ++i) {
        (void)playRound(*world, i);
        if (::write(ackFd, &i, sizeof i) != sizeof i) {
            ::_exit(5);
        }
        // Frames at about the pace of a game between rounds, so that posts are on the wire when
        // the kill comes.
        for (int f = 0; f < 15; ++f) {
            world->frames(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    const DrainReport report = world->uploader->drain(20.0);
    world.reset();
    ::_exit(report.left == 0 ? 0 : 6);
}

/// Round numbers held in the outbox of `dataDir`.
std::set<int> queuedRounds(const fs::path& dataDir) {
    std::set<int> rounds;
    LogCapture quiet;
    auto store = OutboxStore::openInDataDir(dataDir);
    if (!store) {
        return rounds;
    }
    auto queued = store->queued();
    if (!queued) {
        return rounds;
    }
    for (const OutboxRecord& r : queued.value()) {
        auto fields = decodeRoundPayload(r.payload);
        if (fields && fields->size() == kRoundFieldCount) {
            rounds.insert(std::stoi((*fields)[kHighScoreField].second) - kRoundTag);
        }
    }
    return rounds;
}

TEST(EndToEnd, EveryRoundReachesTheCollectorExactlyOnceThroughFaultsAndKills) {
    TempDir dir;
    const fs::path dataDir = dir.path() / "player";
    const fs::path collectorDb = dir.path() / "collector.sqlite";
    std::string error;
    // One player's 30 rounds come faster than any pupil plays them: the per-player limit is off.
    auto collector = CollectorProcess::start(
        collectorDb,
        {"--test-drop-every", "3", "--test-fail-every", "5", "--rounds-per-minute-per-player", "0"}, error);
    ASSERT_TRUE(collector) << error;

    // What each round sends, from one uninterrupted run of the script without an endpoint.
    std::map<int, std::vector<std::string>> expected;
    {
        LogCapture quiet;
        TelemetryWorld reference;
        Prefs::setInt(kRandomIdKey, kEndToEndPlayer);
        reference.recorder->onStart();
        for (int i = 1; i <= kRounds; ++i) {
            expected[i] = test::wireTexts(playRound(reference, i));
        }
    }

    std::mt19937 random(2024);
    std::set<int> acked;
    int next = 1;
    for (int run = 0; next <= kRounds; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_LT(run, 10) << "the game never got through its rounds";
        const bool killThisRun = run < 3;
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            runGame(dataDir, collector->baseUrl(), next, fds[1], 100 + static_cast<uint64_t>(run));
        }
        ::close(fds[1]);
        int round = 0;
        const int killAfter = killThisRun ? 2 + static_cast<int>(random() % 6) : kRounds + 1;
        for (int got = 0; got < killAfter && ::read(fds[0], &round, sizeof round) == sizeof round; ++got) {
            acked.insert(round);
        }
        int status = 0;
        if (killThisRun) {
            // Kill mid-round, mid-post or mid-commit.
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
            ::kill(pid, SIGKILL);
        }
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        while (::read(fds[0], &round, sizeof round) == sizeof round) {
            acked.insert(round);
        }
        ::close(fds[0]);
        if (!killThisRun || !WIFSIGNALED(status)) {
            ASSERT_TRUE(WIFEXITED(status)) << "the game died by signal " << WTERMSIG(status);
            ASSERT_EQ(WEXITSTATUS(status), 0) << "the game's drain left records behind";
        }

        // Committed rounds: acknowledged, still queued, or already at the collector. They must be
        // the rounds from 1 on without a gap, and include every acknowledged one.
        std::set<int> committed = acked;
        for (int r : queuedRounds(dataDir)) {
            committed.insert(r);
        }
        auto rows = test::collectorRows(collectorDb, error);
        ASSERT_FALSE(rows.empty()) << error;
        for (std::size_t i = 1; i < rows.size(); ++i) {
            committed.insert(roundOf(rows[i]));
        }
        for (int r : acked) {
            ASSERT_TRUE(committed.count(r)) << "acknowledged round " << r << " was lost";
        }
        next = committed.empty() ? 1 : *committed.rbegin() + 1;
        ASSERT_EQ(static_cast<int>(committed.size()), next - 1) << "a gap among the committed rounds";
    }

    auto rows = test::collectorRows(collectorDb, error);
    ASSERT_FALSE(rows.empty()) << error;
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kRounds) + 1);
    std::set<int> seen;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const int round = roundOf(rows[i]);
        EXPECT_TRUE(seen.insert(round).second) << "round " << round << " stored twice";
        EXPECT_EQ(rows[i], expected[round]) << "round " << round << " arrived changed";
    }
    const auto keys = test::collectorKeys(collectorDb);
    EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), static_cast<std::size_t>(kRounds));
    EXPECT_TRUE(queuedRounds(dataDir).empty());
}

// The same path over TLS, as a phone reaches the research server: the collector serves https with
// the loopback certificate and the uploader trusts that certificate only; every round arrives once
// and unchanged.
TEST(EndToEnd, RoundsReachACollectorServingHttps) {
    TempDir dir;
    const fs::path collectorDb = dir.path() / "collector.sqlite";
    const std::string certs = QUARVEL_COLLECTOR_TEST_CERTS;
    std::string error;
    auto collector =
        CollectorProcess::start(collectorDb,
                                {"--cert", certs + "/loopback_cert.pem", "--key", certs + "/loopback_key.pem",
                                 "--rounds-per-minute-per-player", "0"},
                                error);
    ASSERT_TRUE(collector) << error;

    LogCapture quiet;
    UploaderSettings settings;
    settings.endpoint = "https://127.0.0.1:" + std::to_string(collector->port());
    settings.http.caBundlePath = certs + "/loopback_cert.pem";
    settings.http.connectTimeoutSeconds = 5.0;
    settings.http.totalTimeoutSeconds = 10.0;
    const auto start = std::chrono::steady_clock::now();
    settings.clock = [start] {
        return test::kWorldEpoch +
               20.0 * std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    std::map<int, std::vector<std::string>> sent;
    {
        TelemetryWorld world(settings);
        Prefs::setInt(kRandomIdKey, kEndToEndPlayer);
        world.recorder->onStart();
        for (int i = 1; i <= 3; ++i) {
            sent[i] = test::wireTexts(playRound(world, i));
        }
        const DrainReport report = world.uploader->drain(20.0);
        EXPECT_EQ(report.left, 0u);
        EXPECT_EQ(report.rejected, 0u);
    }

    auto rows = test::collectorRows(collectorDb, error);
    ASSERT_FALSE(rows.empty()) << error;
    ASSERT_EQ(rows.size(), sent.size() + 1);
    std::set<int> seen;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        const int round = roundOf(rows[i]);
        EXPECT_TRUE(seen.insert(round).second) << "round " << round << " stored twice";
        EXPECT_EQ(rows[i], sent[round]) << "round " << round << " arrived changed";
    }
}

} // namespace
} // namespace qv::telemetry
