#pragma once

// Shared pieces of the session tests: an engine over the small test scenes with a real (in-memory
// SQLite) preference store, and drivers that play a docked round and a level-completed screen
// through the session's own operations. The scenes carry the real widgets, animators, dock,
// spawner and touch manager the level flow talks to.

#include "platform/core/log.h"
#include "platform/data/binding.h"
#include "platform/scene/component.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/button.h"
#include "puzzle/session/game_manager_puzzle.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::puzzle::test {

/// tests/puzzle/data.
std::filesystem::path dataDir();

// --- Fixture -----------------------------------------------------------------------------------

/// A fresh engine over tests/puzzle/data with an in-memory preference store and the test build
/// list. Frames are a quarter second, so waits of whole and half seconds end on a frame exactly.
class PuzzleTest : public ::testing::Test {
public:
    static constexpr float kFrame = 0.25f;

    void SetUp() override;
    void TearDown() override;

    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) {
            engine->frame(dt);
        }
    }
    /// Loads a scene now and runs one frame, so its components have started.
    void enter(const std::string& scene);
    /// Boots: the boot scene creates the session.
    void boot() { enter("Boot"); }
    [[nodiscard]] GameManagerPuzzle& session();

    /// The first live T; fails the test when there is none.
    template <class T> T& the() {
        T* found = engine->findObjectOfType<T>();
        if (!found) {
            ADD_FAILURE() << "no " << typeid(T).name() << " in the loaded scenes";
            std::abort();
        }
        return *found;
    }
    /// The button on the object named `name`.
    ui::Button& button(const std::string& name) { return on<ui::Button>(name); }
    /// The component T on the object named `name`; fails the test when there is none.
    template <class T> T& on(const std::string& name) {
        GameObject* object = engine->find(name);
        T* found = object ? object->getComponent<T>() : nullptr;
        if (!found) {
            ADD_FAILURE() << "no " << typeid(T).name() << " on an object named " << name;
            std::abort();
        }
        return *found;
    }

    /// Calls a component's bindable operation through the registry, as a scene binding does.
    static void call(Component& component, const std::string& operation, const ArgValue& arg = {});

    /// A correct dock as the round's correct-dock sequence reports it to the session.
    void dockRound(float timeLeft, int points);
    /// The start of a level-completed screen as its tally reports it to the session.
    void passLevelCompletedScreen(int bonus = 0);

    /// Runs frames until the active scene is `scene` or `seconds` pass; the seconds it took, or
    /// -1 when it never arrived.
    float secondsUntilScene(const std::string& scene, float seconds);

    std::unique_ptr<Engine> engine;

private:
    std::filesystem::path m_previousRoot;
};

} // namespace qv::puzzle::test
