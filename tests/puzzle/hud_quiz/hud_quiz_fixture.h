#pragma once

// An engine over the HUD and quiz test scenes (data/scenes), as the game runs them: the real
// templates of the HUD, the level-completed screen and the quiz, the real sound catalogue (its
// players record what they are asked to play), input, and an in-memory SQLite preference store.
// The assets root is a fresh folder per test whose resources/ links the game's templates and
// animators and holds the question tables the test chooses (the game's own by default).

#include "platform/scene/engine.h"
#include "puzzle/session/game_manager_puzzle.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

namespace qv {
class InputService;
}

namespace qv::puzzle::test {

/// The game's assets (source tree).
std::filesystem::path gameAssets();

class HudQuizTest : public ::testing::Test {
public:
    /// A quarter second: the screens' waits (0.5, 1, 1.5, 2 s) end on a frame exactly.
    static constexpr float kFrame = 0.25f;

    void SetUp() override;
    void TearDown() override;

    /// Replaces / removes a question table of this test's resources ("Alevel" or "GCSE").
    void writeTable(const std::string& name, const std::string& text) const;
    void removeTable(const std::string& name) const;

    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) {
            engine->frame(dt);
        }
    }
    /// Runs frames for `seconds` of game time.
    void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }
    /// Loads a scene now and runs one frame, so its components have started.
    void enter(const std::string& scene);
    /// The boot scene: the session and the catalogue.
    void boot() { enter("Boot"); }
    [[nodiscard]] GameManagerPuzzle& session();

    /// The first live T; aborts the test when there is none.
    template <class T> T& the() {
        T* found = engine->findObjectOfType<T>();
        if (!found) {
            ADD_FAILURE() << "no " << typeid(T).name() << " in the loaded scenes";
            std::abort();
        }
        return *found;
    }

    /// Requests of the sound catalogue's players for the sound `name` since the test began.
    [[nodiscard]] static int sounds(const std::string& name);

    std::unique_ptr<Engine> engine;
    InputService* input = nullptr;
    std::filesystem::path assets;

private:
    std::filesystem::path m_previousRoot;
};

} // namespace qv::puzzle::test
