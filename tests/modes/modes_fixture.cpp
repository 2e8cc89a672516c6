/*
 * Builds a fresh engine for each test with in-memory preferences, injectable touch input and
 * physics, and advances it in fixed frames. SetUp registers the services and then reads the build
 * list, after which a test can load a scene by its name; a renderer joins only when a test asks
 * for pictures. The finger helpers turn world points into screen points, inject the event and run
 * one frame, so consecutive events reach the engine in separate frames.
 */
#include "modes/modes_fixture.h"

#include "platform/data/assets.h"
#include "platform/input/input_service.h"
#include "platform/physics/physics_service.h"
#include "platform/prefs/prefs_service.h"
#include "platform/render/render_service.h"

#include <filesystem>

namespace qv::modes::test {

void ModesTest::SetUp() {
    setAssetsRoot(QV_GAME_ASSETS);
    EngineConfig config;
    config.seed = 20261225;
    engine = std::make_unique<Engine>(config);
    auto store = PrefsStore::openInMemory();
    ASSERT_TRUE(store.ok());
    engine->addService(std::make_unique<PrefsService>(std::move(store.value())));
    input = &engine->addService(std::make_unique<InputService>());
    input->setScreenSize(screen);
    engine->addService(std::make_unique<PhysicsService>());
    const Status list =
        engine->loadBuildList(std::filesystem::path(QV_GAME_ASSETS) / "scenes" / "build.json");
    ASSERT_TRUE(list.ok()) << list.error();
}

void ModesTest::TearDown() { engine.reset(); }

void ModesTest::loadScene(const std::string& name) {
    const Status loaded = engine->loadSceneNow(name);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
}

void ModesTest::addRenderer(PixelSize size) {
    screen = size;
    input->setScreenSize(size);
    RenderServiceOptions options;
    options.target.size = size;
    options.sketchUnseenFrames = true; // only the saved frames are looked at
    auto installed = RenderService::install(*engine, options);
    ASSERT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error());
    render = installed.value();
}

// Needs addRenderer first, since render is null until then. The request comes before the frame
// because that frame draws the picture.
void ModesTest::snapshot(const std::string& name) {
    ASSERT_NE(render, nullptr);
    const std::filesystem::path dir(QV_MODES_SCREENS_DIR);
    std::filesystem::create_directories(dir);
    const std::string file =
        (dir / (name + "_" + std::to_string(screen.w) + "x" + std::to_string(screen.h) + ".png")).string();
    render->requestScreenshot(file);
    frames(1);
    EXPECT_TRUE(render->lastScreenshotStatus().ok());
    EXPECT_TRUE(std::filesystem::exists(file)) << file;
}

void ModesTest::frames(int n) {
    for (int i = 0; i < n; ++i) {
        engine->frame(kFrame);
    }
}

bool ModesTest::runUntil(const std::function<bool()>& done, float limit) {
    // The condition is tested before each frame, so one that already holds costs no frame; the
    // call after the loop covers the last frame run.
    for (float t = 0.0f; t < limit; t += kFrame) {
        if (done()) {
            return true;
        }
        engine->frame(kFrame);
    }
    return done();
}

int64_t ModesTest::press(Vec2 world) {
    const int64_t id = ++m_nextTouch;
    input->injectTouchDown(id, input->worldToScreen(world));
    frames(1);
    return id;
}

void ModesTest::move(int64_t touch, Vec2 world) {
    input->injectTouchMove(touch, input->worldToScreen(world));
    frames(1);
}

void ModesTest::lift(int64_t touch) {
    input->injectTouchUp(touch);
    frames(1);
}

void ModesTest::slide(int64_t touch, Vec2 from, Vec2 target, float step) {
    Vec2 at = from;
    // Each pass covers at most step units and the last lands exactly on target, which ends the
    // loop: 0.5 units at step 0.2 takes moves of 0.2, 0.2 and 0.1.
    for (int i = 0; i < 1000 && !(at == target); ++i) {
        const Vec2 d = target - at;
        const float length = d.length();
        at = length > step ? at + d * (step / length) : target;
        move(touch, at);
    }
}

} // namespace qv::modes::test
