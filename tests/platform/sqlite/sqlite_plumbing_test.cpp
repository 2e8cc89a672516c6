// The SQLite plumbing the stores share: binding text, and WAL checkpoints taken off the writing
// connection onto a thread of their own, on real files.
//
// The checkpoint tests pace their commits: after each one they wait until the checkpointer is idle,
// so the WAL's size says exactly what the checkpoints did, however slow the disk.

#include "platform/core/log.h"
#include "platform/prefs/prefs_test_support.h"
#include "platform/sqlite/sqlite_db.h"
#include "platform/sqlite/sqlite_files.h"
#include "platform/sqlite/wal_checkpointer.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace qv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using sqlite::DbPtr;
using sqlite::StatementUse;
using sqlite::WalCheckpointer;
using test::TempDir;

// Small enough that a few commits cross it, far below SQLite's own 1,000.
constexpr int kThresholdPages = 16;
constexpr std::uintmax_t kFrameBytes = 4096 + 24; // a 4 KiB page and its frame header

// A database in WAL mode and the connection that writes to it, as the stores keep theirs.
struct WalDatabase {
    fs::path file;
    DbPtr writer;

    explicit WalDatabase(const fs::path& path) : file(path) {
        EXPECT_EQ(sqlite::openConnection(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, writer),
                  SQLITE_OK);
        EXPECT_EQ(sqlite::exec(writer.get(), "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;"
                                             "CREATE TABLE rows (n INTEGER, padding BLOB)"),
                  SQLITE_OK);
    }

    // One commit of about three pages: a row that fills a leaf, its parent and the file header.
    void commitRow(int n) const {
        const std::string sql = "INSERT INTO rows VALUES (" + std::to_string(n) + ", zeroblob(3000))";
        ASSERT_EQ(sqlite::exec(writer.get(), sql.c_str()), SQLITE_OK) << sqlite3_errmsg(writer.get());
    }

    [[nodiscard]] std::uintmax_t walBytes() const {
        std::error_code ec;
        const std::uintmax_t size = fs::file_size(sqlite::withSuffix(file, "-wal"), ec);
        return ec ? 0 : size;
    }

    [[nodiscard]] int autocheckpointPages() const {
        int pages = -1;
        sqlite::querySingle(writer.get(), "PRAGMA wal_autocheckpoint",
                            [&](sqlite3_stmt* s) { pages = sqlite3_column_int(s, 0); });
        return pages;
    }
};

int rowsIn(const fs::path& file) {
    DbPtr db;
    int rows = -1;
    if (sqlite::openConnection(file.string(), SQLITE_OPEN_READONLY, db) == SQLITE_OK) {
        sqlite::querySingle(db.get(), "SELECT count(*) FROM rows",
                            [&](sqlite3_stmt* s) { rows = sqlite3_column_int(s, 0); });
    }
    return rows;
}

