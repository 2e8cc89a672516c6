#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace sfx {

// Both write mono clips from samples in -1..1 (clamped). A file is written beside its final name
// and renamed into place, so a failed run never leaves half a clip. Each returns an empty string
// on success, else what went wrong.

/// 16-bit PCM WAV (RIFF, little-endian).
[[nodiscard]] std::string writeWav(const std::filesystem::path& path, const std::vector<float>& samples,
                                   int rate);
/// Ogg Vorbis at `quality` (libvorbis' VBR scale, -0.1..1); decoded, it holds exactly
/// `samples.size()` samples.
[[nodiscard]] std::string writeOgg(const std::filesystem::path& path, const std::vector<float>& samples,
                                   int rate, float quality);

} // namespace sfx
