/*
 * Damages or blocks the preferences file in many ways and checks what PrefsStore::open() makes of
 * it. PrefsDamage builds a sound store, spoils it, and expects a fresh persistent store with the
 * old bytes moved aside under a new name. PrefsUnwritable lays out places that cannot be written
 * and expects a working store in memory with the file untouched. Checks that depend on file
 * permissions run in an unprivileged child process and report by string, while the parent compares
 * the files before and after.
 */
#include "platform/core/log.h"
#include "platform/prefs/prefs_store.h"
#include "platform/prefs/prefs_test_support.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <functional>
#include <optional>
#include <random>
#include <string>
#include <system_error>
#include <vector>

namespace qv {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// The strings alone hold 12,000 bytes; with the keys the text comes to more than 16,384 bytes, so
// the file passes the four pages that flipMiddlePage() asks for.
constexpr int kLevels = 300;

// A sound store holding enough values to span several pages, closed so that everything is in the
// main file.
void writeRealStore(const fs::path& file) {
    Result<PrefsStore> store = PrefsStore::open(file);
    ASSERT_TRUE(store.ok() && store->isPersistent());
    for (int i = 0; i < kLevels; ++i) {
        // Later checks rely on key level_i holding i: level_1 must be missing from a fresh store,
        // and level_7 must read 7 in an in-memory copy.
        ASSERT_TRUE(store->setInt("level_" + std::to_string(i), i).ok());
        ASSERT_TRUE(
            store->setString("riddle_" + std::to_string(i), std::string(40, static_cast<char>('a' + i % 26)))
                .ok());
    }
}

// Goes through SQLite directly, so the file carries nothing that PrefsStore would write. Callers
// remove the sound store first, or the statements would run inside it. A failing statement is only
// an EXPECT, so the handle is still closed.
void writeForeignDatabase(const fs::path& file, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// Puts the captured log into a failure message, one line per entry, with a plain note when nothing
// was logged.
std::string joined(const LogCapture& log) {
    std::string text;
    for (const LogLine& line : log.lines()) {
        text += "\n  " + line.text;
    }
    return text.empty() ? " (no log lines)" : text;
}

// Searching backwards from position 0 can only match at the very start, so the rest of the text is
// not scanned.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Everything named like a moved-aside store, leaving out its sidecar files.
std::vector<fs::path> movedAside(const fs::path& dir) {
    std::vector<fs::path> found;
    // With an error code, a directory that cannot be opened gives an empty list instead of an
    // exception.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir, ec)) {
        const std::string name = entry.path().filename().string();
        // One moved store may bring its sidecar files along under the same new name. Counting them
        // would break the check for exactly one moved store.
        const bool sidecar = name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
        if (startsWith(name, "prefs.sqlite.corrupt-") && !sidecar) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// The checks on a store opened over a damaged file; "" when it behaved, else what went wrong.
// Written without gtest macros so that it can also run in an unprivileged child process.
std::string expectFreshStoreAfterDamage(const fs::path& file) {
    const std::string subject = "PREFS: [" + file.string() + "] ";
    {
        // This scope closes the first store before the file is opened again below, and it ends the
        // first log capture.
        LogCapture log;
        Result<PrefsStore> store = PrefsStore::open(file);
        if (!store.ok()) {
            return "open failed: " + store.error();
        }
        if (!store->isPersistent()) {
            return "fell back to memory:" + joined(log);
        }
        // The count is tested first, so lines()[0] is read only when there is at least one line.
        const bool warned = log.count(LogLevel::Warning) == 1 && startsWith(log.lines()[0].text, subject) &&
                            log.contains("; moved aside to prefs.sqlite.corrupt-");
        // A second line of any level also counts as a failure.
        if (!warned || log.lines().size() != 1) {
            return "expected one moved-aside warning, got:" + joined(log);
        }
        if (store->hasKey("level_1")) {
            return "the fresh store holds a value of the damaged one";
        }
        if (!store->setInt("level_1", 99).ok()) {
            return "a write to the fresh store failed";
        }
    }
    // The first store is closed by now, so 99 can only come from the file. The new capture sees
    // just the second opening, which must be silent: the damage was dealt with once and is not
    // reported again.
    LogCapture log;
    Result<PrefsStore> again = PrefsStore::open(file);
    if (!again.ok() || !again->isPersistent() || again->getInt("level_1") != 99) {
        return "the fresh store did not keep its value";
    }
    if (!log.lines().empty()) {
        return "reopening the fresh store logged:" + joined(log);
    }
    return "";
}

// One way to spoil a store. The damage function gets the path of a closed, sound store and may
// change, replace or surround the file.
struct DamageCase {
    const char* name;
    /// Damages the sound store at `file` (or puts something else in its place).
    std::function<void(const fs::path& file)> damage;
    /// Applied after the damaged bytes were recorded: an unreadable file.
    std::optional<fs::perms> mode;
};

class PrefsDamage : public testing::TestWithParam<DamageCase> {};

// Writes a sound store, damages it, records the resulting bytes, opens it through
// expectFreshStoreAfterDamage() and finally compares the moved-aside file with the recorded bytes.
TEST_P(PrefsDamage, OpensAFreshStoreAndKeepsTheOldBytesAside) {
    const DamageCase& damageCase = GetParam();
    TempDir dir;
    const fs::path file = dir.path() / "prefs.sqlite";
    writeRealStore(file);
    // A leftover WAL could hold values that are not yet in the main file, and damage to the main
    // file alone would then miss them.
    ASSERT_FALSE(fs::exists(file.string() + "-wal")) << "the sound store was not closed cleanly";
    damageCase.damage(file);
    // A directory has no bytes to record; its marker file is compared at the end instead.
    const bool isFile = fs::is_regular_file(file);
    const std::string damaged = isFile ? test::readBytes(file) : std::string();
    const std::string damagedWal = test::readBytes(file.string() + "-wal");

    if (damageCase.mode) {
        // Permissions do not stop root, so the store is opened as an ordinary user in a child.
        fs::permissions(dir.path(), fs::perms::all);
        // The directory is opened to everyone because the child has to rename the old file and
        // create a new one there. The file's mode comes last, after its bytes were read, since
        // this process may be unable to read it afterwards.
        fs::permissions(file, *damageCase.mode);
        const test::ChildOutcome outcome =
            test::runInChild([&] { return expectFreshStoreAfterDamage(file); }, /*unprivileged=*/true);
        // A child that was skipped proves nothing either way, so the case is reported as skipped
        // and not as passed.
        if (outcome.skipped) {
            GTEST_SKIP() << outcome.message;
        }
        ASSERT_TRUE(outcome.passed) << outcome.message;
    } else {
        ASSERT_EQ(expectFreshStoreAfterDamage(file), "");
    }

    const std::vector<fs::path> moved = movedAside(dir.path());
    ASSERT_EQ(moved.size(), 1u);
    if (isFile) {
        // A moved file keeps its mode, so the unreadable one needs its owner's rights back before
        // it can be compared.
        fs::permissions(moved[0], fs::perms::owner_read | fs::perms::owner_write);
        // Comparing inside EXPECT_TRUE prints the short message on failure and not the binary
        // contents.
        EXPECT_TRUE(test::readBytes(moved[0]) == damaged)
            << "the moved-aside file differs from the damaged one";
        // The WAL has to carry the moved file's new name plus "-wal", because SQLite finds a
        // journal by the name of its database.
        EXPECT_TRUE(test::readBytes(moved[0].string() + "-wal") == damagedWal)
            << "the WAL did not move with it";
    } else {
        EXPECT_EQ(test::readBytes(moved[0] / "marker"), "kept");
    }
}

// The first half still holds the SQLite header, so the file looks like a database whose later
// pages are gone.
void truncateToHalf(const fs::path& file) {
    std::string bytes = test::readBytes(file);
    bytes.resize(bytes.size() / 2);
    test::writeBytes(file, bytes);
}

void overwriteWithGarbage(const fs::path& file) {
    // The fixed seed gives the same garbage in every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string bytes(8192, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random());
    }
    test::writeBytes(file, bytes);
}

// quick_check verifies structure, not every value, so the flip lands on the b-tree header of the
// page in the middle of the file.
void flipMiddlePage(const fs::path& file) {
    std::string bytes = test::readBytes(file);
    constexpr size_t kPage = 4096;
    ASSERT_GE(bytes.size(), 4 * kPage);
    // Integer division rounds down to a page boundary: 81,920 bytes are 20 pages, so the flip
    // starts at page index 10, byte 40,960. With at least four pages the index is 2 or more, which
    // leaves the first page and its file header intact.
    const size_t start = (bytes.size() / kPage / 2) * kPage;
    // A b-tree page header takes 8 or 12 bytes, so 16 flipped bytes cover either kind.
    for (size_t i = start; i < start + 16; ++i) {
        bytes[i] = static_cast<char>(~bytes[i]);
    }
    test::writeBytes(file, bytes);
}

// The file has to go first, since a directory cannot be created where a file of that name exists.
// The marker later shows that the directory was moved with its contents.
void replaceWithDirectory(const fs::path& file) {
    fs::remove(file);
    fs::create_directory(file);
    test::writeBytes(file / "marker", "kept");
}

// Every case must lead to the same outcome, a fresh store and one moved-aside entry, whether the
// file is broken, empty, not a file at all or a valid database of another program.
const DamageCase kDamageCases[] = {
    {"EmptyFile", [](const fs::path& f) { test::writeBytes(f, ""); }, std::nullopt},
    {"TruncatedToHalf", truncateToHalf, std::nullopt},
    {"GarbageBytes", overwriteWithGarbage, std::nullopt},
    {"FlippedBytesInTheMiddle", flipMiddlePage, std::nullopt},
    // A WAL left beside a fresh store would be replayed into it: it has to move with the store.
    {"GarbageWithItsJournalFiles",
     [](const fs::path& f) {
         overwriteWithGarbage(f);
         // The exact text does not matter to SQLite here; the test looks for the same bytes beside
         // the moved file.
         test::writeBytes(f.string() + "-wal", "stale journal");
         test::writeBytes(f.string() + "-shm", std::string(32768, '\0'));
     },
     std::nullopt},
    {"DirectoryInPlaceOfTheFile", replaceWithDirectory, std::nullopt},
    {"AnotherProgramsDatabase",
     [](const fs::path& f) {
         // Without this, SQLite would open the sound store and add the foreign table to it.
         fs::remove(f);
         writeForeignDatabase(f,
                              "PRAGMA application_id = 42; CREATE TABLE scores (name TEXT, points INTEGER);"
                              "INSERT INTO scores VALUES ('x', 1);");
     },
     std::nullopt},
    {"TableOfAnotherShape",
     [](const fs::path& f) {
         fs::remove(f);
         writeForeignDatabase(
             f, "CREATE TABLE prefs (name TEXT, data BLOB); INSERT INTO prefs VALUES ('a', x'00');");
     },
     std::nullopt},
    {"UnreadableFile", [](const fs::path&) {}, fs::perms::none},
};

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PrefsDamage, testing::ValuesIn(kDamageCases),
                         [](const testing::TestParamInfo<DamageCase>& info) { return info.param.name; });

// One place where the store cannot be written. arrange runs in the parent, before the child opens
// the file, and may create files the child has no right to change.
struct UnwritableCase {
    const char* name;
    /// Lays out the case under `root` and returns the store file to open.
    std::function<fs::path(const fs::path& root)> arrange;
    /// The file held values that the in-memory store should start with.
    bool holdsValues;
};

class PrefsUnwritable : public testing::TestWithParam<UnwritableCase> {};

// Where no file can be written the game still runs: a warning, a working store in memory (with the
// file's values when it could be read) and the file left exactly as it was.
TEST_P(PrefsUnwritable, FallsBackToMemoryAndLeavesTheFileAlone) {
    const UnwritableCase& unwritable = GetParam();
    TempDir dir;
    // The child runs as another user, so it needs read and search rights to reach the file, but it
    // gets no right to create anything in this directory.
    fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
    const fs::path file = unwritable.arrange(dir.path());
    std::error_code ec;
    // Recorded before the child runs, for the comparison at the end. It stays empty where there is
    // no regular file.
    const std::string before = fs::is_regular_file(file, ec) ? test::readBytes(file) : std::string();

    // The child returns an empty string when all went well, otherwise the reason, which the parent
    // prints.
    const test::ChildOutcome outcome = test::runInChild(
        [&]() -> std::string {
            LogCapture log;
            Result<PrefsStore> store = PrefsStore::open(file);
            if (!store.ok()) {
                return "open failed: " + store.error();
            }
            // An in-memory store must say so in both ways: not persistent, and without a file
            // path.
            if (store->isPersistent() || !store->filePath().empty()) {
                return "the store claims to persist";
            }
            const bool warned = log.lines().size() == 1 && log.count(LogLevel::Warning) == 1 &&
                                startsWith(log.lines()[0].text, "PREFS: [" + file.string() + "] ") &&
                                log.contains("using an in-memory store") &&
                                log.contains("nothing will persist this run");
            if (!warned) {
                return "expected one in-memory warning, got:" + joined(log);
            }
            // Only a file that could be read has values to bring along; level_7 was written as 7
            // by writeRealStore().
            if (unwritable.holdsValues &&
                (!log.contains("holding the file's values") || store->getInt("level_7") != 7)) {
                return "the file's values are missing:" + joined(log);
            }
            // Overwriting 7 with 70 and adding a new key shows that the store takes writes, while
            // the file comparison below shows that they did not reach the disk.
            if (!store->setInt("level_7", 70).ok() || store->getInt("level_7") != 70 ||
                !store->setString("name", "kino").ok() || store->getString("name") != "kino") {
                return "the in-memory store does not work";
            }
            return "";
        },
        /*unprivileged=*/true);
    if (outcome.skipped) {
        GTEST_SKIP() << outcome.message;
    }
    ASSERT_TRUE(outcome.passed) << outcome.message;
    EXPECT_TRUE(!fs::is_regular_file(file, ec) || test::readBytes(file) == before) << "the file was changed";
    // Nothing may be moved aside here, since a file that merely cannot be written is not damaged.
    // A parent path that cannot be listed gives an empty list and passes as well.
    EXPECT_TRUE(movedAside(file.parent_path()).empty());
}

fs::path readOnlyDirectory(const fs::path& root, bool withStore) {
    const fs::path dir = root / "readonly";
    fs::create_directory(dir);
    if (withStore) {
        writeRealStore(dir / "prefs.sqlite");
    }
    // Write permission is taken away only after the store was written and closed. Everyone keeps
    // the right to read and enter the directory, so an existing store can still be loaded.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    return dir / "prefs.sqlite";
}

const UnwritableCase kUnwritableCases[] = {
    {"ReadOnlyDirectory", [](const fs::path& root) { return readOnlyDirectory(root, false); }, false},
    {"ReadOnlyDirectoryWithStore", [](const fs::path& root) { return readOnlyDirectory(root, true); }, true},
    {"ReadOnlyFile",
     [](const fs::path& root) {
         const fs::path dir = root / "open";
         fs::create_directory(dir);
         // The directory is writable for everyone, so the file's own mode is the one thing that
         // stops the child from writing to the store.
         fs::permissions(dir, fs::perms::all);
         writeRealStore(dir / "prefs.sqlite");
         fs::permissions(dir / "prefs.sqlite",
                         fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         return dir / "prefs.sqlite";
     },
     true},
    {"DirectoryPathRunsThroughAFile",
     [](const fs::path& root) {
         // A plain file stands where a directory is needed, so the missing levels below it cannot
         // be created by any user.
         test::writeBytes(root / "not-a-dir", "x");
         return root / "not-a-dir" / "quarvel" / "prefs.sqlite";
     },
     false},
};

INSTANTIATE_TEST_SUITE_P(Cases, PrefsUnwritable, testing::ValuesIn(kUnwritableCases),
                         [](const testing::TestParamInfo<UnwritableCase>& info) { return info.param.name; });

} // namespace
} // namespace qv
