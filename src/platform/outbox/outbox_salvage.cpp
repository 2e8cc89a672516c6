#include "platform/outbox/outbox_salvage.h"

#include "platform/outbox/outbox_rows.h"
#include "platform/sqlite/sqlite_db.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdint>
#include <system_error>

namespace qv {
namespace {

namespace fs = std::filesystem;
using sqlite::columnText;
using sqlite::DbPtr;
using sqlite::StmtPtr;

// Jumps past a damaged stretch this many times at most, each twice as long as the one before.
constexpr int kSalvageJumps = 48;

// Steps through `sql` (one row per id greater than ?1, in id order, LIMIT 1) and hands each row to
// `take`; returns the problem that ended reading, or "" when every row was read.
template <class Take> std::string readRows(sqlite3* db, const char* sql, Take&& take) {
    StmtPtr stmt;
    int rc = sqlite::preparePersistent(db, sql, stmt);
    if (rc != SQLITE_OK) {
        return sqlite::oneLine(sqlite::errorText(db, rc));
    }
    std::string problem;
    int64_t after = INT64_MIN;
    int64_t jump = 1;
    int jumps = 0;
    for (;;) {
        sqlite::StatementUse use(stmt.get());
        use.bindInt64(1, after);
        rc = use.step();
        if (rc == SQLITE_ROW) {
            after = sqlite3_column_int64(use.get(), 0);
            take(use.get());
            continue;
        }
        if (rc == SQLITE_DONE) {
            return problem;
        }
        if (problem.empty()) {
            problem = sqlite::oneLine(sqlite::errorText(db, rc));
        }
        // The row after `after` sits on a page SQLite cannot read: try further on.
        if (++jumps > kSalvageJumps || after > INT64_MAX - jump) {
            return problem;
        }
        after = after == INT64_MIN ? 0 : after + jump;
        jump *= 2;
    }
}

} // namespace

SalvagedRecords readSalvageable(const fs::path& file) {
    SalvagedRecords out;
    DbPtr db;
    const int rc = sqlite::openConnection(file.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, db);
    if (rc != SQLITE_OK) {
        out.problem = sqlite::oneLine(sqlite::errorText(db.get(), rc));
        return out;
    }
    std::string queuedProblem = readRows(
        db.get(),
        "SELECT id, idempotency_key, payload, created_at, not_before, attempts, last_error FROM outbox"
        " WHERE id > ?1 ORDER BY id LIMIT 1",
        [&](sqlite3_stmt* s) {
            OutboxRecord r = outbox_rows::queuedFromRow(s);
            if (!r.key.empty() && !r.payload.empty()) {
                out.queued.push_back(std::move(r));
            }
        });
    std::string rejectedProblem = readRows(
        db.get(),
        "SELECT id, idempotency_key, payload, created_at, rejected_at, attempts, status, answer FROM rejected"
        " WHERE id > ?1 ORDER BY id LIMIT 1",
        [&](sqlite3_stmt* s) {
            RejectedRecord r = outbox_rows::rejectedFromRow(s);
            if (!r.key.empty()) {
                out.rejected.push_back(std::move(r));
            }
        });
    out.problem = !queuedProblem.empty() ? queuedProblem : rejectedProblem;
    return out;
}

std::vector<fs::path> filesMovedAside(const fs::path& file) {
    std::vector<fs::path> found;
    const fs::path directory = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const std::string prefix = file.filename().string() + ".corrupt-";
    std::error_code ec;
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const bool sidecar = name.ends_with("-wal") || name.ends_with("-shm") || name.ends_with("-journal");
        if (name.starts_with(prefix) && !sidecar) {
            found.push_back(it->path());
        }
    }
    // The names carry the UTC time, so their order is the order they were made in.
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace qv
