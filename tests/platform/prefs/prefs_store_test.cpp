/*
 * Drives the preferences store through its public calls and checks that values return bit for bit
 * after a reopen, that each write is committed when its call returns, and that a refused or failed
 * write leaves old values alone. The durability tests work on a file in a temporary directory and
 * either reopen the store or look at the file through a second SQLite connection. The lookup rules
 * are checked on an in-memory store. The full-disk case runs in a forked child, because the file
 * size limit it sets stays with the process that sets it.
 */
#include "platform/core/log.h"
#include "platform/prefs/prefs_store.h"
#include "platform/prefs/prefs_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Moves the store out of the Result, so the caller owns it and the caller's scope decides how long
// it lives; the reopen tests rely on that.
PrefsStore openOrDie(const fs::path& file) {
    Result<PrefsStore> store = PrefsStore::open(file);
    EXPECT_TRUE(store.ok()) << (store.ok() ? "" : store.error());
    return std::move(store.value());
}

// What another connection to the same file sees, so a value counts only once it is committed.
std::optional<std::string> committedValue(const fs::path& file, const std::string& key, int kind) {
    sqlite3* db = nullptr;
    std::optional<std::string> value;
    // Opened read-only and without the create flag, so a missing file gives an open error and an
    // empty optional instead of a new database.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        // The cast lets one query serve every kind: an int 1200 comes back as "1200" and a float
        // 1.5 as "1.5". The tests pass kind 1 for ints, 2 for floats and 3 for strings.
        sqlite3_prepare_v2(db, "SELECT CAST(value AS TEXT) FROM prefs WHERE key = ?1 AND kind = ?2", -1,
                           &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(stmt, 2, kind);
        // Without a matching row the optional stays empty, which is how the delete checks
        // recognise a committed removal.
        if (sqlite3_step(stmt) == SQLITE_ROW) {
            value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        }
        // The statement has to go first: sqlite3_close refuses to close a connection that still
        // has unfinalized statements.
        sqlite3_finalize(stmt);
    }
    // Outside the branch because SQLite normally hands out a handle even when opening fails, and
    // that handle must be closed too.
    sqlite3_close(db);
    return value;
}

std::string journalMode(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string mode;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr);
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return mode;
}

TEST(PrefsStore, ValuesSurviveReopenExactly) {
    TempDir dir;
    // TempDir creates only its own directory, so opening the store must create "nested" as well.
    const fs::path file = dir.path() / "nested" / "prefs.sqlite";
    const std::vector<std::pair<std::string, int>> ints = {{"zero", 0},
                                                           {"min", std::numeric_limits<int>::min()},
                                                           {"max", std::numeric_limits<int>::max()},
                                                           {"", -7}};
    // Values that a detour through rounded decimal text could change: a fraction with no exact
    // binary form, the smallest denormal, negative zero, an infinity and the largest finite float.
    const std::vector<std::pair<std::string, float>> floats = {
        {"tenth", 0.1f},
        {"tiny", std::numeric_limits<float>::denorm_min()},
        {"negZero", -0.0f},
        {"inf", -std::numeric_limits<float>::infinity()},
        {"big", std::numeric_limits<float>::max()}};
    // The explicit length 3 keeps the byte after the NUL, and the last key would break any SQL
    // statement built by pasting the key into its text.
    const std::vector<std::pair<std::string, std::string>> strings = {
        {"empty", ""},
        {"nul", std::string("a\0b", 3)},
        {"utf8", "Wirkstoff \xc3\xa4\xe2\x9c\x93"},
        {"key with 'quotes'; DROP TABLE prefs;", "x"}};
    {
        // The block ends this store's life before the second open, so the values below are read by
        // a new store and not from the first one's memory.
        PrefsStore store = openOrDie(file);
        EXPECT_TRUE(store.isPersistent());
        EXPECT_EQ(store.filePath(), file);
        for (const auto& [key, value] : ints) {
            EXPECT_TRUE(store.setInt(key, value).ok());
        }
        for (const auto& [key, value] : floats) {
            EXPECT_TRUE(store.setFloat(key, value).ok());
        }
        for (const auto& [key, value] : strings) {
            EXPECT_TRUE(store.setString(key, value).ok());
        }
        // Overwrites replace, they do not add.
        EXPECT_TRUE(store.setInt("zero", 1).ok());
        // Ends on 0 again, so the loop after the reopen can expect the value from the table; a
        // leftover 1 would show there.
        EXPECT_TRUE(store.setInt("zero", 0).ok());
    }
    PrefsStore store = openOrDie(file);
    for (const auto& [key, value] : ints) {
        EXPECT_EQ(store.getInt(key), value) << key;
    }
    for (const auto& [key, value] : floats) {
        const float read = store.getFloat(key);
        // Compares bits because == is too lenient here: -0.0f equals 0.0f, although their bit
        // patterns are 0x80000000 and 0.
        EXPECT_EQ(std::bit_cast<uint32_t>(read), std::bit_cast<uint32_t>(value)) << key << " read " << read;
    }
    for (const auto& [key, value] : strings) {
        EXPECT_EQ(store.getString(key), value) << key;
    }
}

