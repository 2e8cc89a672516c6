#pragma once

#include "platform/core/result.h"
#include "platform/render/render_types.h"
#include "platform/scene/engine.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace qv {

/// What the command line asked for.
struct AppOptions {
    bool headless = false;
    std::string scene;      // a build-list name, a build index, or a scene file; empty: the first
    int frames = -1;        // frames to run; -1: until quit
    double dt = 1.0 / 60.0; // fixed frame time of headless runs
    std::optional<uint64_t> seed;
    std::filesystem::path dataDir;
    std::filesystem::path assetsDir;
    std::string screenshot;  // save the last frame here
    int screenshotEvery = 0; // save every K-th frame into screenshotDir
    std::string screenshotDir;
    std::filesystem::path inputScript; // touches, buttons and keys to inject (headless runs)
    bool physicsDebug = false;         // draw collider outlines
    std::string webHost;               // host of the web pages; empty: the settings file's
    std::string bot;                   // "puzzle" or "blocks": a bot plays instead of a person
    std::string botModes = "solve";    // what the bot does besides solving (see PuzzleBotModes)
    int botLevels = 1;                 // level-completed screens the bot reaches before it stops
    bool botDeveloper = false;         // blocks bot: developer mode and the fastest speed set first
    std::string researchEndpoint;      // where round records go; empty: the build's setting
    bool noRender = false;             // headless benchmarks: draw nothing
    std::optional<PixelSize> size;     // the picture's size: a window's (points) or headless (pixels)
    std::optional<float> dpi;          // headless: the screen's density (a window takes its display's)
};

/// Reads "WxH" (two whole numbers from 64 to 8192, e.g. "1080x1920"); the error says what is wrong.
[[nodiscard]] Result<PixelSize> parsePixelSize(const std::string& text);

/// Sets up the engine with every service the build has, loads the first scene and runs frames.
class GameApp {
public:
    explicit GameApp(AppOptions options);
    ~GameApp();

    /// Sets up the services, loads the build list and the first scene; the error names the file
    /// and what is wrong.
    Status start();
    /// Runs the frames asked for; returns the process exit status.
    int run();
    /// One line: frames, game time, objects alive.
    [[nodiscard]] std::string summary() const;

    [[nodiscard]] Engine& engine() { return *m_engine; }

private:
    Status installServices();
    Status applySettings();
    int runBot();
    int runBlocksBot();
    void drainOutbox();

    AppOptions m_options;
    std::unique_ptr<Engine> m_engine;
    int64_t m_framesRun = 0;
};

} // namespace qv
