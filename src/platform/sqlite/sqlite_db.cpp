/*
 * Thin helpers over the SQLite C API that hand failures back as SQLite's own result codes. New
 * handles go into owning pointers before the code is judged, so a failed call leaks nothing. Error
 * text is read from the connection, where a later call can replace it.
 */
#include "platform/sqlite/sqlite_db.h"

namespace qv::sqlite {

int StatementUse::bindText(int index, std::string_view text) const {
    // An empty view may carry a null pointer, which SQLite would bind as NULL rather than "".
    // SQLITE_STATIC is safe because the destructor drops every binding before the text can go.
    return sqlite3_bind_text64(m_stmt, index, text.empty() ? "" : text.data(), text.size(), SQLITE_STATIC,
                               SQLITE_UTF8);
}

int syncWal(sqlite3* db) {
    int logPages = 0;
    int copied = 0;
    // A null schema name checkpoints every attached database, not just the main one.
    const int rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logPages, &copied);
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED ? SQLITE_OK : rc;
}

int openConnection(const std::string& target, int flags, DbPtr& out) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(target.c_str(), &raw, flags, nullptr);
    out.reset(raw);
    // A failed open usually still yields a handle; it is null when SQLite could not allocate one.
    if (raw != nullptr) {
        sqlite3_extended_result_codes(raw, 1);
    }
    return rc;
}

int preparePersistent(sqlite3* db, const char* sql, StmtPtr& out) {
    sqlite3_stmt* raw = nullptr;
    const int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &raw, nullptr);
    out.reset(raw);
    return rc;
}

std::string columnText(sqlite3_stmt* stmt, int column) {
    // Fetched before the byte count, because this call may convert the value and the count must
    // match the converted text.
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, column));
    return text != nullptr ? std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt, column)))
                           : std::string();
}

std::string errorText(sqlite3* db, int rc) {
    const char* message = db != nullptr ? sqlite3_errmsg(db) : nullptr;
    if (message == nullptr || *message == '\0') {
        message = sqlite3_errstr(rc);
    }
    return message;
}

std::string errorTextThenRollback(sqlite3* db, int rc) {
    std::string text = errorText(db, rc);
    if (db != nullptr && sqlite3_get_autocommit(db) == 0) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return text;
}

bool isDamageCode(int rc) {
    // Extended codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and 267 &
    // 0xff gives 11, SQLITE_CORRUPT.
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

std::string oneLine(std::string text) {
    constexpr std::size_t kLimit = 200;
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    // The limit counts bytes and the dots come on top, so a 250-byte text ends up 203 long.
    if (text.size() > kLimit) {
        text.resize(kLimit);
        text += "...";
    }
    return text;
}

} // namespace qv::sqlite
