/*
 * Drives a real engine through rounds of the puzzle for the tests, with injected touches in place
 * of a player. A test loads a scene, steps frames until the round is in play, then drags keys and
 * reads back the session, the spawner or the sound history. Keys and dock are paired by comparing
 * matching IDs found on their child components. The finger's touch id and position persist between
 * drags, so one touch can span several calls.
 */
#include "round_flow_support.h"

#include "audio/sound.h"
#include "platform/audio/sound_event.h"
#include "platform/audio/sound_player.h"
#include "platform/data/assets.h"
#include "platform/input/input_service.h"
#include "platform/physics/physics_service.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/game_object.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/round/check_point.h"
#include "puzzle/round/check_to_point.h"
#include "puzzle/round/dock_to_start_position.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/spawn_manager.h"

#include <algorithm>

namespace qv::puzzle::test {

std::filesystem::path flowDataDir() { return std::filesystem::path(QV_ROUND_FLOW_TEST_DATA); }

// Runs before each test. The old assets root is kept so that TearDown can put it back, and
// preferences live in memory, so nothing saved by one test reaches the next.
void RoundFlowTest::SetUp() {
    m_previousRoot = assetsRoot();
    setAssetsRoot(flowDataDir());
    engine = std::make_unique<Engine>();
    auto store = PrefsStore::openInMemory();
    ASSERT_TRUE(store.ok());
    engine->addService(std::make_unique<PrefsService>(std::move(store.value())));
    engine->addService(std::make_unique<InputService>());
    engine->addService(std::make_unique<PhysicsService>());
    Status list = engine->loadBuildList(flowDataDir() / "scenes" / "build.json");
    ASSERT_TRUE(list.ok()) << list.error();
}

void RoundFlowTest::TearDown() {
    // The engine goes first, while the assets root it was built under is still set.
    engine.reset();
    setAssetsRoot(m_previousRoot);
}

// Checks the condition before each frame and once more after the last, so a condition already true
// costs no frame, and a limit of 0 still gets one check.
bool RoundFlowTest::runUntil(const std::function<bool()>& done, float limit) {
    for (float t = 0.0f; t < limit; t += kFrame) {
        if (done()) {
            return true;
        }
        engine->frame(kFrame);
    }
    return done();
}

void RoundFlowTest::load(const std::string& scene) {
    // Boot is loaded only when no session is alive; a later load in the same test keeps the
    // current session and its counts.
    if (!GameManagerPuzzle::Instance()) {
        Status boot = engine->loadSceneNow("Boot");
        ASSERT_TRUE(boot.ok()) << boot.error();
        frames(1);
    }
    Status loaded = engine->loadSceneNow(scene);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
}

void RoundFlowTest::playUntilRoundReady() {
    const bool ready = runUntil(
        [this] {
            SpawnManager* s = engine->findObjectOfType<SpawnManager>();
            if (!s || s->roundsSpawned() == 0 || !s->countDown ||
                s->countDown->state() != CountDown::State::Counting || !s->dockToStartPosition->positioned) {
                return false;
            }
            // An empty list passes this check, while a key that is gone or still moving in holds
            // the round back.
            return std::all_of(s->proteinPuzzleScriptComponentsListSpawned.begin(),
                               s->proteinPuzzleScriptComponentsListSpawned.end(),
                               [](const Ref<ProteinPuzzle>& k) { return k && k->positioned; });
        },
        10.0f);
    if (!ready) {
        std::string lines;
        for (const LogLine& line : log.lines()) {
            lines += "\n  " + line.text;
        }
        FAIL() << "the round never came into play; the log:" << lines;
    }
}

GameManagerPuzzle& RoundFlowTest::session() {
    GameManagerPuzzle* live = GameManagerPuzzle::Instance();
    if (!live) {
        // A reference must be returned and there is nothing to refer to, so the failure is
        // recorded and the process stops.
        ADD_FAILURE() << "no session is alive";
        std::abort();
    }
    return *live;
}

SpawnManager& RoundFlowTest::spawner() { return the<SpawnManager>(); }

namespace {

int dockId(Engine& engine) {
    const DockingLogicPuzzle* dock = engine.findObjectOfType<DockingLogicPuzzle>();
    const CheckPoint* sensor = dock ? dock->gameObject().getComponentInChildren<CheckPoint>() : nullptr;
    return sensor ? sensor->proteinDockMatchingID : -1;
}

int keyId(ProteinPuzzle& key) {
    const CheckToPoint* marker = key.gameObject().getComponentInChildren<CheckToPoint>();
    // The fallback differs from dockId's -1, so a key without a marker never matches a dock
    // without a sensor.
    return marker ? marker->proteinKeyMatchingID : -2;
}

} // namespace

ProteinPuzzle& RoundFlowTest::rightKey() {
    for (const Ref<ProteinPuzzle>& key : spawner().proteinPuzzleScriptComponentsListSpawned) {
        if (key && keyId(*key) == dockId(*engine)) {
            return *key;
        }
    }
    ADD_FAILURE() << "no key of this round fits its dock";
    std::abort();
}

ProteinPuzzle& RoundFlowTest::wrongKey() {
    for (const Ref<ProteinPuzzle>& key : spawner().proteinPuzzleScriptComponentsListSpawned) {
        if (key && keyId(*key) != dockId(*engine)) {
            return *key;
        }
    }
    ADD_FAILURE() << "every key of this round fits its dock";
    std::abort();
}

void RoundFlowTest::drag(ProteinPuzzle& key, const std::vector<Vec2>& path, bool lift) {
    InputService& input = *engine->service<InputService>();
    Ref<ProteinPuzzle> held(&key);
    // Zero means no finger is down. After a drag that did not lift, the next one carries on from
    // the finger's last position and does not press on the key again.
    if (m_down == 0) {
        m_down = ++m_touch;
        m_fingerAt = key.transform().position().xy();
        input.injectTouchDown(m_down, input.worldToScreen(m_fingerAt));
        frames(1);
    }
    // Small steps, so the physics sweep meets every sensor on the way, as a finger would.
    for (Vec2 target : path) {
        while (held && !held->docked && Vec2::distance(m_fingerAt, target) > 1e-4f) {
            const Vec2 d = target - m_fingerAt;
            // A target 0.6 away takes three frames: 0.25, 0.25, then the last 0.1 exactly onto it,
            // which ends the loop. Docking or losing the key ends the whole path, since the
            // remaining targets fail the same test.
            m_fingerAt = d.length() > 0.25f ? m_fingerAt + d * (0.25f / d.length()) : target;
            input.injectTouchMove(m_down, input.worldToScreen(m_fingerAt));
            frames(1);
        }
    }
    frames(3);
    if (lift) {
        liftFinger();
    }
}

void RoundFlowTest::liftFinger() {
    if (m_down == 0) {
        return;
    }
    InputService& input = *engine->service<InputService>();
    input.injectTouchUp(m_down, input.worldToScreen(m_fingerAt));
    // Clearing the id makes a second lift do nothing and gives the next drag a fresh touch.
    m_down = 0;
    frames(1);
}

void RoundFlowTest::dockRightKey() {
    DockingLogicPuzzle& dock = the<DockingLogicPuzzle>();
    const Vec2 snap = dock.CheckPointSnap->transform().position().xy();
    // Come in from above, so that the identity marker is in the sensor before the charges meet.
    drag(rightKey(), {snap + Vec2{0.0f, 1.5f}, snap});
}

// Counts only Play events, from the first entry of that name that has a source. Zero can therefore
// also mean that there is no catalogue or no such entry.
int RoundFlowTest::plays(const std::string& sound) const {
    const AudioManager* catalogue = AudioManager::instance();
    if (!catalogue) {
        return 0;
    }
    for (const Sound& entry : catalogue->sounds) {
        if (entry.name == sound && entry.audioSource) {
            const auto& history = entry.audioSource->history();
            return static_cast<int>(std::count_if(history.begin(), history.end(), [](const SoundEvent& e) {
                return e.action == SoundAction::Play;
            }));
        }
    }
    return 0;
}

} // namespace qv::puzzle::test
