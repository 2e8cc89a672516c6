#pragma once

// One row of the outbox's tables as a record, shared by the store and by salvaging a damaged file.
// Both read their rows with the columns in the order the functions below name.

#include "platform/outbox/outbox_store.h"
#include "platform/sqlite/sqlite_db.h"

#include <sqlite3.h>

namespace qv::outbox_rows {

/// A queued record from a row of
/// `id, idempotency_key, payload, created_at, not_before, attempts, last_error`.
[[nodiscard]] inline OutboxRecord queuedFromRow(sqlite3_stmt* s) {
    OutboxRecord r;
    r.id = sqlite3_column_int64(s, 0);
    r.key = sqlite::columnText(s, 1);
    r.payload = sqlite::columnText(s, 2);
    r.createdAt = sqlite3_column_double(s, 3);
    r.notBefore = sqlite3_column_double(s, 4);
    r.attempts = sqlite3_column_int(s, 5);
    r.lastError = sqlite::columnText(s, 6);
    return r;
}

/// A rejected record from a row of
/// `id, idempotency_key, payload, created_at, rejected_at, attempts, status, answer`.
[[nodiscard]] inline RejectedRecord rejectedFromRow(sqlite3_stmt* s) {
    RejectedRecord r;
    r.id = sqlite3_column_int64(s, 0);
    r.key = sqlite::columnText(s, 1);
    r.payload = sqlite::columnText(s, 2);
    r.createdAt = sqlite3_column_double(s, 3);
    r.rejectedAt = sqlite3_column_double(s, 4);
    r.attempts = sqlite3_column_int(s, 5);
    r.status = static_cast<long>(sqlite3_column_int64(s, 6));
    r.answer = sqlite::columnText(s, 7);
    return r;
}

} // namespace qv::outbox_rows
