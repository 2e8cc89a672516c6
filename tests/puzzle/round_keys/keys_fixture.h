#pragma once

// Shared pieces of the key and dock tests: an engine with real physics, input and an in-memory
// preference store over the game's own assets (templates, animators, sound catalogue); scenes
// written from JSON by the tests; a finger that presses, drags and double-taps through the input
// service; and a log of the session's events in the order they were raised.

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "puzzle/session/game_manager_puzzle.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::puzzle {
class DockingLogicPuzzle;
class ProteinPuzzle;
class SpawnManager;
} // namespace qv::puzzle

namespace qv::puzzle::test {

using nlohmann::json;

class KeysTest : public ::testing::Test {
public:
    /// One physics step per frame.
    static constexpr float kFrame = 0.02f;
    /// The world the fingers see: a portrait screen 16 units tall centred on the origin.
    static constexpr float kCameraSize = 8.0f;

    void SetUp() override;
    void TearDown() override;

    // --- Scenes ------------------------------------------------------------------------------
    /// The session, the game's sound catalogue and the finger manager.
    [[nodiscard]] static json sessionObjects();
    /// A level object: settings (with `settings` merged over short test defaults), the point
    /// logic, the countdown and the dock rise, and with `spawner` the round spawner, whose
    /// fields `spawnerFields` override. Plus the fade panel the level needs.
    [[nodiscard]] static json levelObjects(const json& settings, bool spawner,
                                           const json& spawnerFields = {});
    /// Writes the objects as a scene file named after the running test and loads it; runs no
    /// frame.
    void loadScene(const json& objects);

    /// Frames of `frameTime` seconds (kFrame unless a test sets it).
    void frames(int n);
    void seconds(float s) { frames(static_cast<int>(s / frameTime + 0.5f)); }
    /// Runs frames until `done` holds or `limit` seconds pass; false when it never held.
    bool runUntil(const std::function<bool()>& done, float limit);

    [[nodiscard]] GameManagerPuzzle& session();
    template <class T> T& the() {
        T* found = engine->findObjectOfType<T>();
        if (!found) {
            ADD_FAILURE() << "no " << typeid(T).name() << " in the loaded scenes";
            std::abort();
        }
        return *found;
    }
    [[nodiscard]] GameObject& object(const std::string& name);

    // --- Fingers -------------------------------------------------------------------------------
    /// A finger of its own goes down at `world` (one frame runs); its touch id.
    int64_t press(Vec2 world);
    void moveFinger(int64_t touch, Vec2 world);
    void lift(int64_t touch);
    /// The test's main finger.
    void fingerDown(Vec2 world);
    void fingerMove(Vec2 world);
    void fingerUp();
    /// Presses on `key` (or goes on with the finger still down from the last drag), moves it so
    /// that its root goes to `target` in steps of at most `step` world units a frame, and lifts
    /// when `lift`.
    void drag(ProteinPuzzle& key, Vec2 target, float step = 0.05f, bool lift = true);
    /// Two quick taps on the key (its tap gesture turns it), then waits for the turn to end.
    void doubleTap(ProteinPuzzle& key);

    // --- Round helpers -------------------------------------------------------------------------
    /// Runs until the spawner's round is in play: keys arrived, dock risen, countdown running.
    void playUntilRoundReady();
    [[nodiscard]] SpawnManager& spawner();
    /// The dock of this round and the key that fits it; a key that does not.
    [[nodiscard]] DockingLogicPuzzle& roundDock();
    [[nodiscard]] ProteinPuzzle& rightKey();
    [[nodiscard]] ProteinPuzzle& wrongKey();
    /// Takes `key` round the outside of `dock` to its outer side wall, below the charge sites, and
    /// holds it there just touching the wall: let go, it bumps the dock. The finger's touch id.
    int64_t holdAgainstDock(ProteinPuzzle& key, DockingLogicPuzzle& dock);
    /// Turns the right key as its fit needs and drags it down onto the dock from above, keeping
    /// the finger down when `lift` is false.
    void dockRightKey(bool lift = true);

    // --- What happened -------------------------------------------------------------------------
    /// Times a sound of the catalogue was asked for.
    [[nodiscard]] int plays(const std::string& sound) const;
    /// From now on every session event is appended to `events` as "Name value".
    void recordSessionEvents();
    /// The docking percentages reported to the session since `recordSessionEvents`.
    [[nodiscard]] std::vector<float> reportedPercentages() const;

    std::unique_ptr<Engine> engine;
    LogCapture log;
    std::vector<std::string> events;
    float frameTime = kFrame;

private:
    [[nodiscard]] Vec2 screenOf(Vec2 world) const;

    std::vector<float> m_percentages;
    int64_t m_nextTouch = 500;
    int64_t m_touch = 0;
    bool m_fingerDown = false;
    Vec2 m_fingerAt;
};

} // namespace qv::puzzle::test
