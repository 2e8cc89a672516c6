#pragma once

// Every asset the game reads (scenes, the build list, templates, text tables, settings, animator
// files, sprites, fonts, sounds) is read through `openAsset` on SDL's RWops. On Android the assets
// live inside the package and SDL_RWFromFile reads them from there by their relative path; no
// file-system call could see them. So nothing else in the game opens an asset with std streams,
// fopen or a file-system query, and nothing lists an asset folder (a package cannot be listed):
// what must be known in advance comes from an index made at build time (the build list, the
// sound manifest).

#include "platform/core/result.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct SDL_RWops;

namespace qv {

/// Root folder of the authored assets (scenes, resources, sprites). Defaults to the source tree's
/// `assets/` (or $QUARVEL_ASSETS); the app may move it.
[[nodiscard]] std::filesystem::path assetsRoot();
void setAssetsRoot(std::filesystem::path root);
/// Root folder of the assets made at build time (fonts, generated sounds); $QUARVEL_GENERATED_ASSETS
/// overrides it. A package holds both under one root.
[[nodiscard]] std::filesystem::path generatedAssetsRoot();
void setGeneratedAssetsRoot(std::filesystem::path root);

/// Where assets come from. Paths are relative to the asset root, '/'-separated
/// ("sprites/ui/button.svg"); `openAsset` has checked them (no "..", not absolute) before a source
/// sees them.
class AssetSource {
public:
    virtual ~AssetSource() = default;
    /// A stream on the asset, owned by the caller (SDL_RWclose), or nullptr when there is none.
    [[nodiscard]] virtual SDL_RWops* open(std::string_view relativePath) const = 0;
};

/// The default source: the first of `roots` (folders, in order) that holds the file, through
/// SDL_RWFromFile. A root may be empty, meaning SDL's own base (the package on Android).
class FolderAssetSource : public AssetSource {
public:
    explicit FolderAssetSource(std::vector<std::filesystem::path> roots) : m_roots(std::move(roots)) {}
    [[nodiscard]] SDL_RWops* open(std::string_view relativePath) const override;
    [[nodiscard]] const std::vector<std::filesystem::path>& roots() const { return m_roots; }

private:
    std::vector<std::filesystem::path> m_roots;
};

/// Installs the source every relative asset comes from (an archive in memory, a package), or,
/// with nullptr, goes back to the folders of the asset roots (`assetsRoot()`,
/// `generatedAssetsRoot()`). Main thread; not while a stream of the old source is open.
void installAssetSource(std::shared_ptr<const AssetSource> source);
/// The source in use.
[[nodiscard]] std::shared_ptr<const AssetSource> assetSource();

/// THE asset reader. Opens `path`: relative to the asset roots, from the installed source (or from
/// `from`, a part of the engine's own folders); an absolute path is a file named by a developer (a
/// scene given on the command line, a test's own data) and is opened as it is. nullptr when the
/// asset is not there or the path is refused (empty, "..", a NUL). The caller owns the stream.
[[nodiscard]] SDL_RWops* openAsset(std::string_view path, const AssetSource* from = nullptr);

/// The whole asset, read through `openAsset`; the error says which asset and why. Refuses assets
/// above `maxBytes` (a directory opened as a file reports a size near 2^63 on some systems).
[[nodiscard]] Result<std::string> readAsset(std::string_view path, const AssetSource* from = nullptr,
                                            std::size_t maxBytes = std::size_t{256} << 20);
/// True when `openAsset` would open it.
[[nodiscard]] bool assetExists(std::string_view path, const AssetSource* from = nullptr);

} // namespace qv
