/*
 * Runs the real engine for the round tests: scenes are built as JSON, loaded through a file,
 * stepped by frames and played with injected touches. Each basic touch helper turns a world point
 * into a screen point where it needs one, injects the touch and runs one frame, so its effect can
 * be checked on return. Dragging and double tapping share one remembered finger, while holding a
 * key against the dock uses a touch of its own that the caller lifts. The helpers that pick keys
 * and the dock need a spawned round, which playUntilRoundReady() waits for. Session events are
 * recorded only from the moment a test subscribes, after its scene is loaded.
 */
#include "keys_fixture.h"

#include "audio/audio_manager.h"
#include "platform/audio/sound_event.h"
#include "platform/audio/sound_player.h"
#include "platform/data/assets.h"
#include "platform/input/input_service.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/physics_service.h"
#include "platform/prefs/prefs_service.h"
#include "platform/render/camera_view.h"
#include "platform/scene/game_object.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/round/check_point.h"
#include "puzzle/round/check_to_point.h"
#include "puzzle/round/dock_fit.h"
#include "puzzle/round/dock_to_start_position.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/rotate_snap.h"
#include "puzzle/round/spawn_manager.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace qv::puzzle::test {

namespace {

// A key without a marker gets -1, which rightKey() then compares with the dock's id like any other
// value.
int matchingIdOf(const ProteinPuzzle& key) {
    const CheckToPoint* marker = key.gameObject().getComponentInChildren<CheckToPoint>();
    return marker ? marker->proteinKeyMatchingID : -1;
}

// Stream formatting drops trailing zeros, so 33.0f becomes "33", the form the tests compare with;
// std::to_string would give "33.000000".
std::string number(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

} // namespace

// Tests with several cases also call this by hand on the same fixture object, so the recorded
// events and the finger state are cleared here and not left to construction. Touch ids are not
// reset and go on rising.
void KeysTest::SetUp() {
    events.clear();
    m_percentages.clear();
    m_fingerDown = false;
    setAssetsRoot(QV_GAME_ASSETS);
    EngineConfig config;
    config.seed = 20260101;
    engine = std::make_unique<Engine>(config);
    // Preferences live in memory only, so nothing saved in one case is found by the next.
    auto store = PrefsStore::openInMemory();
    ASSERT_TRUE(store.ok());
    engine->addService(std::make_unique<PrefsService>(std::move(store.value())));
    auto& input = engine->addService(std::make_unique<InputService>());
    input.setScreenSize(PixelSize{540, 960});
    CameraView view;
    view.orthographicSize = kCameraSize;
    input.setWorldCamera(view);
    engine->addService(std::make_unique<PhysicsService>());
}

void KeysTest::TearDown() { engine.reset(); }

// The objects that the other helpers lean on: session() aborts when no game manager is alive, and
// plays() returns 0 when there is no audio manager.
json KeysTest::sessionObjects() {
    return json::array({
        {{"name", "Session"}, {"components", {{{"type", "GameManagerPuzzle"}, {"InitialTotalLives", 3}}}}},
        {{"template", "Prefabs/AudioManager"}},
        {{"name", "Touch"}, {"components", {{{"type", "FingerManager"}}}}},
    });
}

// Entries in `settings` and `spawnerFields` replace the defaults key by key. A list given there
// replaces the whole default list and is not merged with it. Anything that is not an object, such
// as null, leaves the defaults alone. The fade object is returned along with the level because
// FadeInAnimation refers to it by its id.
json KeysTest::levelObjects(const json& settings, bool spawner, const json& spawnerFields) {
    json level = {{"type", "LevelManagerPuzzle"},
                  {"mainTimerOfThisLevel", 24},
                  {"proteinsSpeedToStartPosition", 20},
                  {"RepulsionForce", 300},
                  {"FadeInAnimation", "fade"},
                  {"proteinPositions", json::array({json::array({-2.6, 6, 0}), json::array({0, 6, 0}),
                                                    json::array({2.6, 6, 0})})},
                  {"dockSpawnPosition", json::array({0, -7, 0})},
                  {"proteinsKeysListTOSpawn",
                   {"Prefabs/Keys/Amylase", "Prefabs/Keys/Trypsin", "Prefabs/Keys/Lysozyme"}},
                  {"proteinsDocksListTOSpawn",
                   {"Prefabs/Docks/Amylase", "Prefabs/Docks/Trypsin", "Prefabs/Docks/Lysozyme"}}};
    if (settings.is_object()) {
        level.update(settings);
    }
    json components = json::array(
        {level, {{"type", "PointScoreLogic"}}, {{"type", "CountDown"}}, {{"type", "DockToStartPosition"}}});
    if (spawner) {
        json s = {{"type", "SpawnManager"},
                  {"TimeDelayBeforeSpawning", 0.5},
                  {"timeDelayAfterSessionEnded", 1.0},
                  {"timeDelayFor3DRevealing", 1.0},
                  {"timeDelayFor3Danimation", 1.0}};
        if (spawnerFields.is_object()) {
            s.update(spawnerFields);
        }
        components.push_back(s);
    }
    return json::array({
        {{"name", "Level"}, {"components", components}},
        {{"id", "fade"},
         {"name", "Fade"},
         {"components", {{{"type", "Animator"}, {"controller", "FadePanel"}}}}},
    });
}

void KeysTest::loadScene(const json& objects) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    // Parameterized tests have a '/' in their names, which would be read as a directory in the
    // path.
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path dir(QV_KEYS_TEST_OUTPUT);
    std::filesystem::create_directories(dir);
    const std::filesystem::path file = dir / (name + ".json");
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the engine opens it. A test that loads several scenes overwrites its own file.
    std::ofstream(file) << json{{"objects", objects}}.dump(2);
    const Status loaded = engine->loadSceneNow(file.string());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
}

