#pragma once

#include "platform/core/result.h"

#include <filesystem>
#include <optional>
#include <string>

namespace qv {

/// Root of the authored assets (scenes, resources, sprites). Defaults to the source tree's
/// `assets/` (or $QUARVEL_ASSETS); the app may move it.
[[nodiscard]] std::filesystem::path assetsRoot();
void setAssetsRoot(std::filesystem::path root);
/// Root of the assets made at build time (fonts, generated sounds).
[[nodiscard]] std::filesystem::path generatedAssetsRoot();
void setGeneratedAssetsRoot(std::filesystem::path root);

/// The file at `relative` under the authored root, else under the generated root.
[[nodiscard]] std::optional<std::filesystem::path> findAsset(const std::filesystem::path& relative);

/// The file of the template at resource path `path` ("Prefabs/Protein_Full" ->
/// resources/Prefabs/Protein_Full.json).
[[nodiscard]] std::optional<std::filesystem::path> templateFile(const std::string& path);
[[nodiscard]] bool templateExists(const std::string& path);

/// Text resource by name: resources/<name>.txt, else resources/<name>.csv.
[[nodiscard]] Result<std::string> readTextResource(const std::string& name);
[[nodiscard]] Result<std::string> readFile(const std::filesystem::path& file);

} // namespace qv
