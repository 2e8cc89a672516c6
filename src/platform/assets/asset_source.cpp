/*
 * Turns an asset name into an SDL stream and, on top of that, into a string or a yes/no answer. A
 * relative name is checked first, then goes to the caller's source, else the installed one, else
 * the two root folders; an absolute path skips all three. The roots and the installed source are
 * process-wide state without a lock, and each open reads them afresh, so a change affects later
 * opens only.
 */
#include "platform/assets/asset_source.h"

#include <SDL.h>

#include <cstdlib>

namespace qv {
namespace {

std::filesystem::path& authoredRoot() {
    // The environment is read once, on the first call; later changes to the variable have no
    // effect. A variable set to an empty string counts as unset.
    static std::filesystem::path root = [] {
        if (const char* env = std::getenv("QUARVEL_ASSETS"); env && *env) {
            return std::filesystem::path(env);
        }
        return std::filesystem::path(QUARVEL_ASSETS_DIR);
    }();
    return root;
}

std::filesystem::path& generatedRoot() {
    static std::filesystem::path root = [] {
        if (const char* env = std::getenv("QUARVEL_GENERATED_ASSETS"); env && *env) {
            return std::filesystem::path(env);
        }
        return std::filesystem::path(QUARVEL_GENERATED_ASSETS_DIR);
    }();
    return root;
}

std::shared_ptr<const AssetSource>& installedSource() {
    static std::shared_ptr<const AssetSource> source;
    return source;
}

// Asset names come from data: they never leave the asset roots.
bool isSafeRelative(std::string_view path) {
    // A NUL would cut the name short once it is passed on as a C string, and a backslash separates
    // folders on Windows.
    if (path.empty() || path.front() == '/' || path.find('\0') != std::string_view::npos ||
        path.find('\\') != std::string_view::npos) {
        return false;
    }
    size_t start = 0;
    // Checks one part per turn. "a//b" is refused for its empty middle part, while in "a/" the
    // empty part ends at path.size() and passes. The <= lets that last empty part be looked at.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) {
            slash = path.size();
        }
        const std::string_view part = path.substr(start, slash - start);
        if (part == ".." || (part.empty() && slash != path.size())) {
            return false;
        }
        start = slash + 1;
    }
    return true;
}

} // namespace

std::filesystem::path assetsRoot() { return authoredRoot(); }
void setAssetsRoot(std::filesystem::path root) { authoredRoot() = std::move(root); }
std::filesystem::path generatedAssetsRoot() { return generatedRoot(); }
void setGeneratedAssetsRoot(std::filesystem::path root) { generatedRoot() = std::move(root); }

SDL_RWops* FolderAssetSource::open(std::string_view relativePath) const {
    for (const std::filesystem::path& root : m_roots) {
        // With an empty root the name reaches SDL unchanged, which also lets `openAsset` use this
        // method for absolute paths.
        const std::string file =
            root.empty() ? std::string(relativePath) : (root / std::filesystem::path(relativePath)).string();
        if (SDL_RWops* rw = SDL_RWFromFile(file.c_str(), "rb")) {
            // A folder opens as a file on some systems; it is no asset.
            if (SDL_RWsize(rw) >= 0 && SDL_RWsize(rw) < (Sint64{1} << 40)) {
                return rw;
            }
            SDL_RWclose(rw);
        }
    }
    return nullptr;
}

void installAssetSource(std::shared_ptr<const AssetSource> source) { installedSource() = std::move(source); }

std::shared_ptr<const AssetSource> assetSource() {
    // The shared pointer keeps the source alive for its holder even after another one is
    // installed.
    if (installedSource()) {
        return installedSource();
    }
    // The roots may move (the app, tests): the folders are looked up as they stand.
    return std::make_shared<FolderAssetSource>(
        std::vector<std::filesystem::path>{authoredRoot(), generatedRoot()});
}

SDL_RWops* openAsset(std::string_view path, const AssetSource* from) {
    // Absolute paths ignore `from` and the installed source, and only the NUL check applies to
    // them, so ".." is allowed here.
    if (!path.empty() && path.front() == '/') {
        if (path.find('\0') != std::string_view::npos) {
            return nullptr;
        }
        return FolderAssetSource({std::filesystem::path()}).open(path);
    }
    if (!isSafeRelative(path)) {
        return nullptr;
    }
    if (from != nullptr) {
        return from->open(path);
    }
    if (const auto& installed = installedSource()) {
        return installed->open(path);
    }
    return FolderAssetSource({authoredRoot(), generatedRoot()}).open(path);
}

Result<std::string> readAsset(std::string_view path, const AssetSource* from, std::size_t maxBytes) {
    SDL_RWops* rw = openAsset(path, from);
    if (rw == nullptr) {
        return makeError("ASSETS: [" + std::string(path) + "] cannot be read");
    }
    std::string bytes;
    const Sint64 size = SDL_RWsize(rw);
    // Checked before the resize below, so a huge reported size never becomes an allocation.
    if (size > static_cast<Sint64>(maxBytes)) {
        SDL_RWclose(rw);
        return makeError("ASSETS: [" + std::string(path) + "] is larger than " + std::to_string(maxBytes) +
                         " bytes");
    }
    if (size > 0) {
        bytes.resize(static_cast<size_t>(size));
        size_t got = 0;
        while (got < bytes.size()) {
            // One read may return fewer bytes than asked for, so reading goes on from `got` until
            // the buffer is full or a read gives nothing.
            const size_t n = SDL_RWread(rw, bytes.data() + got, 1, bytes.size() - got);
            if (n == 0) {
                break;
            }
            got += n;
        }
        bytes.resize(got);
    } else {
        // A stream that does not know its size: read to its end.
        char chunk[4096];
        size_t n = 0;
        while ((n = SDL_RWread(rw, chunk, 1, sizeof chunk)) > 0 && bytes.size() + n <= maxBytes) {
            bytes.append(chunk, n);
        }
    }
    SDL_RWclose(rw);
    return bytes;
}

// Really opens the asset, so a query answered by an ArchiveAssetSource that finds the path also
// raises its opens() count.
bool assetExists(std::string_view path, const AssetSource* from) {
    SDL_RWops* rw = openAsset(path, from);
    if (rw == nullptr) {
        return false;
    }
    SDL_RWclose(rw);
    return true;
}

} // namespace qv