TEST(PrefsStore, EveryWriteIsCommittedBeforeItReturns) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.sqlite";
    PrefsStore store = openOrDie(file);
    // In WAL mode a reader on another connection can work while the store keeps its own connection
    // open, as the checks below do.
    EXPECT_EQ(journalMode(file), "wal");
    // A second connection sees each write while the store is still open, so none waits in an open
    // transaction or a cache.
    ASSERT_TRUE(store.setInt("high_score", 1200).ok());
    EXPECT_EQ(committedValue(file, "high_score", 1), "1200");
    ASSERT_TRUE(store.setFloat("speed", 1.5f).ok());
    // 1.5 is exact in binary, so its text form has no rounding digits and can be compared as a
    // string.
    EXPECT_EQ(committedValue(file, "speed", 2), "1.5");
    ASSERT_TRUE(store.setString("name", "kino").ok());
    EXPECT_EQ(committedValue(file, "name", 3), "kino");
    ASSERT_TRUE(store.deleteKey("speed").ok());
    EXPECT_EQ(committedValue(file, "speed", 2), std::nullopt);
    ASSERT_TRUE(store.deleteAll().ok());
    EXPECT_EQ(committedValue(file, "high_score", 1), std::nullopt);
}

TEST(PrefsStore, KindsAreSeparateEntriesUnderOneKey) {
    Result<PrefsStore> opened = PrefsStore::openInMemory();
    ASSERT_TRUE(opened.ok());
    PrefsStore& store = *opened;
    EXPECT_FALSE(store.isPersistent());
    EXPECT_TRUE(store.filePath().empty());

    ASSERT_TRUE(store.setInt("x", 5).ok());
    // hasKey is true as soon as any one kind holds the key; the three calls after it ask for a
    // single kind.
    EXPECT_TRUE(store.hasKey("x"));
    EXPECT_TRUE(store.hasInt("x"));
    EXPECT_FALSE(store.hasFloat("x"));
    EXPECT_FALSE(store.hasString("x"));
    // An int is not readable as a float, nor the other way round.
    EXPECT_EQ(store.getFloat("x"), 0.0f);
    // The key exists, but only as an int, so the float lookup counts as a miss and returns the
    // caller's default.
    EXPECT_EQ(store.getFloat("x", 9.5f), 9.5f);

    ASSERT_TRUE(store.setFloat("x", 2.5f).ok());
    ASSERT_TRUE(store.setString("x", "five").ok());
    EXPECT_EQ(store.getInt("x"), 5);
    EXPECT_EQ(store.getFloat("x"), 2.5f);
    EXPECT_EQ(store.getString("x"), "five");

    // Overwriting the float must replace the float entry alone; the int 5 under the same key
    // stays.
    ASSERT_TRUE(store.setFloat("x", 3.0f).ok());
    EXPECT_EQ(store.getInt("x"), 5);

    ASSERT_TRUE(store.setFloat("onlyFloat", 1.0f).ok());
    EXPECT_TRUE(store.hasKey("onlyFloat"));
    EXPECT_EQ(store.getInt("onlyFloat", -1), -1);

    // Deleting a key removes it in every kind.
    ASSERT_TRUE(store.deleteKey("x").ok());
    EXPECT_FALSE(store.hasKey("x"));
    EXPECT_EQ(store.getFloat("x"), 0.0f);
    EXPECT_EQ(store.getString("x"), "");
    EXPECT_TRUE(store.hasKey("onlyFloat"));
    // Deleting a key that has no entry counts as success, so callers need not ask hasKey first.
    EXPECT_TRUE(store.deleteKey("never-written").ok());
}

TEST(PrefsStore, MissingKeysReadZeroOrTheGivenDefault) {
    Result<PrefsStore> opened = PrefsStore::openInMemory();
    ASSERT_TRUE(opened.ok());
    const PrefsStore& store = *opened;
    EXPECT_EQ(store.getInt("difficulty"), 0);
    EXPECT_EQ(store.getFloat("speed"), 0.0f);
    EXPECT_EQ(store.getString("name"), "");
    EXPECT_EQ(store.getInt("difficulty", 3), 3);
    EXPECT_EQ(store.getFloat("speed", 1.25f), 1.25f);
    EXPECT_EQ(store.getString("name", "guest"), "guest");
    // Asking with a default must not store that default: the key is still absent after the reads
    // above.
    EXPECT_FALSE(store.hasKey("difficulty"));
}

