#include "collector_db.h"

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

std::string errorText(sqlite3* db) { return db ? sqlite3_errmsg(db) : "out of memory"; }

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

std::string insertSql() {
    std::string sql = "INSERT INTO rounds (received_at, idempotency_key, form_body";
    std::string values = "?1, ?2, ?3";
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        sql += ", \"" + std::string(kRoundFields[i].wireName) + "\"";
        values += ", ?" + std::to_string(i + 4);
    }
    return sql + ") VALUES (" + values + ")";
}

std::string selectSql() {
    std::string sql = "SELECT ";
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        sql += (i ? ", \"" : "\"") + std::string(kRoundFields[i].wireName) + "\"";
    }
    return sql + " FROM rounds ORDER BY row_id";
}

std::string utcNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return text;
}

struct Stmt {
    sqlite3_stmt* s = nullptr;
    ~Stmt() { sqlite3_finalize(s); }
};

int scalarInt(sqlite3* db, const char* sql) {
    Stmt st;
    if (sqlite3_prepare_v2(db, sql, -1, &st.s, nullptr) != SQLITE_OK || sqlite3_step(st.s) != SQLITE_ROW) {
        return -1;
    }
    return sqlite3_column_int(st.s, 0);
}

} // namespace

struct CollectorDb::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_stmt* findKey = nullptr;
    mutable std::mutex mutex;
    std::string name;

    ~Impl() {
        sqlite3_finalize(insert);
        sqlite3_finalize(findKey);
        sqlite3_close_v2(db);
    }
    Error fail(std::string_view what) const {
        return makeError("collector database " + name + ": " + std::string(what) + ": " + errorText(db));
    }
};

CollectorDb::CollectorDb(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}
CollectorDb::~CollectorDb() = default;

Result<std::unique_ptr<CollectorDb>> CollectorDb::open(const std::filesystem::path& file) {
    auto impl = std::make_unique<Impl>();
    impl->name = file.string();
    if (sqlite3_open_v2(impl->name.c_str(), &impl->db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        return impl->fail("cannot open");
    }
    sqlite3_busy_timeout(impl->db, 5000);
    const int tables = scalarInt(impl->db, "SELECT count(*) FROM sqlite_schema");
    if (tables < 0) {
        return impl->fail("not a readable SQLite database");
    }
    const int appId = scalarInt(impl->db, "PRAGMA application_id");
    const int version = scalarInt(impl->db, "PRAGMA user_version");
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
    if (sqlite3_exec(impl->db, setup.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
        auto error = impl->fail("cannot set up its tables");
        sqlite3_exec(impl->db, "ROLLBACK", nullptr, nullptr, nullptr);
        return error;
    }
    const std::string insert = insertSql();
    if (sqlite3_prepare_v2(impl->db, insert.c_str(), -1, &impl->insert, nullptr) != SQLITE_OK ||
        sqlite3_prepare_v2(impl->db, "SELECT form_body FROM rounds WHERE idempotency_key = ?1", -1,
                           &impl->findKey, nullptr) != SQLITE_OK) {
        return impl->fail("cannot prepare its statements");
    }
    return std::unique_ptr<CollectorDb>(new CollectorDb(std::move(impl)));
}

Result<StoreOutcome> CollectorDb::store(std::optional<std::string_view> key, const RoundForm& form,
                                        std::string_view body) {
    Impl& impl = *m_impl;
    std::lock_guard lock(impl.mutex);
    if (key) {
        sqlite3_reset(impl.findKey);
        sqlite3_bind_text(impl.findKey, 1, key->data(), static_cast<int>(key->size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(impl.findKey);
        if (rc == SQLITE_ROW) {
            const auto* stored = reinterpret_cast<const char*>(sqlite3_column_text(impl.findKey, 0));
            const std::string_view storedBody(
                stored ? stored : "", static_cast<std::size_t>(sqlite3_column_bytes(impl.findKey, 0)));
            const bool same = storedBody == body;
            sqlite3_reset(impl.findKey);
            return same ? StoreOutcome::Duplicate : StoreOutcome::KeyConflict;
        }
        sqlite3_reset(impl.findKey);
        if (rc != SQLITE_DONE) {
            return impl.fail("looking up the key failed");
        }
    }
    sqlite3_stmt* s = impl.insert;
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    const std::string now = utcNow();
    sqlite3_bind_text(s, 1, now.c_str(), -1, SQLITE_TRANSIENT);
    if (key) {
        sqlite3_bind_text(s, 2, key->data(), static_cast<int>(key->size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_null(s, 2);
    }
    sqlite3_bind_text(s, 3, body.data(), static_cast<int>(body.size()), SQLITE_TRANSIENT);
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        const int index = static_cast<int>(i + 4);
        if (const auto* v = std::get_if<int64_t>(&form.values[i])) {
            sqlite3_bind_int64(s, index, *v);
        } else {
            sqlite3_bind_double(s, index, std::get<double>(form.values[i]));
        }
    }
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE) {
        return impl.fail("storing a round failed");
    }
    return StoreOutcome::Stored;
}

Result<std::size_t> CollectorDb::count() const {
    std::lock_guard lock(m_impl->mutex);
    const int n = scalarInt(m_impl->db, "SELECT count(*) FROM rounds");
    if (n < 0) {
        return m_impl->fail("counting rounds failed");
    }
    return static_cast<std::size_t>(n);
}

Result<std::size_t> CollectorDb::exportCsv(std::ostream& out) const {
    std::lock_guard lock(m_impl->mutex);
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        out << (i ? "," : "") << kRoundFields[i].wireName;
    }
    out << "\r\n";
    Stmt st;
    const std::string sql = selectSql();
    if (sqlite3_prepare_v2(m_impl->db, sql.c_str(), -1, &st.s, nullptr) != SQLITE_OK) {
        return m_impl->fail("reading rounds failed");
    }
    std::size_t rows = 0;
    int rc = SQLITE_ROW;
    char number[40];
    while ((rc = sqlite3_step(st.s)) == SQLITE_ROW) {
        for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
            const int column = static_cast<int>(i);
            char* end = number;
            if (kRoundFields[i].type == WireType::Int) {
                end = std::to_chars(number, number + sizeof number, sqlite3_column_int64(st.s, column)).ptr;
            } else {
                end = std::to_chars(number, number + sizeof number, sqlite3_column_double(st.s, column)).ptr;
            }
            out << (i ? "," : "") << std::string_view(number, static_cast<std::size_t>(end - number));
        }
        out << "\r\n";
        ++rows;
    }
    if (rc != SQLITE_DONE) {
        return m_impl->fail("reading rounds failed");
    }
    return rows;
}

} // namespace qv::collector
