#pragma once

#include "platform/core/result.h"

#include <filesystem>

namespace qv {

/// The player's data directory, created (with its parents) when missing. On Linux this is
/// `$XDG_DATA_HOME/quarvel` when XDG_DATA_HOME is an absolute path, else `$HOME/.local/share/quarvel`;
/// on Android it is the app's internal storage path. An error says why no directory could be found
/// or made; the app may then pass a directory of its own (`--data-dir`) or run without persistence.
[[nodiscard]] Result<std::filesystem::path> defaultDataDir();

/// The folder of files the game can always make again (rasters of its pictures) that belongs to
/// the data directory `dataDir`: `dataDir/cache`. On Android it is the app's own cache folder
/// (`cache` beside the internal storage path `files`), which the system may empty when storage
/// runs low. Not created here.
[[nodiscard]] std::filesystem::path cacheDirFor(const std::filesystem::path& dataDir);

/// Creates `dir` and its parents when missing. An error names the directory and the reason; a path
/// that exists but is not a directory is an error too.
[[nodiscard]] Status ensureDirectory(const std::filesystem::path& dir);

} // namespace qv
