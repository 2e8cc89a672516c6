#pragma once

// The game as the fuzz targets run it: every service the game installs (headless, a small
// off-screen picture, stores in memory, no research endpoint), started on an empty scene of its
// own, with the log silenced. Made once per process; inputs reset what they change.

#include "game_app.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace qv::fuzz {

/// A folder of this process for the files a target writes (scene texts), removed at exit.
inline const std::filesystem::path& scratchDir() {
    static const std::filesystem::path dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "quarvel-fuzz-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("quarvel fuzz: mkdtemp");
            std::abort();
        }
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchDir(), ignored);
        });
        return std::filesystem::path(pattern);
    }();
    return dir;
}

/// The started game. Aborts when it cannot start: a target without its game finds nothing.
inline GameApp& game() {
    static GameApp* app = [] {
        setLogSink([](const LogLine&) {});
        const std::filesystem::path empty = scratchDir() / "empty.json";
        std::ofstream(empty) << R"({"objects": []})";
        AppOptions options;
        options.headless = true;
        options.size = PixelSize{90, 160};
        options.scene = empty.string();
        auto* made = new GameApp(options);
        if (Status started = made->start(); !started) {
            std::fprintf(stderr, "quarvel fuzz: the game did not start: %s\n", started.error().c_str());
            std::abort();
        }
        return made;
    }();
    return *app;
}

/// Leaves no object behind: an empty active scene, the persistent scene's objects destroyed (a
/// fuzzed scene may keep its own across loads), and a frame to flush what was destroyed.
inline void clearScenes(Engine& engine) {
    engine.createEmptyScene("fuzz-empty");
    for (GameObject* root : engine.persistentScene().rootObjects()) {
        engine.destroyImmediate(root);
    }
    engine.frame(0.02f);
}

} // namespace qv::fuzz
