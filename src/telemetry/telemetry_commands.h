#pragma once

// The `quarvel telemetry ...` subcommands. The app parses the command line and calls these; they
// open the outbox in the player's data directory and never start the game.

#include "platform/core/result.h"
#include "platform/outbox/outbox_store.h"

#include <filesystem>
#include <ostream>

namespace qv::telemetry {

/// `quarvel telemetry status`: prints the outbox file, the queued and rejected counts, the oldest
/// queued record's age and next try, and each rejected record's status and answer. Returns the
/// process exit status (0, or 1 when the outbox cannot be read). A data directory without an
/// outbox file reports zero records and creates nothing.
int runTelemetryStatus(const std::filesystem::path& dataDir, std::ostream& out, std::ostream& err);

/// `quarvel telemetry export [--rejected] --csv FILE`: writes the queued records (or, with
/// `rejected`, the records the endpoint refused) to FILE (see `writeQueuedCsv`). Returns 0, or 1
/// with a message on `err`.
int runTelemetryExportCsv(const std::filesystem::path& dataDir, const std::filesystem::path& csvFile,
                          std::ostream& out, std::ostream& err, bool rejected = false);

/// Writes a header row of the 43 form field names, then one row per queued record in queue order,
/// values as they go on the wire. The file is written beside its target and renamed into place, so
/// a failed export never leaves half a file. A record that is not a round of 43 fields is left out
/// and makes the result an error naming it (the others are still written). Returns the rows written.
[[nodiscard]] Result<std::size_t> writeQueuedCsv(const OutboxStore& store,
                                                 const std::filesystem::path& csvFile);

/// The same for the records the endpoint refused (kept in the rejected table with its answer), so
/// that rounds refused by a misdeployed endpoint can still reach the research team.
[[nodiscard]] Result<std::size_t> writeRejectedCsv(const OutboxStore& store,
                                                   const std::filesystem::path& csvFile);

} // namespace qv::telemetry
