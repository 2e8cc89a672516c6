#pragma once

// Reading what is still readable out of a damaged outbox file: the records a fresh outbox takes
// over when the damaged one is moved aside, and what `quarvel telemetry status` reports of the
// files kept aside.

#include "platform/outbox/outbox_store.h"

#include <filesystem>
#include <string>
#include <vector>

namespace qv {

/// What could be read out of a damaged outbox.
struct SalvagedRecords {
    std::vector<OutboxRecord> queued;
    std::vector<RejectedRecord> rejected;
    /// Why reading stopped short (empty when every row could be read); one line.
    std::string problem;
};

/// Reads every queued and rejected record SQLite can still read from the outbox file `file`
/// (with its -wal beside it), opened read-only: the file is never changed. Reading steps row by row
/// in id order; where a damaged page stops it, reading jumps ahead in growing steps to find rows
/// behind the damage. Rows without a key or a payload are left out. A file SQLite cannot open or
/// that holds no outbox tables yields nothing, with the reason in `problem`.
[[nodiscard]] SalvagedRecords readSalvageable(const std::filesystem::path& file);

/// The damaged outbox files kept aside beside `file` (`<file>.corrupt-<time>[-n]`, not their
/// sidecars), oldest first.
[[nodiscard]] std::vector<std::filesystem::path> filesMovedAside(const std::filesystem::path& file);

} // namespace qv
