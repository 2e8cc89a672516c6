#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sfx {

/// Writes mono 16-bit PCM WAV (RIFF, little-endian). Samples are -1..1 and clamped. The file is
/// written beside its final name and renamed into place, so a failed run never leaves half a clip.
/// Returns an empty string on success, else what went wrong.
[[nodiscard]] std::string writeWav(const std::filesystem::path& path, const std::vector<float>& samples,
                                   int rate);

} // namespace sfx
