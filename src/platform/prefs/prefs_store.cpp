#include "platform/prefs/prefs_store.h"

#include "platform/core/check.h"
#include "platform/core/log.h"
#include "platform/prefs/data_dir.h"
#include "platform/sqlite/sqlite_db.h"
#include "platform/sqlite/sqlite_files.h"
#include "platform/sqlite/wal_checkpointer.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <variant>

namespace qv {
namespace {

namespace fs = std::filesystem;
using sqlite::columnText;
using sqlite::DbPtr;
using sqlite::errorText;
using sqlite::oneLine;
using sqlite::querySingle;
using sqlite::StatementUse;
using sqlite::StmtPtr;
using sqlite::withSuffix;

// Written into the file header ("QvPr") so that a stranger's database is never taken for ours.
constexpr int kApplicationId = 0x51765072;
constexpr int kSchemaVersion = 1;
constexpr int kBusyTimeoutMs = 2000;

enum class Kind : int { Int = 1, Float = 2, String = 3 };

// Why a file could not be used, which decides what happens to it: a damaged or unreadable file is
// moved aside so a fresh store can take its place; anything else (read-only, locked by another copy
// of the game, out of memory) leaves the file alone and the run goes on in memory.
enum class Failure { Damaged, Unreadable, ReadOnly, Busy, Other };

struct OpenFailure {
    Failure kind;
    std::string reason;
};

bool isWritable(const fs::path& path) { return ::access(path.c_str(), W_OK) == 0; }

fs::path directoryOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Tells an access problem apart from a damaged file after SQLite could not open or read it.
Failure accessFailure(const fs::path& file) {
    std::error_code ec;
    if (!fs::exists(file, ec)) {
        return Failure::ReadOnly;
    }
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return Failure::Unreadable;
    }
    ::close(fd);
    if (!isWritable(file) || !isWritable(directoryOf(file))) {
        return Failure::ReadOnly;
    }
    return Failure::Other;
}

Failure classify(int rc, const fs::path& file) {
    switch (rc & 0xff) {
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
    case SQLITE_FORMAT:
    // Our own statements only fail to compile when the file holds tables of another shape.
    case SQLITE_ERROR:
        return Failure::Damaged;
    case SQLITE_READONLY:
        return Failure::ReadOnly;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Failure::Busy;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
    case SQLITE_IOERR:
        return accessFailure(file);
    default:
        return Failure::Other;
    }
}

OpenFailure failureOf(sqlite3* db, int rc, const fs::path& file, std::string_view step) {
    return OpenFailure{classify(rc, file), std::string(step) + ": " + errorText(db, rc)};
}

std::string schemaSql() {
    return "BEGIN IMMEDIATE;"
           "CREATE TABLE IF NOT EXISTS prefs ("
           " key TEXT NOT NULL,"
           " kind INTEGER NOT NULL CHECK (kind IN (1, 2, 3)),"
           " value NOT NULL,"
           " PRIMARY KEY (key, kind)"
           ") WITHOUT ROWID;"
           "PRAGMA application_id = " +
           std::to_string(kApplicationId) + ";PRAGMA user_version = " + std::to_string(kSchemaVersion) +
           ";COMMIT;";
}

// Damage that is plain before SQLite looks at the file.
std::optional<std::string> visibleDamage(const fs::path& file) {
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    if (!fs::exists(status)) {
        const fs::path wal = withSuffix(file, "-wal");
        if (fs::exists(wal, ec) || fs::exists(withSuffix(file, "-shm"), ec)) {
            return "journal files without their store";
        }
        return std::nullopt;
    }
    if (!fs::is_regular_file(status)) {
        return "not a regular file";
    }
    // SQLite would take an empty file for a new database. Ours is never empty once created (the WAL
    // switch writes the header at once), so an empty one lost its contents; the WAL may still hold
    // committed pages, and then SQLite is left to recover them.
    const fs::path wal = withSuffix(file, "-wal");
    if (fs::file_size(file, ec) == 0 && !ec && (!fs::exists(wal, ec) || fs::file_size(wal, ec) == 0)) {
        return "the file is empty";
    }
    return std::nullopt;
}

std::string uriEscape(const std::string& path) {
    std::string out;
    for (unsigned char c : path) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace

struct PrefsStore::Impl {
    // Declared first so that it is closed after the statements are finalized and the checkpointer
    // has closed its own connection (the last connection to close checkpoints and removes the WAL).
    DbPtr db;
    StmtPtr get;
    StmtPtr set;
    StmtPtr hasAny;
    StmtPtr remove;
    StmtPtr removeAll;
    std::unique_ptr<sqlite::WalCheckpointer> checkpointer; // only for a file in WAL mode
    fs::path file;
    // A store whose file went bad mid-run would otherwise log on every frame's reads.
    mutable bool readFailureLogged = false;

    using Attempt = std::variant<std::unique_ptr<Impl>, OpenFailure>;

    static Attempt openVerified(const fs::path& file);
    static std::unique_ptr<Impl> openMemory(const fs::path* seedFile, bool& seeded);

    int prepare(StmtPtr& stmt, const char* sql) { return sqlite::preparePersistent(db.get(), sql, stmt); }

    int prepareAll() {
        int rc = prepare(get, "SELECT value FROM prefs WHERE key = ?1 AND kind = ?2");
        if (rc == SQLITE_OK) {
            rc = prepare(set, "INSERT OR REPLACE INTO prefs (key, kind, value) VALUES (?1, ?2, ?3)");
        }
        if (rc == SQLITE_OK) {
            rc = prepare(hasAny, "SELECT 1 FROM prefs WHERE key = ?1 LIMIT 1");
        }
        if (rc == SQLITE_OK) {
            rc = prepare(remove, "DELETE FROM prefs WHERE key = ?1");
        }
        if (rc == SQLITE_OK) {
            rc = prepare(removeAll, "DELETE FROM prefs");
        }
        return rc;
    }

    void readSucceeded() const { readFailureLogged = false; }

    void readFailed(std::string_view key, int rc) const {
        if (!readFailureLogged) {
            logWarning("PREFS: [" + std::string(key) + "] read failed (" + errorText(db.get(), rc) +
                       "); using the default");
            readFailureLogged = true;
        }
    }

    // Positions the lookup statement on the value of `kind` under `key` and hands it to `take`.
    template <class Take> bool lookup(std::string_view key, Kind kind, Take&& take) const {
        StatementUse use(get.get());
        int rc = use.bindText(1, key);
        if (rc == SQLITE_OK) {
            rc = use.bindInt(2, static_cast<int>(kind));
        }
        if (rc == SQLITE_OK) {
            rc = use.step();
        }
        if (rc == SQLITE_ROW) {
            take(use.get());
            readSucceeded();
            return true;
        }
        if (rc == SQLITE_DONE) {
            readSucceeded();
            return false;
        }
        readFailed(key, rc);
        return false;
    }

    Status writeFailed(std::string_view key, int rc) const {
        const std::string why = errorText(db.get(), rc);
        logWarning("PREFS: [" + std::string(key) + "] write failed (" + why +
                   "); the stored value is unchanged");
        return makeError("cannot write preference \"" + std::string(key) + "\": " + why);
    }

    // Runs one write statement in autocommit mode: its own transaction, committed when step returns.
    template <class Bind> Status write(sqlite3_stmt* stmt, std::string_view key, Bind&& bind) {
        StatementUse use(stmt);
        int rc = bind(use);
        if (rc == SQLITE_OK) {
            rc = use.step();
        }
        if (rc != SQLITE_DONE) {
            return writeFailed(key, rc);
        }
        return Ok{};
    }

    template <class BindValue> Status store(std::string_view key, Kind kind, BindValue&& bindValue) {
        return write(set.get(), key, [&](const StatementUse& use) {
            int rc = use.bindText(1, key);
            if (rc == SQLITE_OK) {
                rc = use.bindInt(2, static_cast<int>(kind));
            }
            if (rc == SQLITE_OK) {
                rc = bindValue(use);
            }
            return rc;
        });
    }
};

// Opens `file` and proves it is a sound store of ours before anything is written to it.
PrefsStore::Impl::Attempt PrefsStore::Impl::openVerified(const fs::path& file) {
    auto impl = std::make_unique<PrefsStore::Impl>();
    impl->file = file;
    int rc = sqlite::openConnection(
        file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, impl->db);
    sqlite3* db = impl->db.get();
    if (rc != SQLITE_OK) {
        return failureOf(db, rc, file, "open");
    }
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Until the file is known good, closing must not checkpoint a leftover WAL into it: a damaged
    // store is moved aside byte for byte.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);

    std::string check;
    rc = querySingle(db, "PRAGMA quick_check", [&](sqlite3_stmt* s) { check = columnText(s, 0); });
    if (rc != SQLITE_OK) {
        return failureOf(db, rc, file, "check");
    }
    if (check != "ok") {
        return OpenFailure{Failure::Damaged, "quick_check: " + oneLine(check)};
    }
    if (sqlite3_db_readonly(db, "main") == 1) {
        return OpenFailure{Failure::ReadOnly, "the file is read-only"};
    }
    int applicationId = 0;
    rc = querySingle(db, "PRAGMA application_id",
                     [&](sqlite3_stmt* s) { applicationId = sqlite3_column_int(s, 0); });
    if (rc != SQLITE_OK) {
        return failureOf(db, rc, file, "check");
    }
    if (applicationId != 0 && applicationId != kApplicationId) {
        return OpenFailure{Failure::Damaged,
                           "not a preference store (application id " + std::to_string(applicationId) + ")"};
    }
    if (applicationId == 0) {
        // Unmarked means new, and a new file holds nothing; anything else belongs to someone else.
        int objects = 0;
        rc = querySingle(db, "SELECT count(*) FROM sqlite_schema",
                         [&](sqlite3_stmt* s) { objects = sqlite3_column_int(s, 0); });
        if (rc != SQLITE_OK) {
            return failureOf(db, rc, file, "check");
        }
        if (objects != 0) {
            return OpenFailure{Failure::Damaged, "not a preference store (unmarked database with " +
                                                     std::to_string(objects) + " schema objects)"};
        }
    }
    std::string journalMode;
    rc = querySingle(db, "PRAGMA journal_mode = WAL",
                     [&](sqlite3_stmt* s) { journalMode = columnText(s, 0); });
    if (rc != SQLITE_OK) {
        return failureOf(db, rc, file, "journal");
    }
    rc = sqlite::exec(db, "PRAGMA synchronous = NORMAL");
    if (rc == SQLITE_OK && applicationId == 0) {
        rc = sqlite::exec(db, schemaSql().c_str());
    }
    if (rc != SQLITE_OK) {
        return failureOf(db, rc, file, "schema");
    }
    rc = impl->prepareAll();
    if (rc != SQLITE_OK) {
        return failureOf(db, rc, file, "prepare");
    }
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    if (journalMode != "wal") {
        // Some file systems cannot share the WAL index; a rollback journal still commits every write.
        logWarning("PREFS: [" + file.string() + "] WAL journal unavailable (mode " + journalMode +
                   "); writes still commit before returning");
        return impl;
    }
    // A write that grew the WAL past SQLite's threshold would otherwise copy it into the file and
    // sync twice before returning: tens of milliseconds in the frame that saved a setting.
    auto checkpointer = sqlite::WalCheckpointer::start(db, file, "PREFS: [" + file.string() + "]");
    if (checkpointer) {
        impl->checkpointer = std::move(checkpointer.value());
    } else {
        logWarning("PREFS: [" + file.string() + "] " + checkpointer.error() +
                   "; SQLite checkpoints the WAL inside writes instead");
    }
    return impl;
}

namespace {

// Copies the pages of a store that cannot be written into the in-memory database `dest`.
bool copyStoreInto(sqlite3* dest, const fs::path& file) {
    // A read-only directory may keep SQLite from creating the WAL index; immutable mode reads the
    // file without one.
    for (const char* options : {"?mode=ro", "?mode=ro&immutable=1"}) {
        const std::string uri = "file:" + uriEscape(fs::absolute(file).string()) + options;
        DbPtr source;
        if (sqlite::openConnection(uri, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX,
                                   source) != SQLITE_OK) {
            continue;
        }
        sqlite3_backup* backup = sqlite3_backup_init(dest, "main", source.get(), "main");
        if (backup == nullptr) {
            continue;
        }
        const int step = sqlite3_backup_step(backup, -1);
        sqlite3_backup_finish(backup);
        if (step == SQLITE_DONE) {
            return true;
        }
    }
    return false;
}

} // namespace

// An in-memory store, filled from `seedFile` when it is given and can be read as a sound store.
std::unique_ptr<PrefsStore::Impl> PrefsStore::Impl::openMemory(const fs::path* seedFile, bool& seeded) {
    seeded = false;
    for (int attempt = 0; attempt < 2; ++attempt) {
        auto impl = std::make_unique<PrefsStore::Impl>();
        int rc = sqlite::openConnection(
            ":memory:", SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, impl->db);
        if (rc != SQLITE_OK) {
            return nullptr;
        }
        sqlite3* db = impl->db.get();
        const bool seeding = attempt == 0 && seedFile != nullptr;
        int applicationId = 0;
        if (seeding) {
            std::string check;
            if (!copyStoreInto(db, *seedFile) ||
                querySingle(db, "PRAGMA quick_check", [&](sqlite3_stmt* s) { check = columnText(s, 0); }) !=
                    SQLITE_OK ||
                check != "ok" ||
                querySingle(db, "PRAGMA application_id",
                            [&](sqlite3_stmt* s) { applicationId = sqlite3_column_int(s, 0); }) !=
                    SQLITE_OK ||
                applicationId != kApplicationId) {
                continue;
            }
        }
        if (applicationId == 0) {
            rc = sqlite::exec(db, schemaSql().c_str());
        }
        if (rc == SQLITE_OK) {
            rc = impl->prepareAll();
        }
        if (rc != SQLITE_OK) {
            if (seeding) {
                continue;
            }
            return nullptr;
        }
        seeded = seeding;
        return impl;
    }
    return nullptr;
}

PrefsStore::PrefsStore(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
PrefsStore::PrefsStore(PrefsStore&& other) noexcept = default;
PrefsStore& PrefsStore::operator=(PrefsStore&& other) noexcept = default;
PrefsStore::~PrefsStore() = default;

Result<PrefsStore> PrefsStore::openInMemory() {
    bool seeded = false;
    std::unique_ptr<Impl> impl = Impl::openMemory(nullptr, seeded);
    if (!impl) {
        return makeError("PREFS: cannot create an in-memory store");
    }
    return PrefsStore(std::move(impl));
}

Result<PrefsStore> PrefsStore::openInDataDir(const fs::path& dataDir) {
    return open(dataDir / fs::path(kPrefsFileName));
}

Result<PrefsStore> PrefsStore::open(const fs::path& file) {
    const std::string subject = "PREFS: [" + file.string() + "] ";

    auto fallBack = [&](const std::string& reason, bool seedFromFile) -> Result<PrefsStore> {
        bool seeded = false;
        std::unique_ptr<Impl> impl = Impl::openMemory(seedFromFile ? &file : nullptr, seeded);
        if (!impl) {
            logError(subject + "cannot use the store (" + reason + ") nor an in-memory one");
            return makeError(subject + "cannot create a store: " + reason);
        }
        logWarning(subject + "cannot use the store (" + reason + "); using an in-memory store" +
                   (seeded ? " holding the file's values" : "") + ", nothing will persist this run");
        return PrefsStore(std::move(impl));
    };

    if (Status dir = ensureDirectory(directoryOf(file)); !dir) {
        return fallBack(dir.error(), false);
    }

    const sqlite::SidecarSet hadSidecar = sqlite::sidecarsPresent(file);
    OpenFailure failure{Failure::Other, ""};
    if (std::optional<std::string> damage = visibleDamage(file)) {
        failure = OpenFailure{Failure::Damaged, *damage};
    } else {
        Impl::Attempt attempt = Impl::openVerified(file);
        if (auto* impl = std::get_if<std::unique_ptr<Impl>>(&attempt)) {
            return PrefsStore(std::move(*impl));
        }
        failure = std::get<OpenFailure>(std::move(attempt));
    }

    if (failure.kind == Failure::Damaged || failure.kind == Failure::Unreadable) {
        const std::string what =
            (failure.kind == Failure::Damaged ? "store is damaged (" : "store cannot be read (") +
            failure.reason + ")";
        // The failed connection is closed by now, so the bytes move aside exactly as found.
        Result<fs::path> moved = sqlite::moveAside(file, hadSidecar);
        if (!moved) {
            return fallBack(what + " and cannot be moved aside (" + moved.error() + ")", false);
        }
        logWarning(subject + what + "; moved aside to " + moved->filename().string() +
                   ", starting a fresh store");
        Impl::Attempt fresh = Impl::openVerified(file);
        if (auto* impl = std::get_if<std::unique_ptr<Impl>>(&fresh)) {
            return PrefsStore(std::move(*impl));
        }
        return fallBack("a fresh store cannot be created: " + std::get<OpenFailure>(fresh).reason, false);
    }
    std::error_code ec;
    const bool seed = failure.kind != Failure::Busy && fs::is_regular_file(file, ec);
    return fallBack(failure.reason, seed);
}

PrefsStore::Impl& PrefsStore::impl() const {
    QV_CHECK(m_impl != nullptr, "PrefsStore used after it was moved from");
    return *m_impl;
}

int PrefsStore::getInt(std::string_view key) const { return getInt(key, 0); }

int PrefsStore::getInt(std::string_view key, int defaultValue) const {
    int value = defaultValue;
    impl().lookup(key, Kind::Int, [&](sqlite3_stmt* s) { value = sqlite3_column_int(s, 0); });
    return value;
}

float PrefsStore::getFloat(std::string_view key) const { return getFloat(key, 0.0f); }

float PrefsStore::getFloat(std::string_view key, float defaultValue) const {
    float value = defaultValue;
    impl().lookup(key, Kind::Float,
                  [&](sqlite3_stmt* s) { value = static_cast<float>(sqlite3_column_double(s, 0)); });
    return value;
}

std::string PrefsStore::getString(std::string_view key) const { return getString(key, {}); }

std::string PrefsStore::getString(std::string_view key, std::string_view defaultValue) const {
    std::string value(defaultValue);
    impl().lookup(key, Kind::String, [&](sqlite3_stmt* s) {
        // Read as a blob so that embedded NULs survive.
        const void* bytes = sqlite3_column_blob(s, 0);
        const int size = sqlite3_column_bytes(s, 0);
        value.assign(bytes != nullptr ? static_cast<const char*>(bytes) : "", static_cast<size_t>(size));
    });
    return value;
}

Status PrefsStore::setInt(std::string_view key, int value) {
    return impl().store(key, Kind::Int, [&](const StatementUse& use) { return use.bindInt(3, value); });
}

Status PrefsStore::setFloat(std::string_view key, float value) {
    Impl& self = impl();
    if (std::isnan(value)) {
        // SQLite turns a NaN into NULL, which would read back as 0 without a word.
        logWarning("PREFS: [" + std::string(key) +
                   "] write refused (not a number); the stored value is unchanged");
        return makeError("cannot write preference \"" + std::string(key) + "\": not a number");
    }
    return self.store(key, Kind::Float,
                      [&](const StatementUse& use) { return use.bindDouble(3, static_cast<double>(value)); });
}

Status PrefsStore::setString(std::string_view key, std::string_view value) {
    return impl().store(key, Kind::String, [&](const StatementUse& use) { return use.bindText(3, value); });
}

bool PrefsStore::hasKey(std::string_view key) const {
    const Impl& self = impl();
    StatementUse use(self.hasAny.get());
    int rc = use.bindText(1, key);
    if (rc == SQLITE_OK) {
        rc = use.step();
    }
    if (rc == SQLITE_ROW || rc == SQLITE_DONE) {
        self.readSucceeded();
        return rc == SQLITE_ROW;
    }
    self.readFailed(key, rc);
    return false;
}

bool PrefsStore::hasInt(std::string_view key) const {
    return impl().lookup(key, Kind::Int, [](sqlite3_stmt*) {});
}

bool PrefsStore::hasFloat(std::string_view key) const {
    return impl().lookup(key, Kind::Float, [](sqlite3_stmt*) {});
}

bool PrefsStore::hasString(std::string_view key) const {
    return impl().lookup(key, Kind::String, [](sqlite3_stmt*) {});
}

Status PrefsStore::deleteKey(std::string_view key) {
    Impl& self = impl();
    return self.write(self.remove.get(), key, [&](const StatementUse& use) { return use.bindText(1, key); });
}

Status PrefsStore::deleteAll() {
    Impl& self = impl();
    return self.write(self.removeAll.get(), "*", [](const StatementUse&) { return SQLITE_OK; });
}

bool PrefsStore::isPersistent() const { return !impl().file.empty(); }

Status PrefsStore::commit() {
    if (!isPersistent()) {
        return Ok{};
    }
    const int rc = sqlite::syncWal(impl().db.get());
    if (rc != SQLITE_OK) {
        std::string message = "PREFS: [" + impl().file.string() + "] commit: " + sqlite3_errstr(rc);
        logWarning(message);
        return makeError(std::move(message));
    }
    return Ok{};
}

const fs::path& PrefsStore::filePath() const { return impl().file; }

} // namespace qv
