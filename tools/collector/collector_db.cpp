/*
 * Keeps received rounds in an SQLite file and writes them out as CSV. The table, the insert and
 * the export are all generated from kRoundFields, so its order ties together column names,
 * parameter numbers and CSV columns. open() checks that the file is acceptable before it changes
 * anything, then creates the tables and prepares the statements that store() and lookup() share.
 * One mutex guards the connection, those statements and the size cap, and each public operation
 * holds it from start to end.
 */
#include "collector_db.h"

#include "platform/sqlite/sqlite_db.h"

#include <sqlite3.h>

#include <charconv>
#include <ctime>
#include <vector>

namespace qv::collector {
namespace {

using telemetry::kRoundFieldCount;
using telemetry::kRoundFields;
using telemetry::WireType;

// "QvCo" in the file header.
constexpr int kApplicationId = 0x5176436f;

// Each field becomes a NOT NULL column whose CHECK also pins the stored type, because a plain
// SQLite column type is only a preference. IF NOT EXISTS leaves an existing table's columns alone,
// so a change to kRoundFields does not reach files that already have the table.
std::string createSql() {
    std::string sql = "CREATE TABLE IF NOT EXISTS rounds ("
                      " row_id INTEGER PRIMARY KEY AUTOINCREMENT,"
                      " received_at TEXT NOT NULL,"
                      " idempotency_key TEXT UNIQUE,"
                      " form_body TEXT NOT NULL";
    for (const auto& field : kRoundFields) {
        const char* type = field.type == WireType::Int ? "INTEGER" : "REAL";
        sql += ", \"" + std::string(field.wireName) + "\" " + type + " NOT NULL CHECK (typeof(\"" +
               std::string(field.wireName) + "\") = '" + (field.type == WireType::Int ? "integer" : "real") +
               "')";
    }
    sql += ");"
           "CREATE TABLE IF NOT EXISTS collector_meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);";
    return sql;
}

// Parameters 1 to 3 are the fixed columns and field i is parameter i + 4, so the first field is
// ?4. store() binds with the same offset; a new fixed column means changing both.
std::string insertSql() {
    std::string sql = "INSERT INTO rounds (received_at, idempotency_key, form_body";
    std::string values = "?1, ?2, ?3";
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        sql += ", \"" + std::string(kRoundFields[i].wireName) + "\"";
        values += ", ?" + std::to_string(i + 4);
    }
    return sql + ") VALUES (" + values + ")";
}

// Result column i is field i, which exportCsv() relies on to match values to its header. Ordering
// by row_id gives the rows in the order they were stored.
std::string selectSql() {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        sql += (i ? ", \"" : "\"") + std::string(kRoundFields[i].wireName) + "\"";
    }
    return sql + " FROM rounds ORDER BY row_id";
}

// UTC with whole seconds, in a fixed-width form that sorts as text in time order. gmtime_r fills a
// local struct, so no static buffer is shared between threads.
std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

/// The first column of the one row `sql` yields; -1 when it fails or yields none.
int scalarInt(sqlite3* db, const char* sql) {
    int value = -1;
    if (sqlite::querySingle(db, sql, [&](sqlite3_stmt* row) { value = sqlite3_column_int(row, 0); }) !=
        SQLITE_OK) {
        return -1;
    }
    return value;
}

} // namespace

struct CollectorDb::Impl {
    // Declared first so that it closes last, after its statements.
    sqlite::DbPtr db;
    // A prepared statement carries its bindings and its position between calls, so two threads
    // must not use one at the same time; the mutex sees to that.
    sqlite::StmtPtr insert;
    sqlite::StmtPtr findKey;
    // Mutable so that the const readers can lock it too.
    mutable std::mutex mutex;
    std::string name;
    // In bytes; 0 means no limit.
    std::uint64_t sizeCap = 0;

    // Call this straight after the failing step: sqlite3_errmsg describes the latest call on the
    // connection, and another call would replace the message. A null handle means SQLite could not
    // even allocate the connection.
    Error fail(std::string_view what) const {
        return makeError("collector database " + name + ": " + std::string(what) + ": " +
                         (db ? sqlite3_errmsg(db.get()) : "out of memory"));
    }
};

