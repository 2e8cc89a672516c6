/*
 * Sets up and drives a falling-block board for tests, with no renderer installed. SetUp() builds
 * the engine and its services; startBoard() then describes a scene as JSON, saves it, loads it and
 * runs the first frames. After that the test moves time itself, and the pointer helpers turn world
 * positions into screen positions, inject the event and run the frames it needs to take effect.
 * The level is passed through the stored preferences, so call setLevel() before loading the scene
 * that should use it.
 */
#include "blocks/support/blocks_fixture.h"

#include "blocks/shell/player_prefs_manager.h"
#include "platform/data/assets.h"
#include "platform/input/input_service.h"
#include "platform/input/pointer_over.h"
#include "platform/physics/physics_service.h"
#include "platform/prefs/prefs_service.h"
#include "platform/render/camera_view.h"
#include "platform/scene/game_object.h"
#include "platform/tween/tween_service.h"

#include <filesystem>
#include <fstream>

namespace qv::blocks::test {

void BlocksTest::SetUp() {
    setAssetsRoot(QV_GAME_ASSETS);
    EngineConfig config;
    // A fixed seed makes the engine's random choices repeat from run to run.
    config.seed = 20261225;
    engine = std::make_unique<Engine>(config);
    auto store = PrefsStore::openInMemory();
    ASSERT_TRUE(store.ok());
    engine->addService(std::make_unique<PrefsService>(std::move(store.value())));
    auto& input = engine->addService(std::make_unique<InputService>());
    input.setScreenSize(PixelSize{540, 960});
    // The input service is handed a camera directly; screenOf(), and with it every pointer helper,
    // converts through this view.
    CameraView view;
    view.position = kCameraAt;
    view.orthographicSize = kCameraSize;
    input.setWorldCamera(view);
    engine->addService(std::make_unique<PhysicsService>());
    PointerOverService::install(*engine);
    TweenService::install(*engine);
    engine->setBuildList({"Board"}, QV_BLOCKS_TEST_OUTPUT);
    // Has to follow the PrefsService, since the level is written to that store. Tests that want
    // another level call setLevel() again.
    setLevel(1, 1);
}

void BlocksTest::TearDown() { engine.reset(); }

void BlocksTest::setLevel(int difficulty, int group, float speed) {
    PlayerPrefsManager::SetDifficulty(static_cast<float>(difficulty));
    PlayerPrefsManager::SetPiecesTypes(static_cast<float>(group));
    PlayerPrefsManager::SetSpeed(speed);
}

// Returns the scene's object list. The short names in the fields, such as "flow", "line" and
// "spark", refer to the "id" of objects further down, so change both ends together.
json BlocksTest::boardObjects(const json& gameFields, const json& flowFields, int control, float scoreLineY) {
    json game = {{"type", "Game"},
                 {"uiController", "flow"},
                 {"bonusManager", "bonus"},
                 {"scoreLine", "line"},
                 {"Ok", "ok"},
                 {"Good", "good"},
                 {"Great", "great"},
                 {"CorrectShape", "shape"},
                 {"sparkEffect", "spark"},
                 {"ScoreLineAnimation", true},
                 {"au_bad", "LiveLostSound"},
                 {"au_good", "WinningSound"},
                 {"au_change", "OnSwipeSound"}};
    // Key by key, the caller's fields replace the defaults or add to them: {"ScoreLineAnimation":
    // false} switches off only that one. Both arguments must be JSON objects; an empty one changes
    // nothing.
    for (auto it = gameFields.begin(); it != gameFields.end(); ++it) {
        game[it.key()] = it.value();
    }
    json flow = {{"type", "UIController"}, {"id", "flow"}};
    for (auto it = flowFields.begin(); it != flowFields.end(); ++it) {
        flow[it.key()] = it.value();
    }
    // The brace depth matters: a list of pairs that each start with a string becomes a JSON
    // object, so a component list needs one more pair of braces to be an array.
    return json::array({
        {{"name", "Board"}, {"tag", "GameController"}, {"components", {game, {{"type", "SoundPlayer"}}}}},
        {{"name", "Flow"}, {"tag", "UIController"}, {"components", {flow}}},
        {{"name", "Swipe"},
         {"tag", "SwipeController"},
         {"components", {{{"type", "SwipeGestures"}, {"Control", control}}}}},
        {{"name", "Bonus"}, {"components", {{{"type", "BonusManager"}, {"id", "bonus"}}}}},
        {{"template", "Prefabs/Blocks/Bin"}, {"position", {24, 12}}},
        {{"template", "Prefabs/Blocks/ScoreLine"}, {"id", "line"}, {"position", {9.5, scoreLineY}}},
        {{"template", "Prefabs/Blocks/Ok"}, {"id", "ok"}, {"position", {-15.5, 20}}},
        {{"template", "Prefabs/Blocks/Good"}, {"id", "good"}, {"position", {-15.5, 20}}},
        {{"template", "Prefabs/Blocks/Great"}, {"id", "great"}, {"position", {-15.5, 20}}},
        {{"template", "Prefabs/Blocks/Spark"}, {"id", "spark"}, {"position", {9.5, 3}}},
        {{"name", "SlideTarget"}, {"id", "shape"}, {"position", {40, 2}}},
    });
}

void BlocksTest::loadScene(const json& objects) {
    std::filesystem::create_directories(QV_BLOCKS_TEST_OUTPUT);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterised tests have slashes in their names, which would be taken as folders. Suite
    // "Shapes/Lane" with test "Drops/0" is saved as Shapes_Lane_Drops_0.json.
    for (char& c : name) {
        if (c == '/') {
            c = '_';
        }
    }
    const std::filesystem::path file = std::filesystem::path(QV_BLOCKS_TEST_OUTPUT) / (name + ".json");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the engine reads it.
    std::ofstream(file) << json{{"objects", objects}}.dump(1);
    const Status loaded = engine->loadSceneNow(file.string());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
}

void BlocksTest::startBoard(const json& gameFields, const json& flowFields, int control, float scoreLineY) {
    loadScene(boardObjects(gameFields, flowFields, control, scoreLineY));
    // The board starts and spawns in the first frame; its pieces start in the next.
    frames(2);
}

void BlocksTest::frames(int n) {
    for (int i = 0; i < n; ++i) {
        engine->frame(kFrame);
    }
}

// Checks before each frame, so a condition that already holds costs no time. The last check covers
// the final frame; false means the limit ran out, and the caller has to test for it.
bool BlocksTest::runUntil(const std::function<bool()>& done, float limit) {
    const int n = static_cast<int>(limit / kFrame);
    for (int i = 0; i < n; ++i) {
        if (done()) {
            return true;
        }
        engine->frame(kFrame);
    }
    return done();
}

Game& BlocksTest::board() {
    GameObject* o = engine->findWithTag("GameController");
    if (!o || !o->getComponent<Game>()) {
        ADD_FAILURE() << "no board";
        // A reference must be returned and there is no board to refer to, so the test program
        // stops here.
        std::abort();
    }
    return *o->getComponent<Game>();
}

// The cast drops the fraction, so a piece at x 5.5 is in lane 5. Slots without a piece are
// skipped, and the first match wins.
Tetromino* BlocksTest::pieceInLane(int lane) {
    for (int i = 0; i < 4; ++i) {
        Tetromino* k = kino(i);
        if (k && static_cast<int>(k->transform().position().x) == lane) {
            return k;
        }
    }
    return nullptr;
}

Vec2 BlocksTest::screenOf(Vec2 world) const { return engine->service<InputService>()->worldToScreen(world); }

void BlocksTest::pointerTo(Vec2 world) {
    engine->service<InputService>()->injectPointerMove(screenOf(world));
    frames(1);
}

void BlocksTest::press(Vec2 world) {
    engine->service<InputService>()->injectButtonDown(PointerButton::Primary, screenOf(world));
    // The board learns the pointer's cell in its own update, after the pointer-over handlers ran:
    // a selection happens in the second frame the button is held.
    frames(2);
}

// Meant for use between press() and release(): the button is still down, so the move is a drag.
void BlocksTest::slideTo(Vec2 world) {
    engine->service<InputService>()->injectPointerMove(screenOf(world));
    frames(1);
}

void BlocksTest::release() {
    engine->service<InputService>()->injectButtonUp(PointerButton::Primary);
    frames(1);
}

void BlocksTest::secondaryDown(Vec2 world) {
    engine->service<InputService>()->injectButtonDown(PointerButton::Secondary, screenOf(world));
    frames(1);
}

void BlocksTest::secondaryUp() {
    engine->service<InputService>()->injectButtonUp(PointerButton::Secondary);
    frames(1);
}

void BlocksTest::tap(Vec2 world, float hold) {
    engine->service<InputService>()->injectButtonDown(PointerButton::Primary, screenOf(world));
    seconds(hold - kFrame);
    release(); // the up frame: `hold` seconds after the down frame
}

// Parks the pieces at one height so a test can work on them without racing the fall. Keeping x
// leaves each piece in its lane, and the zero speed has to go with the move or they would fall on
// from y.
void BlocksTest::holdDropAt(float y) {
    for (int i = 0; i < 4; ++i) {
        if (Tetromino* k = kino(i)) {
            const Vec3 p = k->transform().position();
            k->transform().setPosition(Vec3{p.x, y, p.z});
            k->fallingSpeed = 0.0f;
        }
    }
}

} // namespace qv::blocks::test
