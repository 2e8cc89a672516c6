#include "game_app.h"

#include "platform/core/log.h"
#include "platform/data/assets.h"
#include "platform/input/input_script.h"
#include "platform/input/input_service.h"
#include "platform/physics/physics_service.h"
#include "platform/prefs/data_dir.h"
#include "platform/tween/tween_service.h"
#include "platform/prefs/prefs_service.h"

#include <chrono>
#include <cstdio>
#include <random>
#include <thread>

namespace qv {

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
    installServices();
}

void GameApp::installServices() {
    // The player's store lives in the data directory; a headless run without one keeps it in
    // memory, so that runs stay repeatable.
    Result<PrefsStore> store = makeError("no store");
    if (!m_options.dataDir.empty()) {
        store = PrefsStore::openInDataDir(m_options.dataDir);
    } else if (!m_options.headless) {
        auto dir = defaultDataDir();
        store = dir ? PrefsStore::openInDataDir(dir.value()) : PrefsStore::openInMemory();
    } else {
        store = PrefsStore::openInMemory();
    }
    if (!store) {
        store = PrefsStore::openInMemory();
    }
    m_engine->addService(std::make_unique<PrefsService>(std::move(store.value())));

    // Frame order of the services: input is read first, physics steps in the fixed steps.
    m_engine->addService(std::make_unique<InputService>());
    m_engine->addService(std::make_unique<PhysicsService>());
    TweenService::install(*m_engine);
}

GameApp::~GameApp() = default;

Status GameApp::start() {
    Status list = m_engine->loadBuildList(assetsRoot() / "scenes" / "build.json");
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
    if (!scene.empty() && scene.find_first_not_of("0123456789") == std::string::npos) {
        return m_engine->loadSceneNow(std::stoi(scene));
    }
    return m_engine->loadSceneNow(scene);
}

int GameApp::run() {
    const auto frameTime = std::chrono::duration<double>(m_options.dt);
    while (!m_engine->quitRequested() && (m_options.frames < 0 || m_framesRun < m_options.frames)) {
        auto begin = std::chrono::steady_clock::now();
        m_engine->frame(static_cast<float>(m_options.dt));
        ++m_framesRun;
        if (!m_options.headless) {
            // Without a window to pace us yet, keep real time.
            std::this_thread::sleep_until(begin + frameTime);
        }
    }
    return 0;
}

std::string GameApp::summary() const {
    char line[160];
    std::snprintf(line, sizeof line, "frames=%lld time=%.3f objects=%zu scene=%s",
                  static_cast<long long>(m_framesRun), static_cast<double>(m_engine->clock().time()),
                  m_engine->liveObjectCount(), m_engine->activeSceneName().c_str());
    return line;
}

} // namespace qv
