#pragma once

// The files of one SQLite database on disk, and moving a damaged one aside so that a fresh database
// can take its place while the old bytes stay for inspection.

#include "platform/core/result.h"

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

namespace qv::sqlite {

/// The files SQLite keeps beside a database: WAL, WAL index, rollback journal.
inline constexpr std::array<std::string_view, 3> kSidecars = {"-wal", "-shm", "-journal"};

/// Which of `kSidecars` exist beside a database, in that order.
using SidecarSet = std::array<bool, kSidecars.size()>;

/// `file` with `suffix` appended to its name ("a.sqlite" + "-wal").
[[nodiscard]] std::filesystem::path withSuffix(const std::filesystem::path& file, std::string_view suffix);

/// True when something (a file, a directory, a dangling link) has the name `path`.
[[nodiscard]] bool existsOrDangles(const std::filesystem::path& path);

/// The sidecars that exist beside `file` now. Taken before a first attempt to open it, so that
/// `moveAside` can tell the sidecars that came with the file from those the attempt made.
[[nodiscard]] SidecarSet sidecarsPresent(const std::filesystem::path& file);

/// The current UTC time as "20261223T020647Z".
[[nodiscard]] std::string utcStamp();

/// Renames `file` and the sidecars it had (`hadSidecar`) to `<file>.corrupt-<UTC time>[-n]` in the
/// same directory, each sidecar keeping its suffix after that name so the set still opens together;
/// sidecars made since `hadSidecar` was taken are removed, as a stale WAL beside a fresh database
/// would be replayed into it. Every connection to the file must be closed first. Returns the new name
/// of the database file, or why it could not be moved.
[[nodiscard]] Result<std::filesystem::path> moveAside(const std::filesystem::path& file,
                                                      const SidecarSet& hadSidecar);

} // namespace qv::sqlite
