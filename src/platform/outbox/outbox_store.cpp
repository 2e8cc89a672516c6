/*
 * Keeps telemetry records in an SQLite database until they are delivered or refused, and notes
 * rounds that began but did not end. open() connects through makeImpl(), salvages a damaged file
 * into a fresh one, and falls back to memory when the file cannot be used. A record enters by
 * enqueue() and is read by due(); then remove() drops it, reschedule() makes it wait again, or
 * reject() moves it to a second table. Calls share one connection and its prepared statements, so
 * they must not overlap across threads. In a file, new records commit with a disk sync, delivery
 * bookkeeping without one.
 */
#include "platform/outbox/outbox_store.h"

#include "platform/core/log.h"
#include "platform/outbox/outbox_rows.h"
#include "platform/outbox/outbox_salvage.h"
#include "platform/sqlite/sqlite_db.h"
#include "platform/sqlite/sqlite_files.h"
#include "platform/sqlite/wal_checkpointer.h"

#include <sqlite3.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>
#include <variant>

namespace qv {
namespace {

namespace fs = std::filesystem;
using sqlite::columnText;
using sqlite::DbPtr;
using sqlite::errorText;
using sqlite::isDamageCode;
using sqlite::oneLine;
using sqlite::querySingle;
using sqlite::StatementUse;
using sqlite::StmtPtr;

// Written into the file header ("QvOb") so that a stranger's database is never taken for ours.
constexpr int kApplicationId = 0x51764f62;
// Stored as user_version. A file with a higher number is refused, one with this number skips
// kSchemaSql, so a table added there reaches existing files only with a higher number here.
constexpr int kSchemaVersion = 1;
// Milliseconds SQLite keeps retrying a lock held by another connection before it returns
// SQLITE_BUSY. The calling thread waits meanwhile, so a locked file can hold a call for about 5
// seconds.
constexpr int kBusyTimeoutMs = 5000;
constexpr std::size_t kAnswerLimit = 4096;

// Why a file could not be opened: a damaged one is moved aside, anything else leaves it alone.
struct OpenFailure {
    bool damaged = false;
    std::string reason;
};

// Ends with its transaction still open: openConnection() adds the stamp and the COMMIT, so tables
// and stamp appear together or not at all. AUTOINCREMENT keeps the id of a deleted record from
// going to a later one. The index has the sort order of kDue and kNextDue, which spares them a
// sort.
const char* const kSchemaSql = "BEGIN IMMEDIATE;"
                               "CREATE TABLE IF NOT EXISTS outbox ("
                               " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                               " idempotency_key TEXT NOT NULL UNIQUE CHECK (length(idempotency_key) > 0),"
                               " payload TEXT NOT NULL,"
                               " created_at REAL NOT NULL,"
                               " not_before REAL NOT NULL,"
                               " attempts INTEGER NOT NULL DEFAULT 0,"
                               " last_error TEXT NOT NULL DEFAULT '');"
                               "CREATE INDEX IF NOT EXISTS outbox_due ON outbox (not_before, id);"
                               "CREATE TABLE IF NOT EXISTS rejected ("
                               " id INTEGER PRIMARY KEY,"
                               " idempotency_key TEXT NOT NULL,"
                               " payload TEXT NOT NULL,"
                               " created_at REAL NOT NULL,"
                               " rejected_at REAL NOT NULL,"
                               " attempts INTEGER NOT NULL,"
                               " status INTEGER NOT NULL,"
                               " answer TEXT NOT NULL);"
                               // Rounds being played: a row from a round's start to its end. Rows
                               // a run leaves behind belong to rounds the app was killed in.
                               "CREATE TABLE IF NOT EXISTS open_rounds ("
                               " round_key TEXT PRIMARY KEY,"
                               " started_at REAL NOT NULL);"
                               "CREATE TABLE IF NOT EXISTS interrupted_rounds ("
                               " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                               " round_key TEXT NOT NULL,"
                               " started_at REAL NOT NULL,"
                               " found_at REAL NOT NULL);";

// The statements every call uses, prepared once per connection.
enum Stmt : int {
    kCount,
    kInsert,
    kDue,
    kNextDue,
    kQueued,
    kRejected,
    kDelete,
    kReschedule,
    kMoveToRejected,
    kMakeDue,
    kRejectedCount,
    kStmtCount
};

// Entries stand in the order of Stmt, since makeImpl() prepares them in turn and stmt() finds them
// by index; one out of place would run another entry's SQL. Record columns follow the order
// outbox_rows reads by position.
const char* const kStatements[kStmtCount] = {
    "SELECT count(*) FROM outbox",
    "INSERT INTO outbox (idempotency_key, payload, created_at, not_before) VALUES (?1, ?2, ?3, ?4)",
    "SELECT id, idempotency_key, payload, created_at, not_before, attempts, last_error FROM outbox"
    " WHERE not_before <= ?1 ORDER BY not_before, id LIMIT ?2",
    "SELECT id, not_before FROM outbox ORDER BY not_before, id LIMIT ?1",
    "SELECT id, idempotency_key, payload, created_at, not_before, attempts, last_error FROM outbox"
    " ORDER BY id LIMIT ?1",
    "SELECT id, idempotency_key, payload, created_at, rejected_at, attempts, status, answer FROM rejected"
    " ORDER BY rejected_at, id",
    "DELETE FROM outbox WHERE id = ?1",
    "UPDATE outbox SET attempts = ?2, not_before = ?3, last_error = ?4 WHERE id = ?1",
    "INSERT INTO rejected (id, idempotency_key, payload, created_at, rejected_at, attempts, status, answer)"
    " SELECT id, idempotency_key, payload, created_at, ?2, attempts, ?3, ?4 FROM outbox WHERE id = ?1",
    "UPDATE outbox SET not_before = ?1 WHERE not_before > ?1",
    "SELECT count(*) FROM rejected",
};

} // namespace

// State of one open outbox. Const methods run SQL too, because const does not reach through the
// connection pointer, so const here is no promise that concurrent calls work.
struct OutboxStore::Impl {
    // Members go in reverse order: the checkpointer detaches from the connection and closes its own
    // before the statements are finalized and the connection closes (checkpointing what is left).
    DbPtr db;
    std::vector<StmtPtr> statements;
    std::unique_ptr<sqlite::WalCheckpointer> checkpointer; // none in memory
    fs::path file;                                         // empty when in memory
    std::string name;                                      // for log lines: the file, or "memory"
    std::size_t capacity = kDefaultOutboxCapacity;
    bool readOnly = false;