TEST(SqliteStatement, TextIsBoundAsTextWithEveryByte) {
    DbPtr db;
    ASSERT_EQ(sqlite::openConnection(":memory:", SQLITE_OPEN_READWRITE, db), SQLITE_OK);
    sqlite::StmtPtr stmt;
    ASSERT_EQ(sqlite::preparePersistent(db.get(), "SELECT typeof(?1), length(CAST(?1 AS BLOB))", stmt),
              SQLITE_OK);
    const struct {
        const char* name;
        std::string_view text;
        std::string type;
        int bytes;
    } cases[] = {
        {"an empty view without storage is '' rather than NULL", std::string_view(), "text", 0},
        {"an embedded NUL is kept", std::string_view("a\0b", 3), "text", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatementUse use(stmt.get());
        ASSERT_EQ(use.bindText(1, c.text), SQLITE_OK);
        ASSERT_EQ(use.step(), SQLITE_ROW);
        EXPECT_EQ(sqlite::columnText(use.get(), 0), c.type);
        EXPECT_EQ(sqlite3_column_int(use.get(), 1), c.bytes);
    }
}

// Text is bound without a copy, so a temporary string, gone before the step, must not compile.
template <class Text>
concept BindsText = requires(const StatementUse& use, Text&& text) {
    use.bindText(1, std::forward<Text>(text));
};
static_assert(!BindsText<std::string>);
static_assert(BindsText<const std::string&>);
static_assert(BindsText<std::string_view>);
static_assert(BindsText<const char*>);

TEST(WalCheckpointer, CommitsPastTheThresholdAreCheckpointedByItsThreadAndTheWalStaysSmall) {
    TempDir dir;
    WalDatabase db(dir.path() / "store.sqlite");
    LogCapture log;
    auto checkpointer = WalCheckpointer::start(db.writer.get(), db.file, "TEST: [store]", kThresholdPages);
    ASSERT_TRUE(checkpointer.ok()) << checkpointer.error();
    EXPECT_EQ(db.autocheckpointPages(), 0) << "the writer would still checkpoint inside its commits";

    constexpr int kCommits = 200; // about 600 pages
    std::uintmax_t largestWal = 0;
    for (int n = 0; n < kCommits; ++n) {
        db.commitRow(n);
        ASSERT_TRUE((*checkpointer)->waitUntilIdle(10s));
        largestWal = std::max(largestWal, db.walBytes());
    }
    // Each checkpoint copies the whole WAL, so the next commit starts it again from the front.
    EXPECT_LE(largestWal, 32 + 2 * kThresholdPages * kFrameBytes);
    EXPECT_GE((*checkpointer)->checkpointsRun(),
              static_cast<std::size_t>(kCommits * 3 / kThresholdPages / 2));
    EXPECT_TRUE(log.lines().empty()) << log.lines()[0].text;

    checkpointer->reset();
    EXPECT_EQ(db.autocheckpointPages(), sqlite::kDefaultCheckpointPages)
        << "a writer that outlives its checkpointer must checkpoint on its own again";
    db.writer.reset();
    EXPECT_FALSE(sqlite::existsOrDangles(sqlite::withSuffix(db.file, "-wal")))
        << "the last connection to close removes the WAL; a checkpoint connection left open prevents it";
    EXPECT_EQ(rowsIn(db.file), kCommits);
}

// A reader on an old snapshot (another process showing the outbox's status, say) keeps the pages it
// may need in the WAL; checkpoints copy what they may and the writer never waits. Once the reader is
// done, the next checkpoint copies the rest and the WAL is reused from the front instead of growing.
TEST(WalCheckpointer, AReaderOnAnOldSnapshotOnlyPostponesTheCheckpoint) {
    TempDir dir;
    WalDatabase db(dir.path() / "store.sqlite");
    auto checkpointer = WalCheckpointer::start(db.writer.get(), db.file, "TEST: [store]", kThresholdPages);
    ASSERT_TRUE(checkpointer.ok()) << checkpointer.error();

    DbPtr reader;
    ASSERT_EQ(sqlite::openConnection(db.file.string(), SQLITE_OPEN_READONLY, reader), SQLITE_OK);
    int seen = -1;
    ASSERT_EQ(sqlite::exec(reader.get(), "BEGIN"), SQLITE_OK);
    sqlite::querySingle(reader.get(), "SELECT count(*) FROM rows",
                        [&](sqlite3_stmt* s) { seen = sqlite3_column_int(s, 0); });
    ASSERT_EQ(seen, 0);
    for (int n = 0; n < 100; ++n) {
        db.commitRow(n);
        ASSERT_TRUE((*checkpointer)->waitUntilIdle(10s));
    }
    EXPECT_GT(db.walBytes(), 100 * kFrameBytes) << "the reader's snapshot must stay readable";
    sqlite::querySingle(reader.get(), "SELECT count(*) FROM rows",
                        [&](sqlite3_stmt* s) { seen = sqlite3_column_int(s, 0); });
    EXPECT_EQ(seen, 0);
    ASSERT_EQ(sqlite::exec(reader.get(), "COMMIT"), SQLITE_OK);

    db.commitRow(100);
    ASSERT_TRUE((*checkpointer)->waitUntilIdle(10s));
    const std::uintmax_t walAfterRelease = db.walBytes();
    for (int n = 101; n < 300; ++n) {
        db.commitRow(n);
        ASSERT_TRUE((*checkpointer)->waitUntilIdle(10s));
    }
    EXPECT_LE(db.walBytes(), walAfterRelease + (kThresholdPages + 4) * kFrameBytes)
        << "the WAL kept growing after the reader let go";
    EXPECT_EQ(rowsIn(db.file), 300);
}

// Commits back to back leave every background checkpoint a few pages behind, so the writer never
// finds the WAL wholly copied and never restarts it; a commit that finds it four thresholds long
// checkpoints itself. Committing with a disk sync, as the outbox does, the writer goes at about the
// checkpoint thread's pace, so the WAL ends far shorter than its pages committed.
TEST(WalCheckpointer, ABurstOfCommitsWithoutPausesStillHasItsWalBounded) {
    TempDir dir;
    WalDatabase db(dir.path() / "store.sqlite");
    ASSERT_EQ(sqlite::exec(db.writer.get(), "PRAGMA synchronous = FULL"), SQLITE_OK);
    auto checkpointer = WalCheckpointer::start(db.writer.get(), db.file, "TEST: [store]", kThresholdPages);
    ASSERT_TRUE(checkpointer.ok()) << checkpointer.error();
    constexpr int kCommits = 600; // about 1,800 pages
    for (int n = 0; n < kCommits; ++n) {
        db.commitRow(n);
    }
    EXPECT_LT(db.walBytes(), kCommits * kFrameBytes) << "the WAL grew with every commit";
    checkpointer->reset();
    db.writer.reset();
    EXPECT_EQ(rowsIn(db.file), kCommits);
}

TEST(WalCheckpointer, WithoutASecondConnectionTheWriterKeepsCheckpointingItself) {
    TempDir dir;
    WalDatabase db(dir.path() / "store.sqlite");
    auto checkpointer =
        WalCheckpointer::start(db.writer.get(), dir.path() / "elsewhere.sqlite", "TEST: [store]");
    ASSERT_FALSE(checkpointer.ok());
    EXPECT_NE(checkpointer.error().find("checkpoint connection"), std::string::npos) << checkpointer.error();
    EXPECT_EQ(db.autocheckpointPages(), sqlite::kDefaultCheckpointPages);
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere.sqlite")) << "a missing file must not be created";
}

} // namespace
} // namespace qv
