// sfxgen: synthesises every sound clip the game uses and writes them as Ogg Vorbis files (or WAV,
// to inspect them). The manifest
// (assets/sounds/sounds.json) says which clips exist; the recipes here say how each one sounds.
// The build runs it, so the clips are never stored in the repository.

#include "clip_writer.h"
#include "recipes.h"

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Vorbis' VBR quality of the shipped clips (22,050 Hz mono). Music beds sound the same at 0.4
// (about 40 kbit/s). The effects are short and made of clicks and bursts, where the codec's noise
// shows most: at 0.4 some started on a step of up to 1.7 % of full scale (a click), at 0.8 they
// start and end within 0.6 %, and they are a third of the sounds' size even so.
constexpr float kLoopQuality = 0.4f;
constexpr float kEffectQuality = 0.8f;

struct Entry {
    std::string name;
    bool loop = false;
};

struct Manifest {
    int sampleRate = 0;
    std::vector<Entry> entries;
};

bool isPlainName(const std::string& name) {
    if (name.empty() || name.size() > 128 || name.front() == '.') {
        return false;
    }
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-' || c == '.';
        if (!plain) {
            return false;
        }
    }
    return true;
}

/// Reads and checks the manifest; on a fault prints one line naming the file and entry.
std::optional<Manifest> readManifest(const std::string& path) {
    const auto fail = [&](const std::string& why) {
        std::fprintf(stderr, "sfxgen: %s: %s\n", path.c_str(), why.c_str());
        return std::nullopt;
    };
    std::ifstream file(path);
    if (!file) {
        return fail("cannot open the manifest");
    }
    std::stringstream text;
    text << file.rdbuf();
    const nlohmann::json json = nlohmann::json::parse(text.str(), nullptr, false);
    if (json.is_discarded() || !json.is_object()) {
        return fail("not a JSON object");
    }
    Manifest manifest;
    if (!json.contains("sampleRate") || !json["sampleRate"].is_number_integer()) {
        return fail("'sampleRate' must be an integer");
    }
    manifest.sampleRate = json["sampleRate"].get<int>();
    if (manifest.sampleRate < 8000 || manifest.sampleRate > 48000) {
        return fail("'sampleRate' must lie in 8000..48000");
    }
    if (!json.contains("sounds") || !json["sounds"].is_array() || json["sounds"].empty()) {
        return fail("'sounds' must be a non-empty array");
    }
    std::set<std::string> seen;
    for (std::size_t i = 0; i < json["sounds"].size(); ++i) {
        const nlohmann::json& item = json["sounds"][i];
        const std::string where = "sounds[" + std::to_string(i) + "]";
        if (!item.is_object()) {
            return fail(where + " must be an object");
        }
        if (!item.contains("name") || !item["name"].is_string() ||
            !isPlainName(item["name"].get<std::string>())) {
            return fail(where + ": 'name' must be a plain name (letters, digits, '_', '-', '.')");
        }
        Entry entry{item["name"].get<std::string>()};
        if (!item.contains("description") || !item["description"].is_string() ||
            item["description"].get<std::string>().empty()) {
            return fail(where + " (" + entry.name + "): 'description' must be a non-empty string");
        }
        if (item.contains("loop")) {
            if (!item["loop"].is_boolean()) {
                return fail(where + " (" + entry.name + "): 'loop' must be true or false");
            }
            entry.loop = item["loop"].get<bool>();
        }
        if (!seen.insert(entry.name).second) {
            return fail(where + ": '" + entry.name + "' is listed twice");
        }
        manifest.entries.push_back(std::move(entry));
    }
    return manifest;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Synthesises the game's sound clips as mono Ogg Vorbis (or 16-bit WAV) files."};
    std::string manifestPath;
    std::string outDir;
    std::vector<std::string> only;
    std::string format = "ogg";
    app.add_option("--manifest", manifestPath, "the sound manifest (assets/sounds/sounds.json)")->required();
    app.add_option("--out", outDir, "folder to write <name>.ogg (or .wav) into (created if missing)")
        ->required();
    app.add_option("--only", only, "write only these clips of the manifest");
    app.add_option("--format", format, "ogg (what the game ships) or wav (plain samples, to inspect)")
        ->check(CLI::IsMember({"ogg", "wav"}));

    CLI11_PARSE(app, argc, argv);

    const auto started = std::chrono::steady_clock::now();
    const std::optional<Manifest> manifest = readManifest(manifestPath);
    if (!manifest) {
        return 1;
    }

    std::map<std::string, const sfx::Recipe*> recipes;
    for (const auto* list : {&sfx::effectRecipes(), &sfx::modeEffectRecipes(), &sfx::musicRecipes()}) {
        for (const sfx::Recipe& recipe : *list) {
            recipes.emplace(std::string(recipe.name), &recipe);
        }
    }
    std::set<std::string> listed;
    for (const Entry& entry : manifest->entries) {
        listed.insert(entry.name);
        const auto found = recipes.find(entry.name);
        if (found == recipes.end()) {
            std::fprintf(stderr, "sfxgen: %s: '%s' has no recipe in sfxgen; add one or remove the entry\n",
                         manifestPath.c_str(), entry.name.c_str());
            return 1;
        }
        if (found->second->loop != entry.loop) {
            std::fprintf(stderr, "sfxgen: %s: '%s' is %s in the manifest but its recipe makes %s\n",
                         manifestPath.c_str(), entry.name.c_str(), entry.loop ? "a loop" : "a one-shot",
                         found->second->loop ? "a loop" : "a one-shot");
            return 1;
        }
    }
    for (const std::string& name : only) {
        if (!listed.contains(name)) {
            std::fprintf(stderr, "sfxgen: --only %s: not in the manifest\n", name.c_str());
            return 1;
        }
    }
    for (const auto& [name, recipe] : recipes) {
        if (!listed.contains(name)) {
            std::fprintf(stderr, "sfxgen: note: recipe '%s' is not in the manifest and is not written\n",
                         name.c_str());
        }
    }

    std::error_code error;
    std::filesystem::create_directories(outDir, error);
    if (error) {
        std::fprintf(stderr, "sfxgen: cannot create %s: %s\n", outDir.c_str(), error.message().c_str());
        return 1;
    }
    // Recipes share nothing, so every clip is synthesised on a thread of its own; the music beds
    // dominate and run side by side.
    struct Job {
        std::string name;
        float quality;
        std::future<sfx::Track> track;
    };
    std::vector<Job> jobs;
    for (const Entry& entry : manifest->entries) {
        if (!only.empty() && std::find(only.begin(), only.end(), entry.name) == only.end()) {
            continue;
        }
        const sfx::Recipe* recipe = recipes.at(entry.name);
        jobs.push_back({entry.name, recipe->loop ? kLoopQuality : kEffectQuality,
                        std::async(std::launch::async,
                                   [recipe, rate = manifest->sampleRate] { return recipe->make(rate); })});
    }
    std::size_t written = 0;
    std::size_t bytes = 0;
    for (auto& [name, quality, job] : jobs) {
        const sfx::Track track = job.get();
        const std::filesystem::path path = std::filesystem::path(outDir) / (name + "." + format);
        const std::string failure = format == "wav"
                                        ? sfx::writeWav(path, track.samples(), track.rate())
                                        : sfx::writeOgg(path, track.samples(), track.rate(), quality);
        if (!failure.empty()) {
            std::fprintf(stderr, "sfxgen: %s: %s\n", name.c_str(), failure.c_str());
            return 1;
        }
        // A clip of the other format left by an earlier run would be found beside this one.
        std::error_code staleError;
        std::filesystem::remove(std::filesystem::path(outDir) / (name + (format == "wav" ? ".ogg" : ".wav")),
                                staleError);
        ++written;
        std::error_code sizeError;
        bytes += static_cast<std::size_t>(std::filesystem::file_size(path, sizeError));
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::printf("sfxgen: wrote %zu clips (%.0f KiB) to %s in %.2f s\n", written,
                static_cast<double>(bytes) / 1024.0, outDir.c_str(), seconds);
    return 0;
}