    sqlite3_stmt* stmt(Stmt s) const { return statements[static_cast<std::size_t>(s)].get(); }

    // Logs the failure and returns the same text, so callers pass it on without logging again. It
    // asks the connection for its last error, so call it before a rollback or another statement
    // replaces that.
    Error fail(std::string_view what, int rc) const { return failWith(what, errorText(db.get(), rc)); }
    Error failWith(std::string_view what, const std::string& cause) const {
        std::string message = "OUTBOX: [" + name + "] " + std::string(what) + ": " + cause;
        logWarning(message);
        return makeError(std::move(message));
    }

    int exec(const char* sql) const { return sqlite::exec(db.get(), sql); }
    // Rows of one of the round tables (a fixed name, never outside text).
    Result<std::size_t> countRows(const char* table) const;

    // One write transaction; rolled back unless committed.
    class Transaction {
    public:
        // BEGIN IMMEDIATE takes the write lock at once, so no other connection can write between a
        // read in the transaction and its commit. Check begun() first: after a failed begin, each
        // later statement would commit by itself.
        explicit Transaction(const Impl& impl) : m_impl(impl) { m_rc = impl.exec("BEGIN IMMEDIATE"); }
        ~Transaction() {
            // An early return from a method lands here and undoes its work. There is nothing to
            // roll back when the begin failed, or once commit() ran, which rolls back by itself on
            // failure.
            if (m_rc == SQLITE_OK && !m_done) {
                m_impl.exec("ROLLBACK");
            }
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        [[nodiscard]] int begun() const { return m_rc; }
        /// On failure the cause is in `commitError()`: read before the rollback, which would
        /// replace SQLite's message.
        int commit() {
            // Set before the attempt, not after success: on a failed COMMIT
            // errorTextThenRollback() does the rollback, so the destructor must not send a second
            // one.
            m_done = true;
            const int rc = m_impl.exec("COMMIT");
            if (rc != SQLITE_OK) {
                m_commitError = sqlite::errorTextThenRollback(m_impl.db.get(), rc);
            }
            return rc;
        }
        [[nodiscard]] const std::string& commitError() const { return m_commitError; }

    private:
        const Impl& m_impl;
        int m_rc;
        bool m_done = false;
        std::string m_commitError;
    };

    // Bookkeeping after a delivery attempt commits without waiting for the disk: a commit lost to a
    // power cut only means the record is sent again, under its key, and the receiver drops the
    // repeat. What must not be lost, a new record or a withdrawal, always commits with FULL.
    class RelaxedSync {
    public:
        // Declare it before the Transaction: SQLite does not change the synchronous level inside a
        // transaction, so this must run before BEGIN and, as locals are destroyed in reverse, the
        // destructor after COMMIT or ROLLBACK. Do not nest it, since the inner one would put FULL
        // back too early.
        explicit RelaxedSync(const Impl& impl) : m_impl(impl) { m_impl.exec("PRAGMA synchronous = NORMAL"); }
        ~RelaxedSync() { m_impl.exec("PRAGMA synchronous = FULL"); }
        RelaxedSync(const RelaxedSync&) = delete;
        RelaxedSync& operator=(const RelaxedSync&) = delete;

    private:
        const Impl& m_impl;
    };