void KeysTest::frames(int n) {
    for (int i = 0; i < n; ++i) {
        engine->frame(frameTime);
    }
}

// The condition is checked before each frame and once more after the last, so a change made by the
// final frame still counts. With a limit of 1 s and quarter-second frames, that is four frames and
// up to five checks.
bool KeysTest::runUntil(const std::function<bool()>& done, float limit) {
    for (float t = 0.0f; t < limit; t += frameTime) {
        if (done()) {
            return true;
        }
        engine->frame(frameTime);
    }
    return done();
}

GameManagerPuzzle& KeysTest::session() {
    GameManagerPuzzle* live = GameManagerPuzzle::Instance();
    if (!live) {
        ADD_FAILURE() << "no session is alive";
        // A reference has to be returned and there is none to give, so the failure is reported
        // first and then the whole test program stops.
        std::abort();
    }
    return *live;
}

GameObject& KeysTest::object(const std::string& name) {
    GameObject* found = engine->find(name);
    if (!found) {
        ADD_FAILURE() << "no object " << name;
        std::abort();
    }
    return *found;
}

Vec2 KeysTest::screenOf(Vec2 world) const { return engine->service<InputService>()->worldToScreen(world); }

int64_t KeysTest::press(Vec2 world) {
    // Every press gets a new id, so a later tap is never taken for the continuation of an earlier
    // touch.
    const int64_t touch = ++m_nextTouch;
    engine->service<InputService>()->injectTouchDown(touch, screenOf(world));
    frames(1);
    return touch;
}

void KeysTest::moveFinger(int64_t touch, Vec2 world) {
    engine->service<InputService>()->injectTouchMove(touch, screenOf(world));
    frames(1);
}

void KeysTest::lift(int64_t touch) {
    engine->service<InputService>()->injectTouchUp(touch);
    frames(1);
}

// Remembers one finger only. Lift it before pressing again: a second press overwrites the id, and
// fingerUp() could no longer release the first touch.
void KeysTest::fingerDown(Vec2 world) {
    m_fingerDown = true;
    m_fingerAt = world;
    m_touch = press(world);
}

void KeysTest::fingerMove(Vec2 world) {
    m_fingerAt = world;
    moveFinger(m_touch, world);
}

void KeysTest::fingerUp() {
    m_fingerDown = false;
    lift(m_touch);
}

