/*
 * Finds the directory for the player's data and makes sure it exists. defaultDataDir first has
 * locateDataDir choose a path from the platform or the environment, then passes it to
 * ensureDirectory; an error from either step goes back to the caller. cacheDirFor only computes a
 * path and touches no disk.
 */
#include "platform/prefs/data_dir.h"

#include <cstdlib>
#include <string>
#include <system_error>

#ifdef __ANDROID__
#include <SDL.h>
#endif

namespace qv {
namespace {

// Unset and empty variables look the same to callers; constructing a string from a null pointer
// would be undefined.
std::string envOrEmpty(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

Result<std::filesystem::path> locateDataDir() {
#ifdef __ANDROID__
    const char* internal = SDL_AndroidGetInternalStoragePath();
    if (internal == nullptr || *internal == '\0') {
        return makeError(std::string("no internal storage path: ") + SDL_GetError());
    }
    return std::filesystem::path(internal);
#else
    // The XDG rules say a relative XDG_DATA_HOME is invalid and must be ignored.
    const std::filesystem::path xdg = envOrEmpty("XDG_DATA_HOME");
    if (!xdg.empty() && xdg.is_absolute()) {
        return xdg / "quarvel";
    }
    const std::filesystem::path home = envOrEmpty("HOME");
    // HOME=/home/player gives /home/player/.local/share/quarvel.
    if (!home.empty()) {
        return home / ".local" / "share" / "quarvel";
    }
    return makeError("neither XDG_DATA_HOME nor HOME is set");
#endif
}

} // namespace

Status ensureDirectory(const std::filesystem::path& dir) {
    std::error_code ec;
    // If the query itself fails, this falls through and create_directories reports the reason.
    if (std::filesystem::exists(dir, ec) && !std::filesystem::is_directory(dir, ec)) {
        return makeError(dir.string() + " exists but is not a directory");
    }
    std::filesystem::create_directories(dir, ec);
    // The return value is no use here: it is also false when the directory already existed.
    if (ec) {
        return makeError("cannot create directory " + dir.string() + ": " + ec.message());
    }
    return Ok{};
}

std::filesystem::path cacheDirFor(const std::filesystem::path& dataDir) {
#ifdef __ANDROID__
    // Context.getCacheDir() is the sibling of getFilesDir(), which SDL gives as the internal
    // storage path.
    return dataDir.parent_path() / "cache";
#else
    return dataDir / "cache";
#endif
}

Result<std::filesystem::path> defaultDataDir() {
    Result<std::filesystem::path> dir = locateDataDir();
    if (!dir) {
        return dir;
    }
    if (Status made = ensureDirectory(*dir); !made) {
        return makeError(made.error());
    }
    return dir;
}

} // namespace qv
