#include "game_app.h"

#include "blocks/bot/blocks_bot.h"
#include "modes/bot/modes_bot.h"
#include "platform/audio/audio_service.h"
#include "platform/core/log.h"
#include "platform/data/assets.h"
#include "platform/input/input_script.h"
#include "platform/input/input_service.h"
#include "platform/input/pointer_over.h"
#include "platform/net/http_service.h"
#include "platform/outbox/outbox_service.h"
#include "platform/physics/physics_service.h"
#include "platform/prefs/data_dir.h"
#include "platform/prefs/prefs_service.h"
#include "platform/render/render_service.h"
#include "platform/system/open_url.h"
#include "platform/tween/tween_service.h"
#include "puzzle/bot/puzzle_bot.h"
#include "puzzle/session/web_links.h"
#include "telemetry/research_endpoint.h"
#include "telemetry/research_sharing.h"
#include "telemetry/telemetry_uploader.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <future>
#include <optional>
#include <random>
#include <system_error>
#include <thread>

namespace qv {
namespace {

/// The optional "researchEndpoint" of the shipped settings file; empty when absent or empty.
Result<std::string> researchEndpointSetting(const std::filesystem::path& file) {
    Result<std::string> text = readFile(file);
    if (!text) {
        return makeError("TELEMETRY: [" + file.string() + "] " + text.error());
    }
    const nlohmann::json settings = nlohmann::json::parse(text.value(), nullptr, false);
    if (settings.is_discarded() || !settings.is_object()) {
        return makeError("TELEMETRY: [" + file.string() + "] is not a JSON object");
    }
    const auto it = settings.find("researchEndpoint");
    if (it == settings.end()) {
        return std::string();
    }
    if (!it->is_string()) {
        return makeError("TELEMETRY: [" + file.string() + "] field 'researchEndpoint': expected a string");
    }
    const std::string endpoint = it->get<std::string>();
    if (!endpoint.empty()) {
        if (Result<std::string> url = telemetry::researchEndpointUrl(endpoint); !url) {
            return makeError("TELEMETRY: [" + file.string() + "] field 'researchEndpoint': " + url.error());
        }
    }
    return endpoint;
}

/// The player's preference store and telemetry outbox, as the start opens them.
struct PlayerStores {
    Result<PrefsStore> prefs;
    Result<OutboxStore> outbox;
};

/// Opens the player's preference store and telemetry outbox in `dir`, or in memory without one.
/// A store that cannot be used on disk is kept in memory for the run.
PlayerStores openPlayerStores(const std::optional<std::filesystem::path>& dir) {
    PlayerStores stores{dir ? PrefsStore::openInDataDir(*dir) : PrefsStore::openInMemory(),
                        dir ? OutboxStore::openInDataDir(*dir) : OutboxStore::openInMemory()};
    if (!stores.prefs) {
        stores.prefs = PrefsStore::openInMemory();
    }
    if (!stores.outbox) {
        logWarning("APP: [outbox] " + stores.outbox.error() + "; rounds are kept in memory this run");
        stores.outbox = OutboxStore::openInMemory();
    }
    return stores;
}

/// The render service the options ask for, not yet installed (SDL's video starts here).
Result<std::unique_ptr<RenderService>>
makeRenderService(const AppOptions& options, const std::optional<std::filesystem::path>& dataDir) {
    RenderServiceOptions render;
    render.target.kind = options.headless ? TargetKind::Offscreen : TargetKind::Window;
    render.target.title = "Quarvel";
    if (options.size) {
        render.target.size = *options.size;
    }
    render.debugDrawPhysics = options.physicsDebug;
    // Nobody sees a headless frame but the ones saved as screenshots.
    render.sketchUnseenFrames = options.headless;
    // Rasters of the pictures are kept with the player's data, so that a start after the first
    // reads them instead of rasterising them again; a headless run without a data directory keeps
    // nothing, like its store.
    if (dataDir) {
        render.rasterCacheDir = cacheDirFor(*dataDir) / "rasters";
    }
    return RenderService::create(render);
}

} // namespace

Result<PixelSize> parsePixelSize(const std::string& text) {
    const auto x = text.find_first_of("xX");
    const auto whole = [](const std::string& part) -> std::optional<int> {
        if (part.empty() || part.size() > 5 || part.find_first_not_of("0123456789") != std::string::npos) {
            return std::nullopt;
        }
        return std::stoi(part);
    };
    if (x == std::string::npos) {
        return makeError("'" + text + "' is not WxH (e.g. 1080x1920)");
    }
    const auto w = whole(text.substr(0, x));
    const auto h = whole(text.substr(x + 1));
    if (!w || !h) {
        return makeError("'" + text + "' is not WxH (e.g. 1080x1920)");
    }
    if (*w < 64 || *h < 64 || *w > 8192 || *h > 8192) {
        return makeError("'" + text + "': each side must be 64 to 8192 pixels");
    }
    return PixelSize{*w, *h};
}

GameApp::GameApp(AppOptions options) : m_options(std::move(options)) {
    if (!m_options.assetsDir.empty()) {
        setAssetsRoot(m_options.assetsDir);
    }
    EngineConfig config;
    config.headless = m_options.headless;
    config.dataDir = m_options.dataDir;
    // Headless runs are repeatable: a fixed seed unless one is given. Played games draw one.
    config.seed = m_options.seed.value_or(m_options.headless ? 1 : std::random_device{}());
    m_engine = std::make_unique<Engine>(config);
}

GameApp::~GameApp() {
    // Scenes and services go before SDL does.
    m_engine.reset();
}

Status GameApp::installServices() {
    // The player's stores and raster cache live in the data directory; a headless run without one
    // keeps its stores in memory and no cache, so that runs stay repeatable.
    std::optional<std::filesystem::path> dataDir;
    if (!m_options.dataDir.empty()) {
        dataDir = m_options.dataDir;
    } else if (!m_options.headless) {
        if (auto dir = defaultDataDir()) {
            dataDir = dir.value();
        }
    }
    // The stores open on a worker while this thread starts SDL's video for the render target:
    // opening one reads and checks its file (milliseconds on a phone's flash), and nothing reads
    // them before the services below are in place. Without a thread they open here.
    std::future<PlayerStores> opening;
    try {
        opening = std::async(std::launch::async, openPlayerStores, dataDir);
    } catch (const std::system_error&) {
    }
    std::unique_ptr<RenderService> renderService;
    if (!m_options.noRender) {
        Result<std::unique_ptr<RenderService>> made = makeRenderService(m_options, dataDir);
        if (!made) {
            return Error{made.error()};
        }
        renderService = std::move(made.value());
    }
    PlayerStores stores = opening.valid() ? opening.get() : openPlayerStores(dataDir);
    m_engine->addService(std::make_unique<PrefsService>(std::move(stores.prefs.value())));

    // Frame order of the services: input and network are read first, physics steps in the fixed
    // steps, tweens run late, and the frame is drawn last.
    // Input follows the main camera and the render target by itself each frame.
    InputService& input = m_engine->addService(std::make_unique<InputService>());
    if (m_options.dpi) {
        // A headless run stands in for a phone or tablet of this density.
        input.setScreenDpi(*m_options.dpi);
    }
    m_engine->addService(std::make_unique<HttpService>());
    m_engine->addService(std::make_unique<PhysicsService>());
    // Pointer-over events read this frame's pointer and the colliders under it.
    PointerOverService::install(*m_engine);
    TweenService::install(*m_engine);
    AudioOptions audio;
    audio.headless = m_options.headless;
    // Every asset is read through the asset source (the folders here, the package on a phone).
    audio.soundsDir = "sounds";
    m_engine->addService(std::make_unique<AudioService>(audio));

    // Finished rounds wait in the outbox (in the data directory, like the preferences) until the
    // research endpoint has them.
    OutboxStore& outboxStore =
        m_engine->addService(std::make_unique<OutboxService>(std::move(stores.outbox.value()))).store();
    telemetry::UploaderSettings upload;
    // The command line, else the shipped settings, else the endpoint compiled in.
    upload.endpoint = m_options.researchEndpoint;
    if (upload.endpoint.empty()) {
        Result<std::string> shipped = researchEndpointSetting("settings.json");
        if (!shipped) {
            return Error{shipped.error()};
        }
        upload.endpoint = shipped.value();
    }
    if (upload.endpoint.empty()) {
        upload.endpoint = std::string(telemetry::builtInResearchEndpoint());
    }
    upload.jitterSeed = m_engine->config().seed;
    // Sharing needs somewhere to send to: a copy without an endpoint queues nothing, whatever the
    // switch says.
    upload.sharingEnabled = telemetry::isResearchSharingEnabled() && !upload.endpoint.empty();
    m_engine->addService(std::make_unique<telemetry::TelemetryUploader>(outboxStore, std::move(upload)));

    if (!renderService) {
        // Benchmarks of the simulation alone: nothing is drawn.
        return Ok{};
    }
    // Drawn last in every frame.
    RenderService* rs = &m_engine->addService(std::move(renderService));
    if (m_options.screenshotEvery > 0) {
        rs->setScreenshotEvery(m_options.screenshotEvery, m_options.screenshotDir);
    }
    return Ok{};
}

Status GameApp::applySettings() {
    const std::filesystem::path settings = "settings.json";
    if (Status s = puzzle::WebLinks::loadSettings(settings); !s) {
        return s;
    }
    if (!m_options.webHost.empty()) {
        if (Status s = puzzle::WebLinks::setHost(m_options.webHost); !s) {
            return makeError("--web-host: " + s.error());
        }
    }
    if (m_options.headless) {
        // Headless runs never start a browser; they say what they would have opened.
        setUrlOpener([](const std::string& url) -> Status {
            logInfo("SYSTEM: [" + url + "] not opened in a headless run");
            return Ok{};
        });
    }
    puzzle::WebLinks::setOpener([](const std::string& url) { return openWebPage(url); });
    return Ok{};
}

Status GameApp::start() {
    Status services = installServices();
    if (!services) {
        return services;
    }
    if (Status s = applySettings(); !s) {
        return s;
    }
    Status list = m_engine->loadBuildList("scenes/build.json");
    if (!list) {
        return list;
    }
    if (m_engine->sceneCountInBuild() == 0 && m_options.scene.empty()) {
        return makeError("SCENE: [build.json] the build list is empty");
    }
    if (!m_options.inputScript.empty()) {
        auto script = loadInputScript(m_options.inputScript);
        if (!script) {
            return Error{script.error()};
        }
        m_engine->service<InputService>()->playScript(std::move(script.value()));
    }
    const std::string& scene = m_options.scene;
    if (scene.empty()) {
        return m_engine->loadSceneNow(0);
    }
    // A build index as text ("2"). More digits than an int holds make no index: the engine then
    // refuses the text as an unknown scene, as it does an index past the build.
    const bool byIndex = scene.size() <= 9 && scene.find_first_not_of("0123456789") == std::string::npos;
    const int index = byIndex ? std::stoi(scene) : m_engine->buildIndexOf(scene);
    if (index > 0 && index < m_engine->sceneCountInBuild()) {
        // A later scene of the build starts as if reached from the menu: the boot scene comes up
        // first (its singletons start in the first frame and stay), and the frame ends in the
        // scene asked for instead of the one the boot scene would go on to.
        if (Status boot = m_engine->loadSceneNow(0); !boot) {
            return boot;
        }
        m_engine->loadScene(index);
        return Ok{};
    }
    return m_engine->loadSceneNow(scene);
}

int GameApp::runBot() {
    if (m_options.bot == "blocks") {
        return runBlocksBot();
    }
    if (modes::isModesBot(m_options.bot)) {
        // The small modes have no end of their own: their bots play until --frames have run.
        auto bump = modes::ModesBotOptions::parseBump(m_options.botModes);
        if (!bump) {
            logError("APP: [bot] " + bump.error());
            return 2;
        }
        modes::ModesBotOptions options;
        options.bump = bump.value();
        options.frames = m_options.frames < 0 ? 600 : m_options.frames;
        options.dt = m_options.dt;
        m_framesRun = options.frames;
        RenderService* rs = RenderService::find(*m_engine);
        if (rs && !m_options.screenshot.empty()) {
            options.beforeLastFrame = [rs, path = m_options.screenshot] { rs->requestScreenshot(path); };
        }
        return modes::runModesBot(*m_engine, m_options.bot, options,
                                  [](const std::string& line) { std::printf("%s\n", line.c_str()); });
    }
    if (m_options.bot != "puzzle") {
        logError("APP: [bot] unknown bot '" + m_options.bot + "' (known: puzzle, blocks, physics, rna)");
        return 2;
    }
    auto modes = puzzle::PuzzleBotModes::parse(m_options.botModes);
    if (!modes) {
        logError("APP: [bot] " + modes.error());
        return 2;
    }
    puzzle::PuzzleBotOptions options;
    options.modes = modes.value();
    options.levels = m_options.botLevels;
    options.dt = m_options.dt;
    const puzzle::PuzzleBotResult result = puzzle::runPuzzleBot(
        *m_engine, options, [](const std::string& line) { std::printf("%s\n", line.c_str()); });
    m_framesRun = result.frames;
    drainOutbox();
    return result.finished ? 0 : 1;
}

int GameApp::run() {
    if (!m_options.bot.empty()) {
        return runBot();
    }
    RenderService* rs = RenderService::find(*m_engine);
    using Clock = std::chrono::steady_clock;
    auto last = Clock::now();
    while (!m_engine->quitRequested() && (m_options.frames < 0 || m_framesRun < m_options.frames)) {
        const bool lastFrame = m_options.frames >= 0 && m_framesRun + 1 == m_options.frames;
        if (lastFrame && rs && !m_options.screenshot.empty()) {
            rs->requestScreenshot(m_options.screenshot);
        }
        float dt = static_cast<float>(m_options.dt);
        if (!m_options.headless) {
            // A window runs on real time; vsync paces the loop.
            auto now = Clock::now();
            dt = std::chrono::duration<float>(now - last).count();
            last = now;
            if (dt <= 0.0f) {
                dt = 1.0f / 240.0f;
            }
        }
        m_engine->frame(dt);
        ++m_framesRun;
    }
    if (m_options.headless) {
        drainOutbox();
    }
    if (rs && !rs->lastScreenshotStatus()) {
        return 1;
    }
    return 0;
}

int GameApp::runBlocksBot() {
    auto mode = blocks::parseBlocksBotMode(m_options.botModes);
    if (!mode) {
        logError("APP: [bot] " + mode.error());
        return 2;
    }
    blocks::BlocksBotOptions options;
    options.mode = mode.value();
    options.levels = m_options.botLevels;
    options.developer = m_options.botDeveloper;
    options.dt = m_options.dt;
    const blocks::BlocksBotResult result = blocks::runBlocksBot(
        *m_engine, options, [](const std::string& line) { std::printf("%s\n", line.c_str()); });
    m_framesRun = result.frames;
    return result.finished ? 0 : 1;
}

void GameApp::drainOutbox() {
    // A headless run (bots included) hands its rounds to the endpoint before it exits, for a few
    // seconds at most; what is left stays queued for the next run.
    if (auto* uploader = m_engine->service<telemetry::TelemetryUploader>()) {
        if (uploader->hasEndpoint() && uploader->status().queued > 0) {
            (void)uploader->drain(5.0);
        }
    }
}

std::string GameApp::summary() const {
    char line[160];
    std::snprintf(line, sizeof line, "frames=%lld time=%.3f objects=%zu scene=%s",
                  static_cast<long long>(m_framesRun), static_cast<double>(m_engine->clock().time()),
                  m_engine->liveObjectCount(), m_engine->activeSceneName().c_str());
    return line;
}

} // namespace qv