// `target` is where the key should end up, not the finger. With `lift` false the finger stays
// down, and the next drag continues from there.
void KeysTest::drag(ProteinPuzzle& key, Vec2 target, float step, bool lift) {
    // A finger still down from an earlier drag goes on holding the key.
    const Vec2 start = m_fingerDown ? m_fingerAt : key.transform().position().xy();
    if (!m_fingerDown) {
        fingerDown(start);
    }
    // Read after the press, which has already run a frame. If the finger holds the key 0.2 to the
    // right of its position, the finger's target moves 0.2 to the right as well.
    const Vec2 grabOffset = start - key.transform().position().xy();
    target = target + grabOffset;
    const float distance = Vec2::distance(start, target);
    // Rounded up so that no move is longer than `step`: a distance of 1 with a step of 0.3 gives
    // four moves of 0.25. A zero distance still sends one move.
    const int steps = std::max(1, static_cast<int>(std::ceil(distance / step)));
    for (int i = 1; i <= steps; ++i) {
        // The key may dock (and be re-parented) on the way; the finger goes on regardless.
        fingerMove(start + (target - start) * (static_cast<float>(i) / static_cast<float>(steps)));
    }
    if (lift) {
        fingerUp();
    }
}

void KeysTest::doubleTap(ProteinPuzzle& key) {
    const Vec2 at = key.transform().position().xy();
    for (int tap = 0; tap < 2; ++tap) {
        fingerDown(at);
        fingerUp();
    }
    seconds(0.4f); // the quarter-turn clip lasts 0.2 s
}

void KeysTest::playUntilRoundReady() {
    const bool ready = runUntil(
        [this] {
            SpawnManager* s = engine->findObjectOfType<SpawnManager>();
            // The order matters: each reference is tested before it is used. The round count also
            // keeps an empty key list from passing as ready, since all_of is true for an empty
            // range.
            if (!s || s->roundsSpawned() == 0 || !s->countDown ||
                s->countDown->state() != CountDown::State::Counting || !s->dockToStartPosition ||
                !s->dockToStartPosition->positioned) {
                return false;
            }
            return std::all_of(s->proteinPuzzleScriptComponentsListSpawned.begin(),
                               s->proteinPuzzleScriptComponentsListSpawned.end(),
                               [](const Ref<ProteinPuzzle>& k) { return k && k->positioned; });
        },
        10.0f);
    ASSERT_TRUE(ready) << "the round never came into play";
    seconds(0.3f); // spawn-time turn animations end
}

SpawnManager& KeysTest::spawner() { return the<SpawnManager>(); }

DockingLogicPuzzle& KeysTest::roundDock() { return the<DockingLogicPuzzle>(); }

// The right key is the first spawned one whose marker id equals the id of the dock's sensor.
// Without a sensor no key matches, and the program stops.
ProteinPuzzle& KeysTest::rightKey() {
    const CheckPoint* sensor = roundDock().gameObject().getComponentInChildren<CheckPoint>();
    for (const Ref<ProteinPuzzle>& k : spawner().proteinPuzzleScriptComponentsListSpawned) {
        if (k && sensor && matchingIdOf(*k) == sensor->proteinDockMatchingID) {
            return *k.get();
        }
    }
    ADD_FAILURE() << "no key of this round fits its dock";
    std::abort();
}

ProteinPuzzle& KeysTest::wrongKey() {
    ProteinPuzzle& right = rightKey();
    for (const Ref<ProteinPuzzle>& k : spawner().proteinPuzzleScriptComponentsListSpawned) {
        if (k && k.get() != &right) {
            return *k.get();
        }
    }
    ADD_FAILURE() << "this round has a single key";
    std::abort();
}

namespace {

/// Where a ray along x from `origin` first meets a solid collider of `object`; nullopt when it
/// misses.
std::optional<Vec2> solidEdge(Engine& engine, GameObject& object, Vec2 origin, float direction) {
    for (const RaycastHit2D& hit :
         engine.service<PhysicsService>()->raycastAll(origin, Vec2{direction, 0.0f}, 20.0f)) {
        // Triggers are skipped because a dock's sensor and charge sites are not its outline. Only
        // colliders on the object itself count, not those on its children. The first match is
        // returned, so the hits must come nearest first.
        if (!hit.collider->isTrigger() && &hit.collider->gameObject() == &object) {
            return hit.point;
        }
    }
    return std::nullopt;
}

} // namespace

