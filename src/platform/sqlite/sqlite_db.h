#pragma once

// Handles and small helpers for code that talks to SQLite directly: owning pointers that close a
// connection and finalize a statement, one use of a cached statement, and error texts.

#include <sqlite3.h>

#include <memory>
#include <string>
#include <string_view>

namespace qv::sqlite {

struct DbCloser {
    void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
struct StmtFinalizer {
    void operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
};
/// A connection, closed with sqlite3_close_v2 (which waits for statements still alive).
using DbPtr = std::unique_ptr<sqlite3, DbCloser>;
/// A prepared statement, finalized when the pointer goes.
using StmtPtr = std::unique_ptr<sqlite3_stmt, StmtFinalizer>;

/// One use of a cached statement: when it ends, whatever the outcome, the statement is reset and its
/// bindings are dropped, so the statement never refers to a caller's text after the use.
class StatementUse {
public:
    explicit StatementUse(sqlite3_stmt* stmt) : m_stmt(stmt) {}
    ~StatementUse() {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    StatementUse(const StatementUse&) = delete;
    StatementUse& operator=(const StatementUse&) = delete;

    [[nodiscard]] sqlite3_stmt* get() const { return m_stmt; }

    /// Binds `text` (as UTF-8 text, "" for an empty view, never NULL) to parameter `index` without
    /// copying it: the bytes must stay valid until this use ends, which the bindings do not outlive.
    /// A temporary string would not, so binding one does not compile.
    int bindText(int index, std::string_view text) const;
    int bindText(int index, std::string&& text) const = delete;
    int bindText(int index, const char* text) const { return bindText(index, std::string_view(text)); }
    int bindInt(int index, int value) const { return sqlite3_bind_int(m_stmt, index, value); }
    int bindInt64(int index, sqlite3_int64 value) const { return sqlite3_bind_int64(m_stmt, index, value); }
    int bindDouble(int index, double value) const { return sqlite3_bind_double(m_stmt, index, value); }
    /// sqlite3_step.
    int step() const { return sqlite3_step(m_stmt); }

private:
    sqlite3_stmt* m_stmt;
};

/// Opens `target` (a path, ":memory:" or a "file:" URI with SQLITE_OPEN_URI) with `flags`, with
/// extended result codes on. The connection is stored in `out` even on failure, so that its error
/// text can be read; returns SQLite's code.
int openConnection(const std::string& target, int flags, DbPtr& out);

/// Makes every commit of `db` (a file in WAL mode) safe on the disk and copies what it can into the
/// database file: a passive checkpoint, which syncs the WAL before copying and never waits for
/// readers or writers. For the moment the app goes to the background, where a later power cut must
/// not undo commits made with synchronous=NORMAL. SQLITE_OK, or SQLite's code (busy is no failure:
/// another connection is checkpointing, and the WAL is synced by whoever does).
int syncWal(sqlite3* db);

/// Prepares `sql` for use many times (SQLITE_PREPARE_PERSISTENT) into `out`; returns SQLite's code.
int preparePersistent(sqlite3* db, const char* sql, StmtPtr& out);

/// Runs one or more statements that return no rows; returns SQLite's code.
inline int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

/// Runs `sql`, expected to yield at most one row, and hands the statement positioned on that row to
/// `take`. SQLITE_OK when it ran (with or without a row), else SQLite's code.
template <class Take> int querySingle(sqlite3* db, const char* sql, Take&& take) {
    sqlite3_stmt* raw = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    StmtPtr stmt(raw);
    if (rc != SQLITE_OK) {
        return rc;
    }
    rc = sqlite3_step(stmt.get());
    if (rc == SQLITE_ROW) {
        take(stmt.get());
        return SQLITE_OK;
    }
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

/// Column `column` of the current row as text, embedded NULs kept; "" for NULL.
[[nodiscard]] std::string columnText(sqlite3_stmt* stmt, int column);

/// The connection's message for its last failure, else SQLite's text for `rc`.
[[nodiscard]] std::string errorText(sqlite3* db, int rc);

/// Reads the connection's message for the failure `rc` and only then rolls back the open
/// transaction (if any): a ROLLBACK replaces the message, with "not an error" when it works and
/// "cannot rollback - no transaction is active" when there was none, hiding the real cause.
/// Returns the message read before the rollback.
[[nodiscard]] std::string errorTextThenRollback(sqlite3* db, int rc);

/// True for codes that mean the file's bytes are not a sound database (as opposed to access,
/// locking or resource failures).
[[nodiscard]] bool isDamageCode(int rc);

/// `text` on one line, cut to 200 characters: SQLite's check reports span lines, a log line must not.
[[nodiscard]] std::string oneLine(std::string text);

} // namespace qv::sqlite
