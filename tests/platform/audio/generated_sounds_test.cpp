// The clips sfxgen writes at build time: one valid WAV for every manifest entry, audible, unclipped,
// without clicks at the ends, loops that join, and every name the game asks for present.

#include "platform/assets/asset_source.h"
#include "platform/audio/audio_device.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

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

std::uint32_t le32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t le16(const std::vector<std::uint8_t>& b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

/// The samples of a mono 16-bit PCM WAV, or a failure naming what is wrong with its header.
struct Parsed {
    std::string fault;
    std::vector<std::int16_t> samples;
};

Parsed parseWav(const std::vector<std::uint8_t>& b, int expectedRate) {
    const auto tag = [&](std::size_t at, const char* name) {
        return std::memcmp(b.data() + at, name, 4) == 0;
    };
    if (b.size() < 44 || !tag(0, "RIFF") || !tag(8, "WAVE")) {
        return {"not a RIFF/WAVE file", {}};
    }
    if (le32(b, 4) != b.size() - 8) {
        return {"RIFF size " + std::to_string(le32(b, 4)) + " does not match the file", {}};
    }
    if (!tag(12, "fmt ") || le32(b, 16) != 16) {
        return {"no 16-byte fmt chunk first", {}};
    }
    if (le16(b, 20) != 1 || le16(b, 22) != 1 || le16(b, 34) != 16) {
        return {"not mono 16-bit PCM", {}};
    }
    if (static_cast<int>(le32(b, 24)) != expectedRate || le32(b, 28) != le32(b, 24) * 2 || le16(b, 32) != 2) {
        return {"rate, byte rate or block alignment wrong", {}};
    }
    if (!tag(36, "data") || le32(b, 40) != b.size() - 44 || le32(b, 40) % 2 != 0) {
        return {"data chunk size does not match the file", {}};
    }
    Parsed parsed;
    parsed.samples.resize(le32(b, 40) / 2);
    std::memcpy(parsed.samples.data(), b.data() + 44, le32(b, 40));
    return parsed;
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

TEST(GeneratedSounds, EveryClipIsAValidAudibleCleanWav) {
    const Manifest manifest = readManifest();
    ASSERT_FALSE(manifest.entries.empty()) << "cannot read " << kManifest;
    const double rate = manifest.sampleRate;
    std::map<std::size_t, std::string> seen; // hash of the samples -> name
    for (const ManifestEntry& entry : manifest.entries) {
        SCOPED_TRACE(entry.name);
        const std::filesystem::path path = kGenerated / (entry.name + ".wav");
        std::ifstream file(path, std::ios::binary);
        ASSERT_TRUE(file) << "missing " << path;
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file),
                                              std::istreambuf_iterator<char>()};
        const Parsed parsed = parseWav(bytes, manifest.sampleRate);
        ASSERT_TRUE(parsed.fault.empty()) << parsed.fault;
        const std::vector<std::int16_t>& s = parsed.samples;

        // SDL reads it the same way.
        SDL_AudioSpec spec;
        Uint8* buffer = nullptr;
        Uint32 length = 0;
        ASSERT_NE(SDL_LoadWAV_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1, &spec,
                                 &buffer, &length),
                  nullptr)
            << SDL_GetError();
        SDL_FreeWAV(buffer);
        EXPECT_EQ(spec.format, AUDIO_S16LSB);
        EXPECT_EQ(spec.channels, 1);
        EXPECT_EQ(length, 2 * s.size());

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
        if (entry.loop) {
            // Near zero at both ends, and the end runs into the start like any two neighbours.
            EXPECT_LE(std::abs(s.front()) / 32768.0, 0.02);
            EXPECT_LE(std::abs(s.back()) / 32768.0, 0.02);
            EXPECT_LE(std::abs(s.front() - s.back()) / 32768.0, 0.02);
        } else {
            // Fades in and out rather than starting or stopping on a step.
            const auto ms = [&](double m) { return static_cast<std::size_t>(m * rate / 1000.0); };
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
        const Status loaded = device.loadClip(entry.name);
        EXPECT_TRUE(loaded.ok()) << entry.name << ": " << (loaded.ok() ? "" : loaded.error());
    }
}

} // namespace
} // namespace qv