TEST(PrefsStore, NotANumberIsRefusedAndTheOldValueKept) {
    Result<PrefsStore> opened = PrefsStore::openInMemory();
    ASSERT_TRUE(opened.ok());
    ASSERT_TRUE(opened->setFloat("master_volume", 0.8f).ok());
    // Capturing starts before the refused write, so that its warning is caught.
    LogCapture log;
    const Status status = opened->setFloat("master_volume", std::numeric_limits<float>::quiet_NaN());
    EXPECT_FALSE(status.ok());
    EXPECT_TRUE(
        log.has(LogLevel::Warning,
                "PREFS: [master_volume] write refused (not a number); the stored value is unchanged"));
    // Exact comparison is fine here: both sides are the same float, with no arithmetic in between.
    EXPECT_EQ(opened->getFloat("master_volume"), 0.8f);
}

TEST(PrefsStore, DeleteAllLastsAcrossReopen) {
    TempDir dir;
    {
        Result<PrefsStore> store = PrefsStore::openInDataDir(dir.path());
        ASSERT_TRUE(store.ok());
        ASSERT_TRUE(store->setInt("quarks", 40).ok());
        ASSERT_TRUE(store->setString("drug", "aspirin").ok());
        ASSERT_TRUE(store->deleteAll().ok());
        // Written after deleteAll in the same session: the store must still accept writes, and the
        // deletion must not take later ones with it.
        ASSERT_TRUE(store->setInt("after", 1).ok());
    }
    Result<PrefsStore> store = PrefsStore::openInDataDir(dir.path());
    ASSERT_TRUE(store.ok());
    EXPECT_EQ(store->filePath(), dir.path() / "prefs.sqlite");
    EXPECT_FALSE(store->hasKey("quarks"));
    EXPECT_FALSE(store->hasKey("drug"));
    EXPECT_EQ(store->getInt("after"), 1);
}

// A full disk, played by a file size limit on the process: the write fails with a warning and a
// Status, the old values stay, and the store keeps working once there is room again.
TEST(PrefsStore, FailedWriteIsReportedAndLosesNothing) {
    TempDir dir;
    const fs::path file = dir.path() / "prefs.sqlite";
    // The store is opened inside the child, since an SQLite connection must not be carried across
    // a fork. The lowered limit ends with the child, and the parent can reopen the file without
    // it.
    const test::ChildOutcome outcome = test::runInChild([&]() -> std::string {
        Result<PrefsStore> store = PrefsStore::open(file);
        if (!store.ok() || !store->isPersistent() || !store->setInt("before", 1).ok()) {
            return "could not set up the store";
        }
        std::error_code ec;
        // The limit applies to each file by itself, so it is measured from the largest of the
        // database and its two WAL side files.
        uintmax_t largest = 0;
        for (const char* suffix : {"", "-wal", "-shm"}) {
            largest = std::max(largest, fs::file_size(file.string() + suffix, ec));
        }
        // By default SIGXFSZ kills the process; when it is ignored, the write past the limit
        // returns an error that the store can report.
        std::signal(SIGXFSZ, SIG_IGN);
        // Leaves 64 KiB of room to grow: too little for the 4 MiB string below, but enough for the
        // small write that follows it.
        const rlimit limit{static_cast<rlim_t>(largest + 64 * 1024),
                           static_cast<rlim_t>(largest + 64 * 1024)};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
            return "setrlimit failed";
        }
        LogCapture log;
        const Status big = store->setString("big", std::string(4 << 20, 'x'));
        if (big.ok()) {
            return "a write past the size limit reported success";
        }
        if (big.error().find("big") == std::string::npos || !log.contains("PREFS: [big] write failed (")) {
            return "the failure was not reported: " + big.error();
        }
        // Reads through the same open store, so a value kept in memory after its commit had failed
        // would be noticed here.
        if (store->hasKey("big") || store->getInt("before") != 1) {
            return "the failed write changed the store";
        }
        if (!store->setInt("after", 2).ok()) {
            return "a small write failed after the big one";
        }
        return "";
    });
    ASSERT_TRUE(outcome.passed) << outcome.message;
    // The child has ended by now, so this shows what reached the file and not what the child's
    // store believed.
    PrefsStore store = openOrDie(file);
    EXPECT_EQ(store.getInt("before"), 1);
    EXPECT_EQ(store.getInt("after"), 2);
    EXPECT_FALSE(store.hasKey("big"));
    EXPECT_EQ(test::integrityCheck(file), "ok");
}

} // namespace
} // namespace qv
