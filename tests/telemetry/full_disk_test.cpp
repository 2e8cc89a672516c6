// A disk that fills during a run: the round that cannot be committed is held in memory, the warning
// carries SQLite's own cause, the round is sent from memory and saved once there is room again.
//
// The disk is filled with a file size limit on this process (RLIMIT_FSIZE): every write past the
// outbox's current size fails the way a write to a full disk does, with no mount needed.

#include "telemetry_test_support.h"

#include "platform/core/log.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <set>
#include <sys/resource.h>
#include <thread>

namespace qv::telemetry {
namespace {

namespace fs = std::filesystem;
using test::CollectorProcess;
using test::TelemetryWorld;
using test::TempDir;

/// Lets no file of this process grow past the size of the largest of `files` while it lives.
class DiskFull {
public:
    explicit DiskFull(const std::vector<fs::path>& files) {
        std::uintmax_t largest = 0;
        for (const fs::path& file : files) {
            std::error_code ec;
            const auto size = fs::file_size(file, ec);
            largest = ec ? largest : std::max(largest, size);
        }
        m_previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_previous);
        rlimit limit = m_previous;
        limit.rlim_cur = static_cast<rlim_t>(largest);
        m_active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~DiskFull() { release(); }
    DiskFull(const DiskFull&) = delete;
    DiskFull& operator=(const DiskFull&) = delete;
    [[nodiscard]] bool active() const { return m_active; }
    void release() {
        if (m_active) {
            setrlimit(RLIMIT_FSIZE, &m_previous);
            std::signal(SIGXFSZ, m_previousHandler);
            m_active = false;
        }
    }

private:
    rlimit m_previous{};
    void (*m_previousHandler)(int) = SIG_DFL;
    bool m_active = false;
};

Dataquarvel roundRecord(int round) {
    Dataquarvel r;
    r.random_id = 42424;
    r.current_round = round;
    r.docked = 1;
    return r;
}

std::vector<fs::path> outboxFiles(const fs::path& file) {
    return {file, fs::path(file.string() + "-wal"), fs::path(file.string() + "-shm")};
}

bool runUntilWithFullDisk(TelemetryWorld& world, const std::function<bool()>& done, double seconds) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        world.frames(1);
        if (done()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

TEST(FullDisk, ARoundThatCannotBeSavedIsKeptSentAndSavedLater) {
    TempDir dir;
    const fs::path collectorDb = dir.path() / "collector.sqlite";
    std::string error;
    // Started before the limit, which a child would inherit.
    auto collector = CollectorProcess::start(collectorDb, {}, error);
    ASSERT_TRUE(collector) << error;

    const fs::path outboxFile = dir.path() / "telemetry_outbox.sqlite";
    UploaderSettings settings;
    settings.http.connectTimeoutSeconds = 1.0;
    settings.http.totalTimeoutSeconds = 2.0;
    TelemetryWorld world(settings, outboxFile);
    ASSERT_TRUE(world.outbox->isPersistent());
    ASSERT_TRUE(world.uploader->queueRound(toForm(roundRecord(1)), 0.0).ok());

    LogCapture log;
    {
        DiskFull full(outboxFiles(outboxFile));
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(world.uploader->queueRound(toForm(roundRecord(2)), 0.0).ok());
        full.release();
    }
    // The cause is SQLite's, not the text of the ROLLBACK that followed it.
    EXPECT_TRUE(log.contains("a round could not be saved (OUTBOX: ["));
    EXPECT_TRUE(log.contains("disk I/O error") || log.contains("disk is full")) << log.lines().back().text;
    EXPECT_FALSE(log.contains("not an error"));
    EXPECT_FALSE(log.contains("cannot rollback"));
    OutboxStatus status = world.uploader->status();
    EXPECT_EQ(status.queued, 1u);
    EXPECT_EQ(status.unsaved, 1u);
    EXPECT_FALSE(status.saveError.empty());

    // Room again: the next try saves it under its key.
    world.advanceClock(6.0);
    world.frames(1);
    status = world.uploader->status();
    EXPECT_EQ(status.queued, 2u);
    EXPECT_EQ(status.unsaved, 0u);
    EXPECT_TRUE(status.saveError.empty());

    // Full again, and the endpoint reachable: the round goes out from memory while the disk stays
    // full; delivered rounds that cannot be removed go again under their keys.
    {
        DiskFull full(outboxFiles(outboxFile));
        ASSERT_TRUE(full.active());
        EXPECT_FALSE(world.uploader->queueRound(toForm(roundRecord(3)), 0.0).ok());
        ASSERT_TRUE(world.uploader->setEndpoint(collector->baseUrl()).ok());
        EXPECT_TRUE(runUntilWithFullDisk(
            world,
            [&] { return world.uploader->status().unsaved == 0 && world.uploader->inFlightCount() == 0; },
            10.0));
    }
    EXPECT_TRUE(runUntilWithFullDisk(
        world, [&] { return world.outbox->queuedCount().ok() && world.outbox->queuedCount().value() == 0; },
        20.0));
    std::vector<std::vector<std::string>> rows = test::collectorRows(collectorDb, error);
    ASSERT_EQ(rows.size(), 4u) << error;
    std::set<std::string> rounds;
    for (std::size_t i = 1; i < rows.size(); ++i) {
        rounds.insert(rows[i][14]);
    }
    EXPECT_EQ(rounds, (std::set<std::string>{"1", "2", "3"}));
}

} // namespace
} // namespace qv::telemetry
