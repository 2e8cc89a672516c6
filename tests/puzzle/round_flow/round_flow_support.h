#pragma once

// Shared pieces of the round-flow tests: an engine with real physics, input and an in-memory
// preference store over the small scenes in data/ (a level of three key positions and five test
// key/dock pairs), a finger that drags and taps through the input service, and two stand-in
// widgets for the countdown display.

#include "audio/audio_manager.h"
#include "platform/core/log.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"
#include "puzzle/session/game_manager_puzzle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::puzzle {
class ProteinPuzzle;
class SpawnManager;
} // namespace qv::puzzle

namespace qv::puzzle::test {

/// tests/puzzle/round_flow/data.
std::filesystem::path flowDataDir();

class RoundFlowTest : public ::testing::Test {
public:
    /// The physics step: every frame runs exactly one fixed step.
    static constexpr float kFrame = 0.02f;

    void SetUp() override;
    void TearDown() override;

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->frame(kFrame);
        }
    }
    void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }
    /// Runs frames until `done` holds or `limit` seconds pass; false when it never held.
    bool runUntil(const std::function<bool()>& done, float limit);

    /// Boots (session, sounds), then loads `scene` without running a frame: its components are
    /// created, not started, so a test may change authored values first.
    void load(const std::string& scene);
    /// Runs until the level's first round is in play: keys arrived, dock risen, countdown running.
    void playUntilRoundReady();

    [[nodiscard]] GameManagerPuzzle& session();
    [[nodiscard]] SpawnManager& spawner();
    template <class T> T& the() {
        T* found = engine->findObjectOfType<T>();
        if (!found) {
            ADD_FAILURE() << "no " << typeid(T).name() << " in the loaded scenes";
            std::abort();
        }
        return *found;
    }

    /// The key of this round that fits the dock, and the others.
    [[nodiscard]] ProteinPuzzle& rightKey();
    [[nodiscard]] ProteinPuzzle& wrongKey();
    /// Drags `key` with an injected finger taken at its root, through each of `path` (world
    /// positions for the root) in small steps, then lifts unless `lift` is false (the finger stays
    /// down until `liftFinger`).
    void drag(ProteinPuzzle& key, const std::vector<Vec2>& path, bool lift = true);
    void liftFinger();
    /// Drags the right key onto the dock's snap point: the round docks.
    void dockRightKey();
    /// Times a sound of the catalogue was asked for.
    [[nodiscard]] int plays(const std::string& sound) const;

    std::unique_ptr<Engine> engine;
    LogCapture log;

private:
    std::filesystem::path m_previousRoot;
    int64_t m_touch = 100;
    int64_t m_down = 0; // the finger still down, 0 when none
    Vec2 m_fingerAt;
};

} // namespace qv::puzzle::test
