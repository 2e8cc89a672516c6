// The outbox on SQLite: order and bookkeeping, the bound, files that must be moved aside, and
// records surviving the process being killed at random moments.

#include "telemetry_test_support.h"

#include "platform/core/log.h"
#include "platform/outbox/outbox_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <csignal>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace qv {
namespace {

namespace fs = std::filesystem;
using telemetry::test::TempDir;

std::vector<int64_t> idsOf(const std::vector<OutboxRecord>& records) {
    std::vector<int64_t> ids;
    for (const OutboxRecord& r : records) {
        ids.push_back(r.id);
    }
    return ids;
}

TEST(OutboxStore, DueRecordsComeOldestDueFirstAndSkipThoseOnTheirWay) {
    auto store = OutboxStore::openInMemory();
    ASSERT_TRUE(store.ok());
    const int64_t a = store->enqueue("a", "A", 100.0, 100.0).value();
    const int64_t b = store->enqueue("b", "B", 101.0, 104.0).value(); // a delayed send
    const int64_t c = store->enqueue("c", "C", 102.0, 102.0).value();

    EXPECT_EQ(idsOf(store->due(103.0, 10).value()), (std::vector<int64_t>{a, c}));
    const int64_t skip[] = {a};
    EXPECT_EQ(idsOf(store->due(200.0, 10, skip).value()), (std::vector<int64_t>{c, b}));
    EXPECT_EQ(idsOf(store->due(200.0, 1).value()), (std::vector<int64_t>{a}));
    EXPECT_EQ(store->nextDueTime(skip).value(), 102.0);

    ASSERT_TRUE(store->reschedule(a, 1, 150.0, "HTTP 503").ok());
    auto queued = store->queued().value();
    ASSERT_EQ(queued.size(), 3u);
    EXPECT_EQ(queued[0].attempts, 1);
    EXPECT_EQ(queued[0].notBefore, 150.0);
    EXPECT_EQ(queued[0].lastError, "HTTP 503");
    EXPECT_EQ(queued[0].payload, "A");
    EXPECT_EQ(queued[0].key, "a");
    EXPECT_EQ(queued[0].createdAt, 100.0);

    const int64_t delivered[] = {c, 999};
    ASSERT_TRUE(store->remove(delivered).ok());
    ASSERT_TRUE(store->reject(b, 400, "field 19: expected \"question_on\"", 160.0).ok());
    EXPECT_EQ(store->queuedCount().value(), 1u);
    auto rejected = store->rejected().value();
    ASSERT_EQ(rejected.size(), 1u);
    EXPECT_EQ(rejected[0].id, b);
    EXPECT_EQ(rejected[0].key, "b");
    EXPECT_EQ(rejected[0].payload, "B");
    EXPECT_EQ(rejected[0].status, 400);
    EXPECT_EQ(rejected[0].answer, "field 19: expected \"question_on\"");
    EXPECT_EQ(rejected[0].rejectedAt, 160.0);

    ASSERT_TRUE(store->makeAllDue(120.0).ok());
    EXPECT_EQ(store->due(120.0, 10).value().size(), 1u);
    ASSERT_TRUE(store->clear().ok());
    EXPECT_EQ(store->queuedCount().value(), 0u);
    EXPECT_EQ(store->rejectedCount().value(), 0u);
}

TEST(OutboxStore, RefusesBadKeysAndRecordsBeyondItsBound) {
    LogCapture log;
    auto store = OutboxStore::openInMemory(3);
    ASSERT_TRUE(store.ok());
    EXPECT_FALSE(store->enqueue("", "x", 0, 0).ok());
    ASSERT_TRUE(store->enqueue("k1", "x", 0, 0).ok());
    EXPECT_FALSE(store->enqueue("k1", "y", 0, 0).ok()) << "a key queued twice";
    ASSERT_TRUE(store->enqueue("k2", "x", 0, 0).ok());
    ASSERT_TRUE(store->enqueue("k3", "x", 0, 0).ok());
    log.clear();
    auto full = store->enqueue("k4", "x", 0, 0);
    EXPECT_FALSE(full.ok());
    EXPECT_TRUE(log.contains("full: 3 records wait to be sent"))
        << (log.lines().empty() ? "" : log.lines()[0].text);
    EXPECT_EQ(log.count(LogLevel::Warning), 1);
    // Room again once one has left.
    const int64_t first[] = {store->queued(1).value()[0].id};
    ASSERT_TRUE(store->remove(first).ok());
    EXPECT_TRUE(store->enqueue("k4", "x", 0, 0).ok());
}

TEST(OutboxStore, RecordsOutliveTheStoreThatQueuedThem) {
    TempDir dir;
    {
        auto store = OutboxStore::openInDataDir(dir.path() / "nested");
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE(store->isPersistent());
        ASSERT_TRUE(store->enqueue("k", "payload", 1.0, 4.0).ok());
        const int64_t id = store->queued().value()[0].id;
        ASSERT_TRUE(store->reschedule(id, 2, 9.0, "reset").ok());
    }
    auto store = OutboxStore::openInDataDir(dir.path() / "nested");
    ASSERT_TRUE(store.ok());
    auto queued = store->queued().value();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_EQ(queued[0].attempts, 2) << "the back-off must carry across runs";
    EXPECT_EQ(queued[0].notBefore, 9.0);
    EXPECT_EQ(store->filePath(), dir.path() / "nested" / kOutboxFileName);
}

// Every start opens the outbox: one that is already current must not be written to (a synced
// header write each start), and one stamped by an older schema still gets the tables it lacks.
TEST(OutboxStore, OpeningWritesOnlyWhenTheSchemaIsBehind) {
    struct Case {
        const char* name;
        const char* tamper; // run on the closed file before it is opened again
        bool writesAtOpen;
    };
    const Case cases[] = {
        {"current", "", false},
        {"older stamp, a table missing", "DROP TABLE open_rounds; PRAGMA user_version = 0;", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir.path() / kOutboxFileName;
        const fs::path wal = file.string() + "-wal";
        {
            auto store = OutboxStore::open(file);
            ASSERT_TRUE(store.ok());
            ASSERT_TRUE(store->enqueue("k", "payload", 1.0, 1.0).ok());
        }
        if (*c.tamper != '\0') {
            sqlite3* db = nullptr;
            ASSERT_EQ(sqlite3_open(file.string().c_str(), &db), SQLITE_OK);
            EXPECT_EQ(sqlite3_exec(db, c.tamper, nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(db);
        }
        ASSERT_FALSE(fs::exists(wal) && fs::file_size(wal) > 0) << "the last close checkpoints the WAL";
        LogCapture log;
        auto store = OutboxStore::open(file);
        ASSERT_TRUE(store.ok());
        EXPECT_TRUE(store->isPersistent());
        EXPECT_EQ(fs::exists(wal) && fs::file_size(wal) > 0, c.writesAtOpen);
        EXPECT_EQ(store->queuedCount().value(), 1u);
        EXPECT_TRUE(store->openRound("r", 2.0).ok());
        EXPECT_EQ(store->openRoundCount().value(), 1u);
        EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
    }
}

// The game and `quarvel telemetry status` may have the outbox open at once, each store with its own
// checkpoint thread, and both may write (the status side withdraws records when sharing is switched
// off). A store handed on by moving leaves a husk that is destroyed first. Neither checkpoint thread
// may get in the other's way, and the last store to close leaves no WAL behind.
// Rounds in play: a note from start to end; the notes a run leaves behind (it died mid-round)
// become interrupted rounds when the game next starts, counted across runs and kept by a clear.
TEST(OutboxStore, RoundsLeftInPlayByARunAreCountedAsInterruptedAtTheNextStart) {
    TempDir dir;
    {
        auto store = OutboxStore::openInDataDir(dir.path());
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE(store->openRound("r1", 10.0).ok());
        ASSERT_TRUE(store->closeRound("r1").ok()); // docked or timed out: its record is queued
        ASSERT_TRUE(store->openRound("r2", 20.0).ok());
        ASSERT_TRUE(store->closeRound("never opened").ok());
        EXPECT_EQ(store->openRoundCount().value(), 1u);
        EXPECT_EQ(store->interruptedCount().value(), 0u);
        // The process dies here, with r2 in play.
    }
    auto store = OutboxStore::openInDataDir(dir.path());
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(store->settleInterruptedRounds(30.0).value(), 1u);
    EXPECT_EQ(store->settleInterruptedRounds(31.0).value(), 0u);
    EXPECT_EQ(store->openRoundCount().value(), 0u);
    ASSERT_TRUE(store->openRound("r3", 40.0).ok());
    ASSERT_TRUE(store->clear().ok()); // sharing switched off: queued records go, the counts stay
    EXPECT_EQ(store->settleInterruptedRounds(50.0).value(), 1u);
    EXPECT_EQ(store->interruptedCount().value(), 2u);
    EXPECT_EQ(store->queuedCount().value(), 0u);
}

TEST(OutboxStore, TwoStoresOnOneFileShareItAndTheLastToCloseRemovesTheWal) {
    TempDir dir;
    const fs::path file = dir.path() / kOutboxFileName;
    const fs::path wal = file.string() + "-wal";
    LogCapture log;
    std::optional<OutboxStore> game;
    std::optional<OutboxStore> status;
    for (std::optional<OutboxStore>* store : {&game, &status}) {
        auto opened = OutboxStore::open(file);
        ASSERT_TRUE(opened.ok());
        ASSERT_TRUE(opened->isPersistent());
        store->emplace(std::move(opened.value())); // `opened` is left a moved-from husk
    }
    // About four pages a record: the WAL crosses the checkpoint threshold more than once.
    constexpr int kRecords = 800;
    for (int i = 0; i < kRecords; ++i) {
        OutboxStore& writer = i % 4 == 3 ? *status : *game;
        ASSERT_TRUE(writer.enqueue("key-" + std::to_string(i), std::to_string(i), 0.0, 0.0).ok()) << i;
    }
    const int64_t first[] = {game->queued(1).value()[0].id};
    ASSERT_TRUE(status->remove(first).ok());
    EXPECT_EQ(game->queuedCount().value(), static_cast<std::size_t>(kRecords - 1));

    game.reset();
    EXPECT_TRUE(fs::exists(wal)) << "the WAL must stay while another store has the file open";
    EXPECT_EQ(status->queuedCount().value(), static_cast<std::size_t>(kRecords - 1));
    status.reset();
    EXPECT_FALSE(fs::exists(wal)) << "a checkpoint connection left open keeps the WAL from being removed";
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;

    auto reopened = OutboxStore::open(file);
    ASSERT_TRUE(reopened.ok());
    const auto queued = reopened->queued().value();
    ASSERT_EQ(queued.size(), static_cast<std::size_t>(kRecords - 1));
    EXPECT_EQ(queued.front().payload, "1");
    EXPECT_EQ(queued.back().payload, std::to_string(kRecords - 1));
    EXPECT_EQ(reopened->integrityCheck().value(), "ok");
}

// Files that are not a sound outbox are kept for inspection and an empty outbox begins; a file
// that cannot be used at all leaves the run with an outbox in memory. Each case logs one warning.
TEST(OutboxStore, UnusableFilesAreMovedAsideOrLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const fs::path&)> make;
        bool movedAside;
        bool persistent;
    };
    const Case cases[] = {
        {"garbage", [](const fs::path& f) { std::ofstream(f) << std::string(8192, 'x'); }, true, true},
        {"a stranger's database",
         [](const fs::path& f) {
             std::string command =
                 "sqlite3 '" + f.string() + "' 'CREATE TABLE t (x); INSERT INTO t VALUES (1);'";
             ASSERT_EQ(std::system(command.c_str()), 0);
         },
         true, true},
        {"a directory in its place", [](const fs::path& f) { fs::create_directories(f); }, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const fs::path file = dir.path() / kOutboxFileName;
        c.make(file);
        LogCapture log;
        auto store = OutboxStore::open(file);
        ASSERT_TRUE(store.ok());
        EXPECT_EQ(store->isPersistent(), c.persistent);
        EXPECT_EQ(log.count(LogLevel::Warning), 1);
        EXPECT_TRUE(store->enqueue("k", "p", 0, 0).ok());
        int asides = 0;
        for (const auto& entry : fs::directory_iterator(dir.path())) {
            asides += entry.path().filename().string().find(".corrupt-") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(asides, c.movedAside ? 1 : 0);
    }
}

// Another connection holds the write lock. An outbox that is already current needs no write to
// open, so it opens on its file. A new one must write its schema and cannot: the run keeps its
// records in memory, and the warning carries SQLite's own cause, not the text of the ROLLBACK that
// followed the failure ("cannot rollback - no transaction is active").
TEST(OutboxStore, AFailureIsReportedWithSqlitesOwnCause) {
    for (const bool current : {true, false}) {
        SCOPED_TRACE(current ? "current outbox" : "new outbox");
        TempDir dir;
        const fs::path file = dir.path() / kOutboxFileName;
        if (current) {
            ASSERT_TRUE(OutboxStore::open(file).ok());
        }
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open(file.string().c_str(), &other), SQLITE_OK);
        // A new file is made a WAL database with nothing in it, as an outbox's first open finds it.
        const char* lock =
            current ? "BEGIN EXCLUSIVE"
                    : "PRAGMA journal_mode = WAL; CREATE TABLE t (x); DROP TABLE t; BEGIN EXCLUSIVE";
        ASSERT_EQ(sqlite3_exec(other, lock, nullptr, nullptr, nullptr), SQLITE_OK);
        LogCapture log;
        auto store = OutboxStore::open(file);
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        ASSERT_TRUE(store.ok());
        EXPECT_EQ(store->isPersistent(), current);
        EXPECT_EQ(log.contains("database is locked"), !current)
            << (log.lines().empty() ? "" : log.lines().front().text);
        EXPECT_FALSE(log.contains("cannot rollback"));
        EXPECT_FALSE(log.contains("not an error"));
    }
}

// A child queues numbered records and writes each number to a pipe once `enqueue` has returned;
// it is killed at a random moment, 50 times. Every number that reached the pipe must be queued
// after the kill, the numbers must be the child's in order without gaps, and the file must pass
// SQLite's integrity check.
TEST(OutboxDurability, AcknowledgedRecordsSurviveSigkill) {
    TempDir dir;
    std::mt19937 random(8);
    uint64_t acknowledged = 0; // records known queued: numbers 0 .. acknowledged - 1
    uint64_t next = 0;         // first number the next child queues
    for (int kill = 0; kill < 50; ++kill) {
        SCOPED_TRACE("kill " + std::to_string(kill));
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            LogCapture quiet;
            auto store = OutboxStore::openInDataDir(dir.path());
            if (!store.ok() || !store->isPersistent()) {
                ::_exit(3);
            }
            for (uint64_t n = next;; ++n) {
                const std::string text = std::to_string(n);
                if (!store->enqueue("key-" + text, text, 0.0, 0.0).ok()) {
                    ::_exit(4);
                }
                if (::write(fds[1], &n, sizeof n) != sizeof n) {
                    ::_exit(5);
                }
            }
        }
        ::close(fds[1]);
        uint64_t n = 0;
        std::optional<uint64_t> lastAck;
        if (random() % 5 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 4000)); // often while opening
        } else {
            const uint32_t wanted = 1 + random() % 40;
            for (uint32_t i = 0; i < wanted && ::read(fds[0], &n, sizeof n) == sizeof n; ++i) {
                lastAck = n;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(random() % 300));
        }
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself with " << WEXITSTATUS(status);
        // Acknowledgements still in the pipe were written before the kill: they count too.
        while (::read(fds[0], &n, sizeof n) == sizeof n) {
            lastAck = n;
        }
        ::close(fds[0]);
        if (lastAck) {
            acknowledged = *lastAck + 1;
        }

        LogCapture log;
        auto store = OutboxStore::openInDataDir(dir.path());
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE(store->isPersistent());
        EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;
        auto queued = store->queued().value();
        // Everything acknowledged, plus possibly one committed whose acknowledgement was cut off.
        ASSERT_GE(queued.size(), acknowledged);
        ASSERT_LE(queued.size(), acknowledged + 1);
        for (std::size_t i = 0; i < queued.size(); ++i) {
            ASSERT_EQ(queued[i].payload, std::to_string(i)) << "a gap or a reordering at " << i;
            ASSERT_EQ(queued[i].key, "key-" + std::to_string(i));
        }
        ASSERT_EQ(store->integrityCheck().value(), "ok");
        acknowledged = queued.size();
        next = queued.size();
    }
    EXPECT_GT(acknowledged, 50u);
}

} // namespace
} // namespace qv