    // For the statements that count rows. Such a query returns one row even for an empty table, so
    // anything but SQLITE_ROW is a failure, SQLITE_DONE included.
    Result<std::size_t> countOf(Stmt s) const {
        StatementUse use(stmt(s));
        const int rc = use.step();
        if (rc != SQLITE_ROW) {
            return fail("count failed", rc);
        }
        return static_cast<std::size_t>(sqlite3_column_int64(use.get(), 0));
    }

    static OutboxRecord readRecord(sqlite3_stmt* s) { return outbox_rows::queuedFromRow(s); }
};

namespace {

using ImplPtr = std::unique_ptr<OutboxStore::Impl>;

// Opens `target` and checks it before handing it out: header and table count first, then either
// the read-only checks or WAL, sync level, quick_check and schema. On failure the local connection
// closes on return, and `damaged` tells open() whether to move the file aside.
std::variant<DbPtr, OpenFailure> openConnection(const std::string& target, bool inMemory, bool readOnly) {
    DbPtr db;
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    int rc = sqlite::openConnection(target, flags | SQLITE_OPEN_NOMUTEX, db);
    if (rc != SQLITE_OK) {
        return OpenFailure{isDamageCode(rc), "open: " + errorText(db.get(), rc)};
    }
    sqlite3_busy_timeout(db.get(), kBusyTimeoutMs);

    int appId = 0;
    int version = 0;
    rc = querySingle(db.get(), "PRAGMA application_id",
                     [&](sqlite3_stmt* s) { appId = sqlite3_column_int(s, 0); });
    if (rc != SQLITE_OK) {
        return OpenFailure{isDamageCode(rc), "read header: " + errorText(db.get(), rc)};
    }
    rc = querySingle(db.get(), "PRAGMA user_version",
                     [&](sqlite3_stmt* s) { version = sqlite3_column_int(s, 0); });
    if (rc != SQLITE_OK) {
        return OpenFailure{isDamageCode(rc), "read header: " + errorText(db.get(), rc)};
    }
    int tables = 0;
    rc = querySingle(db.get(), "SELECT count(*) FROM sqlite_schema",
                     [&](sqlite3_stmt* s) { tables = sqlite3_column_int(s, 0); });
    if (rc != SQLITE_OK) {
        return OpenFailure{isDamageCode(rc), "read schema: " + errorText(db.get(), rc)};
    }
    // A file without tables is taken as new, whatever its id. One with tables and another id is
    // marked damaged, so open() moves it aside. The test stands before the switch to WAL, which
    // would write to a foreign file's header.
    if (tables > 0 && appId != kApplicationId) {
        return OpenFailure{true, "not a Quarvel outbox (application id " + std::to_string(appId) + ")"};
    }
    if (tables > 0 && version > kSchemaVersion) {
        // A newer game wrote it: leave it alone rather than destroy records this build cannot read.
        return OpenFailure{false, "written by a newer version (schema " + std::to_string(version) + ")"};
    }

    if (readOnly) {
        // Looked at, never changed: no schema, no journal mode, nothing written.
        if (tables == 0) {
            return OpenFailure{false, "holds no outbox tables"};
        }
        std::string check;
        rc = querySingle(db.get(), "PRAGMA quick_check(1)",
                         [&](sqlite3_stmt* s) { check = columnText(s, 0); });
        if (rc != SQLITE_OK || check != "ok") {
            return OpenFailure{true,
                               "check: " + (rc != SQLITE_OK ? errorText(db.get(), rc) : oneLine(check))};
        }
        return db;
    }
    if (!inMemory) {
        std::string mode;
        rc = querySingle(db.get(), "PRAGMA journal_mode = WAL",
                         [&](sqlite3_stmt* s) { mode = columnText(s, 0); });
        if (rc != SQLITE_OK || mode != "wal") {
            return OpenFailure{isDamageCode(rc), "cannot switch to WAL: " + errorText(db.get(), rc)};
        }
    }
    // FULL: a commit is on the disk, WAL included, before the call that made it returns.
    rc = sqlite::exec(db.get(), "PRAGMA synchronous = FULL");
    if (rc != SQLITE_OK) {
        return OpenFailure{isDamageCode(rc), "synchronous: " + errorText(db.get(), rc)};
    }
    if (tables > 0) {
        std::string check;
        // The 1 stops the check at its first problem, which is enough to decide. quick_check does
        // not compare indexes with their tables, as integrityCheck() does, and so costs less at
        // each start.
        rc = querySingle(db.get(), "PRAGMA quick_check(1)",
                         [&](sqlite3_stmt* s) { check = columnText(s, 0); });
        if (rc != SQLITE_OK) {
            return OpenFailure{true, "check: " + errorText(db.get(), rc)};
        }
        if (check != "ok") {
            return OpenFailure{true, "check: " + oneLine(check)};
        }
    }
    if (tables > 0 && appId == kApplicationId && version == kSchemaVersion) {
        // Already ours and current: the schema and its stamp would rewrite the header page and
        // sync it, a disk write on every start for nothing.
        return db;
    }
    rc = sqlite::exec(db.get(), kSchemaSql);
    if (rc == SQLITE_OK) {
        const std::string stamp = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                  "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + "; COMMIT;";
        rc = sqlite::exec(db.get(), stamp.c_str());
    }
    if (rc != SQLITE_OK) {
        // Keeps the cause, then closes the transaction kSchemaSql may have left open. The mask
        // below reduces an extended result code to its primary one: 257 & 0xff is 1, which is
        // SQLITE_ERROR.
        const std::string cause = sqlite::errorTextThenRollback(db.get(), rc);
        // Our own statements fail on a file that holds tables of another shape.
        const bool damaged = isDamageCode(rc) || (rc & 0xff) == SQLITE_ERROR;
        return OpenFailure{damaged, "schema: " + cause};
    }
    return db;
}

// Builds an Impl around a checked connection and prepares its statements in Stmt order. Name, file
// and readOnly are left to the caller, so a failure is a bare reason for the caller to prefix. A
// failed prepare does not count as damage: open() then leaves the file alone.
std::variant<ImplPtr, OpenFailure> makeImpl(const std::string& target, bool inMemory, std::size_t capacity,
                                            bool readOnly = false) {
    auto opened = openConnection(target, inMemory, readOnly);
    if (auto* failure = std::get_if<OpenFailure>(&opened)) {
        return *failure;
    }
    auto impl = std::make_unique<OutboxStore::Impl>();
    impl->db = std::move(std::get<DbPtr>(opened));
    impl->capacity = capacity;
    for (const char* sql : kStatements) {
        StmtPtr stmt;
        const int rc = sqlite::preparePersistent(impl->db.get(), sql, stmt);
        if (rc != SQLITE_OK) {
            return OpenFailure{false, "prepare: " + errorText(impl->db.get(), rc)};
        }
        impl->statements.push_back(std::move(stmt));
    }
    return impl;
}

} // namespace

OutboxStore::OutboxStore(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
OutboxStore::OutboxStore(OutboxStore&& other) noexcept = default;
OutboxStore& OutboxStore::operator=(OutboxStore&& other) noexcept = default;
OutboxStore::~OutboxStore() = default;

Result<OutboxStore> OutboxStore::openInMemory(std::size_t capacity) {
    auto made = makeImpl(":memory:", true, capacity);
    if (auto* failure = std::get_if<OpenFailure>(&made)) {
        return makeError("OUTBOX: [memory] " + failure->reason);
    }
    auto impl = std::move(std::get<ImplPtr>(made));
    impl->name = "memory";
    return OutboxStore(std::move(impl));
}

namespace {

// Copies what the damaged file kept aside at `aside` still holds into the fresh outbox, ids, keys
// and bookkeeping as they were, in one transaction. Returns how many records came over, or why none.
Result<std::size_t> salvageInto(OutboxStore::Impl& impl, const fs::path& aside) {
    const SalvagedRecords found = readSalvageable(aside);
    if (found.queued.empty() && found.rejected.empty()) {
        return std::size_t{0};
    }
    sqlite3* db = impl.db.get();
    // `rc` guards the steps that follow: after the first failure the later prepares, loops and
    // COMMIT are skipped, and the rollback at the end discards the rows already copied.
    int rc = sqlite::exec(db, "BEGIN IMMEDIATE");
    StmtPtr queued;
    StmtPtr rejected;
    if (rc == SQLITE_OK) {
        rc = sqlite::preparePersistent(
            db,
            "INSERT OR IGNORE INTO outbox (id, idempotency_key, payload, created_at,"
            " not_before, attempts, last_error) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
            queued);
    }
    if (rc == SQLITE_OK) {
        rc = sqlite::preparePersistent(
            db,
            "INSERT OR IGNORE INTO rejected (id, idempotency_key, payload, created_at,"
            " rejected_at, attempts, status, answer)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
            rejected);
    }
    std::size_t copied = 0;
    // Queued records come in id order and stop at the capacity: with room for 2 and 3 found, the
    // third stays only in the file kept aside. Rejected records have no such limit. OR IGNORE
    // skips a row that breaks a constraint, such as a repeated key, without ending the copy.
    for (std::size_t i = 0; rc == SQLITE_OK && i < found.queued.size() && copied < impl.capacity; ++i) {
        const OutboxRecord& r = found.queued[i];
        StatementUse use(queued.get());
        use.bindInt64(1, r.id);
        use.bindText(2, r.key);
        use.bindText(3, r.payload);
        use.bindDouble(4, r.createdAt);
        use.bindDouble(5, r.notBefore);
        use.bindInt(6, r.attempts);
        use.bindText(7, r.lastError);
        rc = use.step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
        // An ignored row changes nothing, so sqlite3_changes() is 0 and it is not counted.
        copied += rc == SQLITE_OK && sqlite3_changes(db) > 0 ? 1 : 0;
    }
    for (std::size_t i = 0; rc == SQLITE_OK && i < found.rejected.size(); ++i) {
        const RejectedRecord& r = found.rejected[i];
        StatementUse use(rejected.get());
        use.bindInt64(1, r.id);
        use.bindText(2, r.key);
        use.bindText(3, r.payload);
        use.bindDouble(4, r.createdAt);
        use.bindDouble(5, r.rejectedAt);
        use.bindInt(6, r.attempts);
        use.bindInt64(7, r.status);
        use.bindText(8, r.answer);
        rc = use.step() == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(db);
        copied += rc == SQLITE_OK && sqlite3_changes(db) > 0 ? 1 : 0;
    }
    if (rc == SQLITE_OK) {
        rc = sqlite::exec(db, "COMMIT");
    }
    if (rc != SQLITE_OK) {
        return makeError(sqlite::errorTextThenRollback(db, rc));
    }
    return copied;
}

} // namespace

// Unlike open(), starts no checkpointer, moves nothing aside and has no fallback to memory: a
// failure goes back to the caller, with a prefix that tells damage from other causes.
Result<OutboxStore> OutboxStore::openReadOnly(const fs::path& file) {
    auto made = makeImpl(file.string(), false, kDefaultOutboxCapacity, true);
    if (auto* failure = std::get_if<OpenFailure>(&made)) {
        return makeError(std::string(failure->damaged ? "damaged: " : "cannot be read: ") + failure->reason);
    }
    auto impl = std::move(std::get<ImplPtr>(made));
    impl->name = file.string();
    impl->file = file;
    impl->readOnly = true;
    return OutboxStore(std::move(impl));
}

Result<OutboxStore> OutboxStore::openInDataDir(const fs::path& dataDir, std::size_t capacity) {
    return open(dataDir / kOutboxFileName, capacity);
}

// Tries the file at most twice. Damage found in round 0 moves it aside, and round 1 creates a
// fresh file at the same path and salvages the old rows into it. A failure in round 1, or one that
// is not damage, ends in a memory store, which the caller can tell by isPersistent().
Result<OutboxStore> OutboxStore::open(const fs::path& file, std::size_t capacity) {
    const std::string name = file.string();
    auto inMemory = [&](const std::string& why) -> Result<OutboxStore> {
        logWarning("OUTBOX: [" + name + "] " + why + "; records of this run are kept in memory only");
        return openInMemory(capacity);
    };
    std::error_code ec;
    if (file.has_parent_path()) {
        fs::create_directories(file.parent_path(), ec);
        if (ec) {
            return inMemory("cannot create its directory: " + ec.message());
        }
    }
    // Taken before the first open, since SQLite in WAL mode makes -wal and -shm files of its own,
    // and afterwards these could not be told from the ones found here.
    const sqlite::SidecarSet hadSidecar = sqlite::sidecarsPresent(file);
    std::optional<fs::path> aside;
    std::string damage;
    for (int round = 0; round < 2; ++round) {
        auto made = makeImpl(name, false, capacity);
        if (auto* implPtr = std::get_if<ImplPtr>(&made)) {
            Impl& impl = **implPtr;
            impl.file = file;
            impl.name = name;
            if (aside) {
                // Before anything else writes to the fresh file: the salvaged rows keep their ids.
                auto salvaged = salvageInto(impl, *aside);
                logWarning("OUTBOX: [" + name + "] damaged (" + damage + "); kept as " + aside->string() +
                           (salvaged ? ", " + std::to_string(salvaged.value()) +
                                           " records salvaged from it into a fresh outbox"
                                     : ", a fresh outbox begins; salvaging its records failed: " +
                                           salvaged.error()));
            }
            // The store works without it, so a failed start is logged and the file stays in use.
            auto checkpointer = sqlite::WalCheckpointer::start(impl.db.get(), file, "OUTBOX: [" + name + "]");
            if (checkpointer) {
                impl.checkpointer = std::move(checkpointer.value());
            } else {
                logWarning("OUTBOX: [" + name + "] " + checkpointer.error() +
                           "; SQLite checkpoints the WAL inside commits instead");
            }
            return OutboxStore(std::move(*implPtr));
        }
        const OpenFailure failure = std::get<OpenFailure>(made);
        // In round 1 the file is the fresh one, so moving that aside too would gain nothing.
        if (!failure.damaged || round == 1) {
            return inMemory("cannot be used (" + failure.reason + ")");
        }
        // The failed attempt's connection is closed by now, so the bytes move aside as found.
        auto moved = sqlite::moveAside(file, hadSidecar);
        if (!moved) {
            return inMemory("is damaged (" + failure.reason +
                            ") and cannot be moved aside: " + moved.error());
        }
        aside = moved.value();
        damage = failure.reason;
    }
    return inMemory("cannot be opened");
}

// Checks the capacity and inserts in one write transaction, so that another process cannot take
// the last place between the two. A key already queued breaks the UNIQUE rule and fails the call.
// The returns between begin and commit roll back through `tx`.
Result<int64_t> OutboxStore::enqueue(std::string_view key, std::string_view payload, double now,
                                     double notBefore) {
    Impl& impl = *m_impl;
    if (key.empty()) {
        return makeError("OUTBOX: [" + impl.name + "] a record needs an idempotency key");
    }
    Impl::Transaction tx(impl);
    if (tx.begun() != SQLITE_OK) {
        return impl.fail("enqueue failed", tx.begun());
    }
    auto count = impl.countOf(kCount);
    if (!count) {
        return Error{count.error()};
    }
    // Only queued records count, not rejected ones. With a capacity of 3, the third record passes
    // at a count of 2 and the fourth is refused at 3.
    if (*count >= impl.capacity) {
        std::string message = "OUTBOX: [" + impl.name + "] full: " + std::to_string(*count) +
                              " records wait to be sent; a new record was not queued";
        logWarning(message);
        return makeError(std::move(message));
    }
    {
        StatementUse use(impl.stmt(kInsert));
        use.bindText(1, key);
        use.bindText(2, payload);
        use.bindDouble(3, now);
        use.bindDouble(4, notBefore);
        const int rc = use.step();
        if (rc != SQLITE_DONE) {
            return impl.fail("enqueue failed", rc);
        }
    }
    // The value belongs to this connection, so an insert by another process does not change it,
    // while a later insert on this one would.
    const int64_t id = sqlite3_last_insert_rowid(impl.db.get());
    const int rc = tx.commit();
    if (rc != SQLITE_OK) {
        return impl.failWith("enqueue failed to commit", tx.commitError());
    }
    return id;
}

// Reads without marking anything as taken: a second call returns the same records unless they were
// changed in between or their ids are in `skip`.
Result<std::vector<OutboxRecord>> OutboxStore::due(double now, std::size_t limit,
                                                   std::span<const int64_t> skip) const {
    Impl& impl = *m_impl;
    std::vector<OutboxRecord> out;
    if (limit == 0) {
        return out;
    }
    StatementUse use(impl.stmt(kDue));
    use.bindDouble(1, now);
    // Skipped ids can take up places in the result, so that many more rows are asked for: with a
    // limit of 10 and 3 skipped ids the query may return 13 rows, and 10 remain even if the 3 come
    // first.
    use.bindInt64(2, static_cast<sqlite3_int64>(limit + skip.size()));
    int rc = SQLITE_ROW;
    // The size is tested first, so a full list ends the loop without another step and with `rc`
    // still SQLITE_ROW; that is why the check below accepts ROW as well as DONE.
    while (out.size() < limit && (rc = use.step()) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(use.get(), 0);
        if (std::find(skip.begin(), skip.end(), id) == skip.end()) {
            out.push_back(Impl::readRecord(use.get()));
        }
    }
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        return impl.fail("reading due records failed", rc);
    }
    return out;
}

// Returns -1 when no record waits outside `skip`; a time it does return may already be past.
Result<double> OutboxStore::nextDueTime(std::span<const int64_t> skip) const {
    Impl& impl = *m_impl;
    StatementUse use(impl.stmt(kNextDue));
    // One row more than the skipped ids is enough: with 2 ids to skip, at least one of the first 3
    // rows is not among them, and the first such row has the earliest time.
    use.bindInt64(1, static_cast<sqlite3_int64>(skip.size() + 1));
    int rc = SQLITE_ROW;
    while ((rc = use.step()) == SQLITE_ROW) {
        const int64_t id = sqlite3_column_int64(use.get(), 0);
        if (std::find(skip.begin(), skip.end(), id) == skip.end()) {
            return sqlite3_column_double(use.get(), 1);
        }
    }
    if (rc != SQLITE_DONE) {
        return impl.fail("reading the next due time failed", rc);
    }
    return -1.0;
}

Result<std::vector<OutboxRecord>> OutboxStore::queued(std::size_t limit) const {
    Impl& impl = *m_impl;
    std::vector<OutboxRecord> out;
    StatementUse use(impl.stmt(kQueued));
    // Clamped because a larger size_t would turn negative in the cast, and SQLite reads a negative
    // LIMIT as no limit. A limit of 0 gives an empty list.
    use.bindInt64(1, limit >= static_cast<std::size_t>(INT64_MAX) ? INT64_MAX
                                                                  : static_cast<sqlite3_int64>(limit));
    int rc = SQLITE_ROW;
    while ((rc = use.step()) == SQLITE_ROW) {
        out.push_back(Impl::readRecord(use.get()));
    }
    if (rc != SQLITE_DONE) {
        return impl.fail("reading queued records failed", rc);
    }
    return out;
}

Result<std::vector<RejectedRecord>> OutboxStore::rejected() const {
    Impl& impl = *m_impl;
    std::vector<RejectedRecord> out;
    StatementUse use(impl.stmt(kRejected));
    int rc = SQLITE_ROW;
    while ((rc = use.step()) == SQLITE_ROW) {
        out.push_back(outbox_rows::rejectedFromRow(use.get()));
    }
    if (rc != SQLITE_DONE) {
        return impl.fail("reading rejected records failed", rc);
    }
    return out;
}

// Deletes in one transaction, so either the whole list goes or, on a failure, none of it. An id
// that is no longer queued deletes no row and is not an error.
Status OutboxStore::remove(std::span<const int64_t> ids) {
    Impl& impl = *m_impl;
    if (ids.empty()) {
        return Ok{};
    }
    Impl::RelaxedSync relaxed(impl);
    Impl::Transaction tx(impl);
    if (tx.begun() != SQLITE_OK) {
        return impl.fail("removing delivered records failed", tx.begun());
    }
    for (int64_t id : ids) {
        StatementUse use(impl.stmt(kDelete));
        use.bindInt64(1, id);
        const int rc = use.step();
        if (rc != SQLITE_DONE) {
            return impl.fail("removing delivered records failed", rc);
        }
    }
    const int rc = tx.commit();
    if (rc != SQLITE_OK) {
        return impl.failWith("removing delivered records failed to commit", tx.commitError());
    }
    return Ok{};
}

// Stores `attempts` as given, without adding to the old number, so the caller does the counting.
// The single UPDATE is a transaction of its own; an id that is not queued changes nothing and
// still returns Ok.
Status OutboxStore::reschedule(int64_t id, int attempts, double notBefore, std::string_view error) {
    Impl& impl = *m_impl;
    Impl::RelaxedSync relaxed(impl);
    StatementUse use(impl.stmt(kReschedule));
    use.bindInt64(1, id);
    use.bindInt(2, attempts);
    use.bindDouble(3, notBefore);
    // Cut to 4096 bytes, as the answer is in reject(), so a long error page cannot swell the row.
    use.bindText(4, error.substr(0, kAnswerLimit));
    const int rc = use.step();
    if (rc != SQLITE_DONE) {
        return impl.fail("rescheduling a record failed", rc);
    }
    return Ok{};
}

// Moves a record to the rejected table under the same id, payload and attempts unchanged. The copy
// must come before the delete, as its SELECT reads the queued row, and the transaction keeps the
// record from ending up in both tables or neither. An unknown id moves nothing and returns Ok.
Status OutboxStore::reject(int64_t id, long status, std::string_view answer, double now) {
    Impl& impl = *m_impl;
    Impl::RelaxedSync relaxed(impl);
    Impl::Transaction tx(impl);
    if (tx.begun() != SQLITE_OK) {
        return impl.fail("rejecting a record failed", tx.begun());
    }
    {
        StatementUse use(impl.stmt(kMoveToRejected));
        use.bindInt64(1, id);
        use.bindDouble(2, now);
        use.bindInt64(3, status);
        use.bindText(4, answer.substr(0, kAnswerLimit));
        const int rc = use.step();
        if (rc != SQLITE_DONE) {
            return impl.fail("rejecting a record failed", rc);
        }
    }
    {
        StatementUse use(impl.stmt(kDelete));
        use.bindInt64(1, id);
        const int rc = use.step();
        if (rc != SQLITE_DONE) {
            return impl.fail("rejecting a record failed", rc);
        }
    }
    const int rc = tx.commit();
    if (rc != SQLITE_OK) {
        return impl.failWith("rejecting a record failed to commit", tx.commitError());
    }
    return Ok{};
}

// Pulls forward only records set for later. With `now` at 100, one due at 160 becomes due at 100,
// while one due at 50 keeps its time and so its place ahead of it.
Status OutboxStore::makeAllDue(double now) {
    Impl& impl = *m_impl;
    Impl::RelaxedSync relaxed(impl);
    StatementUse use(impl.stmt(kMakeDue));
    use.bindDouble(1, now);
    const int rc = use.step();
    if (rc != SQLITE_DONE) {
        return impl.fail("making records due failed", rc);
    }
    return Ok{};
}

// Has no RelaxedSync, so in a file the deletion is on the disk when it returns Ok. Both deletes
// share one transaction; the tables of rounds are left alone.
Status OutboxStore::clear() {
    Impl& impl = *m_impl;
    const int rc = impl.exec("BEGIN IMMEDIATE; DELETE FROM outbox; DELETE FROM rejected; COMMIT;");
    if (rc != SQLITE_OK) {
        return impl.failWith("clearing the outbox failed", sqlite::errorTextThenRollback(impl.db.get(), rc));
    }
    return Ok{};
}

Result<std::size_t> OutboxStore::queuedCount() const { return m_impl->countOf(kCount); }
Result<std::size_t> OutboxStore::rejectedCount() const { return m_impl->countOf(kRejectedCount); }

// Damage that the check finds is not an error Result: its text comes back as the value, "ok" when
// nothing was found. An error means the check could not run.
Result<std::string> OutboxStore::integrityCheck() const {
    std::string result;
    const int rc = querySingle(m_impl->db.get(), "PRAGMA integrity_check",
                               [&](sqlite3_stmt* s) { result = columnText(s, 0); });
    if (rc != SQLITE_OK) {
        return m_impl->fail("integrity check failed", rc);
    }
    return result;
}

std::size_t OutboxStore::capacity() const { return m_impl->capacity; }
bool OutboxStore::isPersistent() const { return !m_impl->file.empty(); }

// Opening the same key again keeps one row, with the later start. The SQL is prepared here and not
// in kStatements, because makeImpl() fails on a statement whose table is absent, and a file opened
// read-only may have no tables of rounds.
Status OutboxStore::openRound(std::string_view key, double now) {
    Impl& impl = *m_impl;
    Impl::RelaxedSync relaxed(impl);
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(impl.db.get(),
                                "INSERT OR REPLACE INTO open_rounds (round_key, started_at) VALUES (?1, ?2)",
                                -1, &raw, nullptr);
    StmtPtr stmt(raw);
    if (rc == SQLITE_OK) {
        StatementUse use(stmt.get());
        use.bindText(1, key);
        use.bindDouble(2, now);
        rc = use.step();
    }
    // SQLITE_DONE comes only from a completed step, so one test covers a failed prepare and a
    // failed step.
    return rc == SQLITE_DONE ? Status{Ok{}} : Status{impl.fail("noting a round in play failed", rc)};
}

// A key without an open row is not an error: the DELETE just finds nothing.
Status OutboxStore::closeRound(std::string_view key) {
    Impl& impl = *m_impl;
    Impl::RelaxedSync relaxed(impl);
    sqlite3_stmt* raw = nullptr;
    int rc =
        sqlite3_prepare_v2(impl.db.get(), "DELETE FROM open_rounds WHERE round_key = ?1", -1, &raw, nullptr);
    StmtPtr stmt(raw);
    if (rc == SQLITE_OK) {
        StatementUse use(stmt.get());
        use.bindText(1, key);
        rc = use.step();
    }
    return rc == SQLITE_DONE ? Status{Ok{}} : Status{impl.fail("closing a round in play failed", rc)};
}

// Call it before the run's first openRound(): it takes the rows in open_rounds as left by an
// earlier run, and a round already in play would be moved too. Rows are inserted by start time, so
// their new ids follow that order.
Result<std::size_t> OutboxStore::settleInterruptedRounds(double now) {
    Impl& impl = *m_impl;
    std::size_t moved = 0;
    int rc = querySingle(impl.db.get(), "SELECT count(*) FROM open_rounds", [&](sqlite3_stmt* s) {
        moved = static_cast<std::size_t>(sqlite3_column_int64(s, 0));
    });
    if (rc != SQLITE_OK) {
        return impl.fail("reading the rounds in play failed", rc);
    }
    if (moved == 0) {
        return moved;
    }
    // exec() binds no values, so `now` is written into the text. Insert and delete share the
    // transaction: if it fails, the rows stay in open_rounds and a later call can move them.
    const std::string sql = "BEGIN IMMEDIATE;"
                            "INSERT INTO interrupted_rounds (round_key, started_at, found_at)"
                            " SELECT round_key, started_at, " +
                            std::to_string(now) +
                            " FROM open_rounds ORDER BY started_at;"
                            "DELETE FROM open_rounds; COMMIT;";
    rc = impl.exec(sql.c_str());
    if (rc != SQLITE_OK) {
        return impl.failWith("counting interrupted rounds failed",
                             sqlite::errorTextThenRollback(impl.db.get(), rc));
    }
    return moved;
}

Result<std::size_t> OutboxStore::interruptedCount() const { return m_impl->countRows("interrupted_rounds"); }
Result<std::size_t> OutboxStore::openRoundCount() const { return m_impl->countRows("open_rounds"); }

Result<std::size_t> OutboxStore::Impl::countRows(const char* table) const {
    std::size_t count = 0;
    const std::string sql = std::string("SELECT count(*) FROM ") + table;
    const int rc = querySingle(db.get(), sql.c_str(), [&](sqlite3_stmt* s) {
        count = static_cast<std::size_t>(sqlite3_column_int64(s, 0));
    });
    if (rc != SQLITE_OK) {
        // A file written before rounds were counted has no such table (looked at read-only, it
        // gets none): no round was.
        if ((rc & 0xff) == SQLITE_ERROR && readOnly) {
            return std::size_t{0};
        }
        return fail(std::string("counting ") + table + " failed", rc);
    }
    return count;
}

// Brings earlier commits to the disk, above all those made under RelaxedSync, which may not be
// there yet. A memory store has no file to sync and a read-only one has written nothing, so both
// return Ok.
Status OutboxStore::commit() {
    if (!isPersistent() || m_impl->readOnly) {
        return Ok{};
    }
    const int rc = sqlite::syncWal(m_impl->db.get());
    return rc == SQLITE_OK ? Status{Ok{}} : Status{m_impl->fail("commit", rc)};
}
const fs::path& OutboxStore::filePath() const { return m_impl->file; }

} // namespace qv