CollectorDb::CollectorDb(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
// Defined here, where Impl is complete, because unique_ptr needs the full type to delete it.
CollectorDb::~CollectorDb() = default;

Result<std::unique_ptr<CollectorDb>> CollectorDb::open(const std::filesystem::path& file) {
    auto impl = std::make_unique<Impl>();
    impl->name = file.string();
    if (sqlite::openConnection(impl->name, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, impl->db) !=
        SQLITE_OK) {
        return impl->fail("cannot open");
    }
    sqlite3* db = impl->db.get();
    // Wait up to five seconds for another connection's lock before giving up with a busy error.
    sqlite3_busy_timeout(db, 5000);
    // SQLite does not read the file when opening it, so this first query is what exposes a file
    // that is no database. The count also tells a fresh file (0) from one in use.
    const int tables = scalarInt(db, "SELECT count(*) FROM sqlite_schema");
    if (tables < 0) {
        return impl->fail("not a readable SQLite database");
    }
    const int appId = scalarInt(db, "PRAGMA application_id");
    const int version = scalarInt(db, "PRAGMA user_version");
    // A fresh file has no tables and no id yet, so it passes and is marked below. A file with
    // tables but another id belongs to some other program and is left untouched.
    if (tables > 0 && appId != kApplicationId) {
        return makeError("collector database " + impl->name + ": not a quarvel-collector database");
    }
    if (tables > 0 && version > kCollectorSchemaVersion) {
        return makeError("collector database " + impl->name + ": made by a newer collector (schema " +
                         std::to_string(version) + "; this one knows " +
                         std::to_string(kCollectorSchemaVersion) + ")");
    }
    const std::string setup =
        "PRAGMA journal_mode = WAL; PRAGMA synchronous = FULL; BEGIN IMMEDIATE;" + createSql() +
        "INSERT OR REPLACE INTO collector_meta VALUES ('schema_version', '" +
        std::to_string(kCollectorSchemaVersion) +
        "');"
        "INSERT OR REPLACE INTO collector_meta VALUES ('round_schema_version', '" +
        std::to_string(telemetry::kRoundSchemaVersion) + "');" +
        "PRAGMA application_id = " + std::to_string(kApplicationId) +
        "; PRAGMA user_version = " + std::to_string(kCollectorSchemaVersion) + "; COMMIT;";
    if (sqlite::exec(db, setup.c_str()) != SQLITE_OK) {
        // Build the error before the ROLLBACK, which would overwrite SQLite's message. If the
        // failure came before BEGIN, the rollback itself fails, and its result is ignored.
        auto error = impl->fail("cannot set up its tables");
        sqlite::exec(db, "ROLLBACK");
        return error;
    }
    // Prepared after the setup, since preparing needs the tables to exist.
    const std::string insert = insertSql();
    if (sqlite::preparePersistent(db, insert.c_str(), impl->insert) != SQLITE_OK ||
        sqlite::preparePersistent(db, "SELECT form_body FROM rounds WHERE idempotency_key = ?1",
                                  impl->findKey) != SQLITE_OK) {
        return impl->fail("cannot prepare its statements");
    }
    return std::unique_ptr<CollectorDb>(new CollectorDb(std::move(impl)));
}

// The lock spans both the key lookup and the insert, so two threads sharing this object cannot
// both miss the same key and then both insert it.
Result<StoreOutcome> CollectorDb::store(std::optional<std::string_view> key, const RoundForm& form,
                                        std::string_view body) {
    Impl& impl = *m_impl;
    std::lock_guard lock(impl.mutex);
    // The key is checked before the size, so a sender repeating a round already stored hears
    // Duplicate even when the database is full.
    if (key) {
        const sqlite::StatementUse find(impl.findKey.get());
        find.bindText(1, *key);
        const int rc = find.step();
        if (rc == SQLITE_ROW) {
            // The bodies are compared as raw text: the same key with the same body is a harmless
            // repeat, while any difference, even in field order, is a conflict.
            const bool same = sqlite::columnText(find.get(), 0) == body;
            return same ? StoreOutcome::Duplicate : StoreOutcome::KeyConflict;
        }
        if (rc != SQLITE_DONE) {
            return impl.fail("looking up the key failed");
        }
    }
    if (impl.sizeCap > 0) {
        // page_count is the database's logical size (rows still in the WAL included).
        const int pages = scalarInt(impl.db.get(), "PRAGMA page_count");
        const int pageSize = scalarInt(impl.db.get(), "PRAGMA page_size");
        if (pages < 0 || pageSize < 0) {
            return impl.fail("reading the file's size failed");
        }
        // Widened to 64 bits before multiplying, so large files do not overflow. The test looks at
        // the size before the insert, so the last accepted round may pass the cap: with 4096-byte
        // pages and a cap of 1048576, 255 pages still accept a round and 256 report Full.
        if (static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) >= impl.sizeCap) {
            return StoreOutcome::Full;
        }
    }
    const sqlite::StatementUse add(impl.insert.get());
    const std::string now = utcNow();
    add.bindText(1, now);
    if (key) {
        add.bindText(2, *key);
    } // else left unbound: NULL, and NULL keys never clash
    add.bindText(3, body);
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        const int index = static_cast<int>(i + 4);
        // The variant's alternative picks the binding and must match the field's type in
        // kRoundFields, or the column's CHECK rejects the row.
        if (const auto* v = std::get_if<int64_t>(&form.values[i])) {
            add.bindInt64(index, *v);
        } else {
            add.bindDouble(index, std::get<double>(form.values[i]));
        }
    }
    // No transaction is open, so the insert commits by itself, and Stored is returned only after
    // that commit.
    if (add.step() != SQLITE_DONE) {
        return impl.fail("storing a round failed");
    }
    return StoreOutcome::Stored;
}