// Brings the key to the side of the dock it is already on and returns the touch still down; the
// bump comes when the caller lifts it. The failure path also returns a pressed touch, so lifting
// is valid either way.
int64_t KeysTest::holdAgainstDock(ProteinPuzzle& key, DockingLogicPuzzle& dock) {
    const Vec2 dockAt = dock.transform().position().xy();
    const float side = key.transform().position().x >= dockAt.x ? 1.0f : -1.0f;
    const float height = dockAt.y - 0.7f;
    // The dock's outer wall at that height, and the key's edge that will face it.
    const auto wall = solidEdge(*engine, dock.gameObject(), Vec2{dockAt.x + side * 10.0f, height}, -side);
    const Vec2 keyAt = key.transform().position().xy();
    // The ray starts on the dock's side of the key and so meets the edge that will touch the wall.
    // For a key to the right of the dock it starts 10 units to its left and runs right.
    const auto edge = solidEdge(*engine, key.gameObject(), Vec2{keyAt.x - side * 10.0f, keyAt.y}, side);
    EXPECT_TRUE(wall && edge) << "no solid outline to bump";
    if (!wall || !edge) {
        return press(keyAt);
    }
    const float reach = std::fabs(keyAt.x - edge->x);
    // Leaves an overlap of 0.05: with the wall at x = 1 and a reach of 0.5 on the right side, the
    // key is held at 1.45 and its edge lies at 0.95.
    const Vec2 against{wall->x + side * (reach - 0.05f), height};
    // Sideways at the key's own height first, then to the bump height one unit clear of the
    // contact, then straight in, so the key meets the wall from the side.
    const Vec2 route[] = {Vec2{against.x + side * 1.0f, keyAt.y}, Vec2{against.x + side * 1.0f, against.y},
                          against};
    const int64_t touch = press(keyAt);
    Vec2 at = keyAt;
    for (const Vec2& to : route) {
        const int steps = std::max(1, static_cast<int>(std::ceil(Vec2::distance(at, to) / 0.2f)));
        for (int i = 1; i <= steps; ++i) {
            moveFinger(touch, at + (to - at) * (static_cast<float>(i) / static_cast<float>(steps)));
        }
        at = to;
    }
    return touch;
}

void KeysTest::dockRightKey(bool lift) {
    ProteinPuzzle& key = rightKey();
    auto fit = findKeyFit(key, roundDock());
    ASSERT_TRUE(fit.has_value()) << "the round's key does not fit its dock";
    for (int i = 0; i < fit->quarterTurns; ++i) {
        doubleTap(key);
    }
    // Asked again after the taps: the root position used below must belong to the turned key, and
    // zero remaining turns proves that the taps worked.
    fit = findKeyFit(key, roundDock());
    ASSERT_TRUE(fit.has_value() && fit->quarterTurns == 0) << "the taps did not turn the key into its fit";
    // The finger stays down between the two drags. The key first goes to 1.5 above its fit in
    // coarse steps, then down in steps of at most 0.05, so that it meets the charge sites
    // gradually.
    drag(key, fit->rootPosition + Vec2{0.0f, 1.5f}, 0.1f, false);
    drag(key, fit->rootPosition, 0.05f, lift);
}

// Counts the starts of a sound since its player was created. An unknown name also gives 0, so a
// test that expects silence passes with a misspelt name too.
int KeysTest::plays(const std::string& sound) const {
    const AudioManager* catalogue = AudioManager::instance();
    if (!catalogue) {
        return 0;
    }
    for (const Sound& s : catalogue->sounds) {
        if (s.name == sound && s.audioSource) {
            const auto& history = s.audioSource->history();
            return static_cast<int>(std::count_if(history.begin(), history.end(), [](const SoundEvent& e) {
                return e.action == SoundAction::Play;
            }));
        }
    }
    return 0;
}

// Call it once for each loaded scene, since a second call on the same session would record every
// event twice. The entries keep the order in which the session raised them.
void KeysTest::recordSessionEvents() {
    GameManagerPuzzle& s = session();
    (void)s.OnScoreChanged.add([this](int v) { events.push_back("OnScoreChanged " + std::to_string(v)); });
    (void)s.OnScoreDockingPercentageChanged.add([this](float v) {
        m_percentages.push_back(v);
        events.push_back("OnScoreDockingPercentageChanged " + number(v));
    });
    (void)s.OnDockedPosition.add([this](Vec2) { events.push_back("OnDockedPosition"); });
    (void)s.OnRoundsGameCompleted.add(
        [this](int v) { events.push_back("OnRoundsGameCompleted " + std::to_string(v)); });
    (void)s.OnTimeStopped.add([this](float v) { events.push_back("OnTimeStopped " + number(v)); });
    (void)s.OnHighScoreChanged.add(
        [this](int v) { events.push_back("OnHighScoreChanged " + std::to_string(v)); });
}

std::vector<float> KeysTest::reportedPercentages() const { return m_percentages; }

} // namespace qv::puzzle::test
