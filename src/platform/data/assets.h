#pragma once

#include "platform/assets/asset_source.h"
#include "platform/core/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qv {

// The data loaders' view of the assets; every read goes through `openAsset` (platform/assets).

/// `relative` (under the asset roots) when that asset exists, else none. Names from data never
/// leave the roots: absolute paths and ".." are refused.
[[nodiscard]] std::optional<std::filesystem::path> findAsset(const std::filesystem::path& relative);

/// The asset of the template at resource path `path` ("Prefabs/Protein_Full" ->
/// resources/Prefabs/Protein_Full.json).
[[nodiscard]] std::optional<std::filesystem::path> templateFile(const std::string& path);
[[nodiscard]] bool templateExists(const std::string& path);

/// Text resource by name: resources/<name>.txt, else resources/<name>.csv.
[[nodiscard]] Result<std::string> readTextResource(const std::string& name);
/// The whole asset at `file`: relative to the asset roots, or a developer's absolute path.
[[nodiscard]] Result<std::string> readFile(const std::filesystem::path& file);

} // namespace qv