// Gives the answer store() would give for a known key, without writing. An empty optional means
// the key is unknown, which differs from an error. It reserves nothing: another caller may store
// the key once the lock is released.
Result<std::optional<StoreOutcome>> CollectorDb::lookup(std::string_view key, std::string_view body) const {
    std::lock_guard lock(m_impl->mutex);
    const sqlite::StatementUse find(m_impl->findKey.get());
    find.bindText(1, key);
    const int rc = find.step();
    if (rc == SQLITE_ROW) {
        return std::optional<StoreOutcome>(
            sqlite::columnText(find.get(), 0) == body ? StoreOutcome::Duplicate : StoreOutcome::KeyConflict);
    }
    if (rc != SQLITE_DONE) {
        return m_impl->fail("looking up the key failed");
    }
    return std::optional<StoreOutcome>();
}

// Applies from the next store() on; rows already stored stay, even when they exceed the new cap.
void CollectorDb::setSizeCap(std::uint64_t bytes) {
    std::lock_guard lock(m_impl->mutex);
    m_impl->sizeCap = bytes;
}

std::uint64_t CollectorDb::sizeCap() const {
    std::lock_guard lock(m_impl->mutex);
    return m_impl->sizeCap;
}

// An empty table is a successful 0; only a negative value marks a failed query.
Result<std::size_t> CollectorDb::count() const {
    std::lock_guard lock(m_impl->mutex);
    const int n = scalarInt(m_impl->db.get(), "SELECT count(*) FROM rounds");
    if (n < 0) {
        return m_impl->fail("counting rounds failed");
    }
    return static_cast<std::size_t>(n);
}

// Holds the lock for the whole export, so stores through this object wait until it ends. The
// header goes out before the query is prepared, so on an error the stream may already hold a
// header and some rows. The returned count leaves the header out.
Result<std::size_t> CollectorDb::exportCsv(std::ostream& out) const {
    std::lock_guard lock(m_impl->mutex);
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        out << (i ? "," : "") << kRoundFields[i].wireName;
    }
    out << "\r\n";
    const std::string sql = selectSql();
    sqlite3_stmt* raw = nullptr;
    const int prepared = sqlite3_prepare_v2(m_impl->db.get(), sql.c_str(), -1, &raw, nullptr);
    // Takes ownership before the result is checked, so every return path finalises the statement,
    // and does so before the lock is released.
    const sqlite::StmtPtr select(raw);
    if (prepared != SQLITE_OK) {
        return m_impl->fail("reading rounds failed");
    }
    std::size_t rows = 0;
    int rc = SQLITE_ROW;
    // Large enough for both kinds: an int64 needs at most 20 characters and the shortest form of a
    // double at most 24.
    char number[40];
    while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
        for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
            const int column = static_cast<int>(i);
            char* end = number;
            // to_chars ignores the locale, so a decimal comma can never split a CSV cell. For
            // doubles it writes the shortest text that reads back to the same value: 0.1 gives
            // "0.1" and 3.0 gives "3".
            if (kRoundFields[i].type == WireType::Int) {
                end =
                    std::to_chars(number, number + sizeof number, sqlite3_column_int64(select.get(), column))
                        .ptr;
            } else {
                end =
                    std::to_chars(number, number + sizeof number, sqlite3_column_double(select.get(), column))
                        .ptr;
            }
            out << (i ? "," : "") << std::string_view(number, static_cast<std::size_t>(end - number));
        }
        out << "\r\n";
        ++rows;
    }
    // The loop also ends when a step fails, so anything but SQLITE_DONE means the rows written are
    // incomplete.
    if (rc != SQLITE_DONE) {
        return m_impl->fail("reading rounds failed");
    }
    return rows;
}

} // namespace qv::collector
