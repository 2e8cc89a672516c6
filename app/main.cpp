// Quarvel: the game, and its headless runner for tests, bots and screenshots.

#include "game_app.h"

#include "platform/core/log.h"
#include "platform/prefs/data_dir.h"
#include "telemetry/telemetry_commands.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

// Parses the command line into an AppOptions, then takes one of two routes. The telemetry
// subcommand works on the player's data directory alone and returns without ever building a
// GameApp. Otherwise the options that depend on one another are checked, and a GameApp is built,
// started and run, its run status becoming the exit status. The checks in here return 2 for a bad
// combination or value, and a failed start returns 1. Error text goes to stderr or the log.
int main(int argc, char** argv) {
    CLI::App cli{"Quarvel - a molecular docking game"};
    qv::AppOptions options;
    uint64_t seed = 0;
    std::string dataDir;
    std::string assetsDir;
    cli.add_flag("--headless", options.headless, "run without a window, with a fixed frame time");
    cli.add_option("--scene", options.scene, "scene to start: a build-list name, build index or scene file");
    cli.add_option("--frames", options.frames, "number of frames to run (headless default 600)");
    // The option handle is kept because the value alone cannot tell "--seed 0" from no seed at
    // all; GameApp picks its own seed only when none was given.
    auto* seedOpt = cli.add_option("--seed", seed, "seed of the random source");
    cli.add_option("--dt", options.dt, "frame time in seconds for headless runs")
        ->check(CLI::Range(0.0001, 1.0));
    cli.add_option("--data-dir", dataDir, "player data directory (preferences, telemetry outbox)");
    cli.add_option("--assets", assetsDir, "assets directory");
    std::string inputScript;
    std::string windowSize;
    std::string headlessSize;
    cli.add_option("--window", windowSize, "open a real window of WxH points (e.g. 1280x800)");
    cli.add_option("--size", headlessSize, "headless: draw into a WxH picture (e.g. 1080x2340)");
    float dpi = 0.0f;
    auto* dpiOpt = cli.add_option("--dpi", dpi,
                                  "headless: the screen's density in dots per inch (441: a 5-inch full-HD "
                                  "phone; 299: a 10-inch tablet); touch targets keep 48/160 inch")
                       ->check(CLI::Range(50.0, 1200.0));
    cli.add_option("--screenshot", options.screenshot, "save the last frame as a PNG");
    // Both values arrive as text, since K and DIR share one option; K is converted after parsing.
    std::vector<std::string> every;
    cli.add_option("--screenshot-every", every, "K DIR: save every K-th frame into DIR")->expected(2);
    cli.add_flag("--physics-debug", options.physicsDebug, "draw collider outlines");
    cli.add_option("--web-host", options.webHost, "host of the game's web pages (https)");
    cli.add_option("--bot", options.bot, "let a bot play: puzzle, blocks, physics, rna");
    cli.add_flag("--no-render", options.noRender, "headless: draw nothing (simulation benchmarks)");
    cli.add_option("--research-endpoint", options.researchEndpoint,
                   "research endpoint for round records (https://host[:port][/base])");
    cli.add_option("--mode", options.botModes, "bot modes: puzzle: solve, bump, hint, timeout (comma separated); blocks: solve, fail, sink, bonus; physics and rna: solve or bump");
    cli.add_option("--levels", options.botLevels, "levels the bot completes (puzzle: level-completed screens)");
    cli.add_flag("--developer", options.botDeveloper,
                 "blocks bot: first switch developer mode on and the speed to its fastest in the options");
    cli.add_option("--input-script", inputScript, "file of touches, buttons and keys to inject");
    auto* telemetryCmd = cli.add_subcommand("telemetry", "the research outbox: status, export");
    auto* statusCmd = telemetryCmd->add_subcommand("status", "queued and rejected round records");
    auto* exportCmd =
        telemetryCmd->add_subcommand("export", "write the queued (or rejected) records to a CSV file");
    std::string csvFile;
    bool exportRejected = false;
    exportCmd->add_option("--csv", csvFile, "CSV file to write")->required();
    exportCmd->add_flag("--rejected", exportRejected, "export the records the endpoint refused instead");
    // A bare "telemetry" is a parse error, so once parsing succeeds a command that is not status
    // must be export.
    telemetryCmd->require_subcommand(1);
    // The macro returns from main by itself on a parse error and also for --help, so nothing below
    // runs in either case.
    CLI11_PARSE(cli, argc, argv);

    if (*telemetryCmd) {
        std::filesystem::path dir = dataDir;
        if (dir.empty()) {
            auto found = qv::defaultDataDir();
            if (!found) {
                std::fprintf(stderr, "%s\n", found.error().c_str());
                return 1;
            }
            dir = found.value();
        }
        if (*statusCmd) {
            return qv::telemetry::runTelemetryStatus(dir, std::cout, std::cerr);
        }
        return qv::telemetry::runTelemetryExportCsv(dir, csvFile, std::cout, std::cerr, exportRejected);
    }

    // Left unset without the flag, so that GameApp falls back to 1 in a headless run and to a
    // random draw in a window.
    if (*seedOpt) {
        options.seed = seed;
    }
    options.dataDir = dataDir;
    options.assetsDir = assetsDir;
    options.inputScript = inputScript;
    if (every.size() == 2) {
        // std::stoi throws both for text without a leading number and for one too large for an
        // int; either ends here. A K of 0 or less passes but turns the periodic screenshots off,
        // as GameApp installs them only above 0.
        try {
            options.screenshotEvery = std::stoi(every[0]);
        } catch (...) {
            std::fprintf(stderr, "--screenshot-every: K must be a whole number\n");
            return 2;
        }
        options.screenshotDir = every[1];
    }
    // Giving both options always fails one of these two checks, whichever way --headless is set,
    // so at most one text is non-empty afterwards.
    if (!windowSize.empty() || !headlessSize.empty()) {
        if (!windowSize.empty() && options.headless) {
            std::fprintf(stderr, "--window opens a real window; use --size with --headless\n");
            return 2;
        }
        if (!headlessSize.empty() && !options.headless) {
            std::fprintf(stderr, "--size is for headless runs; use --window for a window\n");
            return 2;
        }
        const std::string& text = windowSize.empty() ? headlessSize : windowSize;
        auto size = qv::parsePixelSize(text);
        if (!size) {
            std::fprintf(stderr, "%s: %s\n", windowSize.empty() ? "--size" : "--window",
                         size.error().c_str());
            return 2;
        }
        options.size = size.value();
    }
    if (dpiOpt->count() > 0) {
        if (!options.headless) {
            std::fprintf(stderr, "--dpi is for headless runs; a window takes its display's density\n");
            return 2;
        }
        options.dpi = dpi;
    }
    // A negative count means "until quit", which a run without a window may never reach. At the
    // default frame time of 1/60 s, 600 frames make 10 seconds of game time.
    if (options.headless && options.frames < 0) {
        options.frames = 600;
    }

    // The options are copied in, so they can still be read after the run.
    qv::GameApp app(options);
    qv::Status started = app.start();
    if (!started) {
        qv::logError(started.error());
        return 1;
    }
    const int status = app.run();
    // Bot runs print their own lines through the callback they are given, so the summary is left
    // to plain headless runs.
    if (options.headless && options.bot.empty()) {
        std::printf("%s\n", app.summary().c_str());
    }
    return status;
}
