/*
 * Runs the shipped scenes headless for end-to-end tests. SetUp points the assets root at the
 * shipped assets and builds an engine; a test then calls start() to boot and either drives the bot
 * through play() or steps frames itself with runUntil(), pressButton() and textOf(). The bot's
 * lines gather in `lines`, which transcript() turns into a failure message. A test may call
 * makeEngine() again before start() to change the store.
 */
#include "shipped_game_fixture.h"

#include "platform/data/assets.h"
#include "platform/input/input_service.h"
#include "platform/physics/physics_service.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/game_object.h"
#include "platform/tween/tween_service.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"

namespace qv::puzzle::test {

namespace fs = std::filesystem;

void ShippedGameTest::SetUp() {
    m_previousRoot = assetsRoot();
    setAssetsRoot(QV_GAME_ASSETS);
    makeEngine();
}

void ShippedGameTest::TearDown() {
    // The engine goes first, while the assets root it was built under is still set.
    engine.reset();
    setAssetsRoot(m_previousRoot);
}

void ShippedGameTest::makeEngine(const fs::path& prefsFile) {
    // The old engine is destroyed before the store is opened, so a second engine on the same file
    // reads what the first one left there.
    engine.reset();
    engine = std::make_unique<Engine>();
    auto store = prefsFile.empty() ? PrefsStore::openInMemory() : PrefsStore::open(prefsFile);
    ASSERT_TRUE(store.ok()) << store.error();
    engine->addService(std::make_unique<PrefsService>(std::move(store.value())));
    engine->addService(std::make_unique<InputService>());
    engine->addService(std::make_unique<PhysicsService>());
    TweenService::install(*engine);
    Status list = engine->loadBuildList(fs::path(QV_GAME_ASSETS) / "scenes" / "build.json");
    ASSERT_TRUE(list.ok()) << list.error();
}

void ShippedGameTest::start(const std::string& scene) {
    Status boot = engine->loadSceneNow("Boot");
    ASSERT_TRUE(boot.ok()) << boot.error();
    // Loading creates components without starting them; these frames let Boot's run before another
    // scene loads. `scene` itself gets no frame here, so a test can still change authored values.
    engine->frame(1.0f / 60.0f);
    engine->frame(1.0f / 60.0f);
    if (!scene.empty()) {
        Status level = engine->loadSceneNow(scene);
        ASSERT_TRUE(level.ok()) << level.error();
    }
}

PuzzleBotResult ShippedGameTest::play(PuzzleBotModes modes, int levels) {
    PuzzleBotOptions options;
    options.modes = modes;
    options.levels = levels;
    options.maxFrames = 60 * 60 * 30;
    return runPuzzleBot(*engine, options, [this](const std::string& line) { lines.push_back(line); });
}

bool ShippedGameTest::runUntil(const std::function<bool()>& done, double seconds) {
    // The condition is tested before each frame, so one that already holds costs none; 1.5 seconds
    // allows 90 frames.
    for (int frame = 0; frame < static_cast<int>(seconds * 60.0); ++frame) {
        if (done()) {
            return true;
        }
        engine->frame(1.0f / 60.0f);
    }
    return done();
}

bool ShippedGameTest::pressButton(const std::string& name) {
    for (ui::Button* button : engine->findObjectsOfType<ui::Button>()) {
        if (button->gameObject().name() == name) {
            // True means the button was found, even when it is greyed and the press has no effect.
            button->press();
            return true;
        }
    }
    return false;
}

std::string ShippedGameTest::textOf(const std::string& name) const {
    for (ui::Text* text : engine->findObjectsOfType<ui::Text>()) {
        if (text->gameObject().name() == name) {
            return text->text();
        }
    }
    return "<none>";
}

std::string ShippedGameTest::transcript() const {
    std::string out;
    for (const std::string& line : lines) {
        out += "\n  " + line;
    }
    return out;
}

} // namespace qv::puzzle::test
