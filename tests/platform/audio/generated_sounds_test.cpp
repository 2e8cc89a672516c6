// The clips sfxgen writes at build time: one valid Ogg Vorbis file for every manifest entry, decoded
// and checked sample by sample: audible, unclipped, without clicks at the ends, loops that join, and
// every name the game asks for present.

#include "platform/assets/asset_source.h"
#include "platform/audio/audio_device.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>
#include <vorbis/vorbisfile.h>

namespace qv {
namespace {

const std::filesystem::path kManifest = std::filesystem::path(QUARVEL_ASSETS_DIR) / "sounds" / "sounds.json";
const std::filesystem::path kGenerated = std::filesystem::path(QUARVEL_GENERATED_ASSETS_DIR) / "sounds";

struct ManifestEntry {
    std::string name;
    bool loop = false;
};

struct Manifest {
    int sampleRate = 0;
    std::vector<ManifestEntry> entries;
};

Manifest readManifest() {
    std::ifstream file(kManifest);
    const std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    Manifest manifest;
    if (json.is_discarded() || !json.contains("sounds") || !json.contains("sampleRate")) {
        return manifest;
    }
    manifest.sampleRate = json["sampleRate"].get<int>();
    for (const auto& item : json["sounds"]) {
        manifest.entries.push_back({item.value("name", ""), item.value("loop", false)});
    }
    return manifest;
}

/// A clip decoded the way the game's decoder reads it, or a failure naming what is wrong.
struct Decoded {
    std::string fault;
    std::vector<std::int16_t> samples;
};

Decoded decodeOgg(const std::filesystem::path& path, int expectedRate) {
    OggVorbis_File file;
    if (ov_fopen(path.c_str(), &file) != 0) {
        return {"not an Ogg Vorbis file", {}};
    }
    Decoded decoded;
    const vorbis_info* info = ov_info(&file, -1);
    const ogg_int64_t total = ov_pcm_total(&file, -1);
    if (info == nullptr || info->channels != 1 || info->rate != expectedRate) {
        decoded.fault = "not mono at " + std::to_string(expectedRate) + " Hz";
    }
    for (;;) {
        float** pcm = nullptr;
        int section = 0;
        const long got = ov_read_float(&file, &pcm, 4096, &section);
        if (got < 0) {
            decoded.fault = "damaged stream";
        }
        if (got <= 0) {
            break;
        }
        for (long i = 0; i < got; ++i) {
            decoded.samples.push_back(
                static_cast<std::int16_t>(std::lround(std::clamp(pcm[0][i], -1.0f, 1.0f) * 32767.0f)));
        }
    }
    ov_clear(&file);
    if (decoded.fault.empty() && total != static_cast<ogg_int64_t>(decoded.samples.size())) {
        decoded.fault = "the stream says " + std::to_string(total) + " samples, decoding gives " +
                        std::to_string(decoded.samples.size());
    }
    return decoded;
}

// The names the game's code and scenes ask for; each must be made.
const char* const kRequiredNames[] = {
    "ThemeMusic",      "CountDownSound",     "GameOverSound",  "LiveLostSound",  "newBest",
    "ScoringBarSound", "ScoreTextSound",     "WinningSound",   "anim3dSound",    "ChargesDockSound",
    "RepulsionSound",  "BounceProteinSound", "TapRotateSound", "OnSwipeSound",   "menuBack",
    "volumeUp",        "volumeDown",         "difficultyUp",   "difficultyDown", "speedChange",
    "ButtonClick",     "ToggleClick",        "LevelMusic1",    "LevelMusic2",    "LevelMusic3",
    "LevelMusic4",     "BlocksMenuMusic",
};

TEST(GeneratedSounds, ManifestListsEveryClipTheGameAsksFor) {
    const Manifest manifest = readManifest();
    ASSERT_FALSE(manifest.entries.empty()) << "cannot read " << kManifest;
    std::set<std::string> names;
    for (const auto& entry : manifest.entries) {
        names.insert(entry.name);
    }
    for (const char* name : kRequiredNames) {
        EXPECT_TRUE(names.contains(name)) << name;
    }
    for (const char* music :
         {"ThemeMusic", "LevelMusic1", "LevelMusic2", "LevelMusic3", "LevelMusic4", "BlocksMenuMusic"}) {
        const auto entry = std::find_if(manifest.entries.begin(), manifest.entries.end(),
                                        [&](const ManifestEntry& e) { return e.name == music; });
        ASSERT_NE(entry, manifest.entries.end());
        EXPECT_TRUE(entry->loop) << music << " must be a loop";
    }
}

TEST(GeneratedSounds, EveryClipIsACompressedAudibleCleanOgg) {
    const Manifest manifest = readManifest();
    ASSERT_FALSE(manifest.entries.empty()) << "cannot read " << kManifest;
    const double rate = manifest.sampleRate;
    std::map<std::size_t, std::string> seen; // hash of the samples -> name
    std::uintmax_t fileBytes = 0;
    std::uintmax_t pcmBytes = 0;
    for (const ManifestEntry& entry : manifest.entries) {
        SCOPED_TRACE(entry.name);
        const std::filesystem::path path = kGenerated / (entry.name + ".ogg");
        ASSERT_TRUE(std::filesystem::exists(path)) << "missing " << path;
        const Decoded decoded = decodeOgg(path, manifest.sampleRate);
        ASSERT_TRUE(decoded.fault.empty()) << decoded.fault;
        const std::vector<std::int16_t>& s = decoded.samples;
        ASSERT_FALSE(s.empty());
        fileBytes += std::filesystem::file_size(path);
        pcmBytes += 2 * s.size();

        const double seconds = static_cast<double>(s.size()) / rate;
        if (entry.loop) {
            EXPECT_GE(seconds, 15.0);
            EXPECT_LE(seconds, 25.0);
        } else {
            EXPECT_GE(seconds, 0.05);
            EXPECT_LE(seconds, 2.5);
        }

        double sumSquares = 0.0;
        int peak = 0;
        for (const std::int16_t v : s) {
            peak = std::max(peak, std::abs(static_cast<int>(v)));
            sumSquares += static_cast<double>(v) * v;
        }
        const double rms = std::sqrt(sumSquares / static_cast<double>(s.size())) / 32768.0;
        EXPECT_GE(peak, 0.2 * 32768) << "too quiet";
        EXPECT_GE(rms, 0.01) << "mostly silent";
        EXPECT_LT(peak, 0.98 * 32768) << "clipped or at the edge of clipping";

        const auto maxAbs = [&](std::size_t from, std::size_t count) {
            int m = 0;
            for (std::size_t i = from; i < from + count && i < s.size(); ++i) {
                m = std::max(m, std::abs(static_cast<int>(s[i])));
            }
            return m / 32768.0;
        };
        const auto ms = [&](double m) { return static_cast<std::size_t>(m * rate / 1000.0); };
        if (entry.loop) {
            // Near zero at both ends, and the end runs into the start like any two neighbours
            // around the join: no step larger than the largest within 10 ms either side of it.
            EXPECT_LE(std::abs(s.front()) / 32768.0, 0.02);
            EXPECT_LE(std::abs(s.back()) / 32768.0, 0.02);
            const int join = std::abs(s.front() - s.back());
            EXPECT_LE(join / 32768.0, 0.02);
            int neighbours = 0;
            for (std::size_t i = 0; i + 1 < ms(10.0); ++i) {
                neighbours = std::max(neighbours, std::abs(s[i + 1] - s[i]));
                neighbours = std::max(neighbours, std::abs(s[s.size() - 1 - i] - s[s.size() - 2 - i]));
            }
            EXPECT_LE(join, neighbours) << "the join steps further than the sound does next to it";
        } else {
            // Fades in and out rather than starting or stopping on a step.
            EXPECT_LE(std::abs(s.front()) / 32768.0, 0.01);
            EXPECT_LE(std::abs(s.back()) / 32768.0, 0.01);
            EXPECT_LE(maxAbs(0, ms(0.5)), 0.1);
            EXPECT_LE(maxAbs(s.size() - ms(2.0), ms(2.0)), 0.05);
        }

        const std::size_t hash = std::hash<std::string_view>{}(
            std::string_view(reinterpret_cast<const char*>(s.data()), 2 * s.size()));
        const auto [where, fresh] = seen.emplace(hash, entry.name);
        EXPECT_TRUE(fresh) << "same samples as " << where->second;
    }
    // Compressed for real: a few kilobytes of codec tables make the shortest clicks larger than
    // their samples, the whole set is far smaller.
    EXPECT_LT(fileBytes, pcmBytes / 4);
}

TEST(GeneratedSounds, TheDeviceLoadsEveryClipFromItsDefaultFolder) {
    const Manifest manifest = readManifest();
    ASSERT_FALSE(manifest.entries.empty());
    AudioDevice device;
    AudioOptions options;
    options.headless = true;
    ASSERT_EQ(options.soundsDir, "sounds"); // an asset path: under the generated root
    ASSERT_EQ(generatedAssetsRoot() / "sounds", kGenerated);
    ASSERT_TRUE(device.open(options).ok());
    for (const ManifestEntry& entry : manifest.entries) {
        SCOPED_TRACE(entry.name);
        const Status loaded = device.loadClip(entry.name);
        EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
        // The mixer's decoder makes as many frames as the clip's own (no resampling at this rate).
        const Decoded decoded = decodeOgg(kGenerated / (entry.name + ".ogg"), manifest.sampleRate);
        EXPECT_EQ(device.frequency(), manifest.sampleRate);
        EXPECT_NEAR(device.clipSeconds(entry.name),
                    static_cast<double>(decoded.samples.size()) / manifest.sampleRate,
                    0.5 / manifest.sampleRate);
    }
}

} // namespace
} // namespace qv
