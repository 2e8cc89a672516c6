/*
 * Builds the whole clip in memory, header first, then writes it in one go. The sizes follow from
 * the sample count, so no header field needs patching afterwards. Numbers are emitted byte by
 * byte, lowest first, whatever the byte order of the machine.
 */
#include "wav_writer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <system_error>

namespace sfx {
namespace {

void put16(std::string& out, std::uint16_t v) {
    out.push_back(static_cast<char>(v & 0xff));
    out.push_back(static_cast<char>(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((v >> shift) & 0xff));
    }
}

} // namespace

std::string writeWav(const std::filesystem::path& path, const std::vector<float>& samples, int rate) {
    constexpr std::uint16_t kChannels = 1;
    constexpr std::uint16_t kBits = 16;
    const auto dataBytes = static_cast<std::uint32_t>(samples.size() * sizeof(std::int16_t));
    std::string bytes;
    bytes.reserve(44 + dataBytes);
    bytes += "RIFF";
    // Counts everything after this field, the 44-byte header less its first 8: 1000 samples give
    // 2000 data bytes and 2036 here.
    put32(bytes, 36 + dataBytes);
    bytes += "WAVE";
    bytes += "fmt ";
    put32(bytes, 16);
    put16(bytes, 1); // PCM
    put16(bytes, kChannels);
    put32(bytes, static_cast<std::uint32_t>(rate));
    put32(bytes, static_cast<std::uint32_t>(rate) * kChannels * kBits / 8);
    put16(bytes, kChannels * kBits / 8);
    put16(bytes, kBits);
    bytes += "data";
    put32(bytes, dataBytes);
    for (const float sample : samples) {
        // Scaling by 32767 both ways keeps the range symmetric, so -32768 does not occur.
        const long v = std::lround(std::clamp(sample, -1.0f, 1.0f) * 32767.0f);
        put16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(v)));
    }

    std::filesystem::path partial = path;
    partial += ".partial";
    {
        // The enclosing block closes the file before the rename, which Windows can refuse while it
        // is open.
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        if (!file) {
            return "cannot create " + partial.string();
        }
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!file.flush()) {
            return "cannot write " + partial.string();
        }
    }
    std::error_code error;
    std::filesystem::rename(partial, path, error);
    if (error) {
        // Saved first, because the removal below overwrites error.
        const std::string why = error.message();
        std::filesystem::remove(partial, error);
        return "cannot move the clip into " + path.string() + ": " + why;
    }
    return {};
}

} // namespace sfx
