#pragma once

// Shared pieces of the falling-block tests: an engine with an in-memory preference store, real
// input (fingers and mouse injected through the input service), physics, tweens and pointer-over
// events over the game's own templates; a board scene written from JSON; and helpers that press,
// slide and release at board cells.

#include "blocks/board/game.h"
#include "blocks/piece/tetromino.h"
#include "platform/core/log.h"
#include "platform/scene/engine.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>

namespace qv::blocks::test {

using nlohmann::json;

class BlocksTest : public ::testing::Test {
public:
    static constexpr float kFrame = 0.02f;
    /// The board camera: 20 x 35 cells on a 540 x 960 screen.
    static constexpr float kCameraSize = 18.0f;
    static constexpr Vec2 kCameraAt{9.5f, 16.0f};

    void SetUp() override;
    void TearDown() override;

    /// Store values for the level the board starts in.
    void setLevel(int difficulty, int group, float speed = 1.0f);

    /// The board scene's objects: board (tag GameController, with `gameFields` over the defaults),
    /// level flow (tag UIController, `flowFields`), swipe (tag SwipeController, `control`), bin,
    /// score line at `scoreLineY`, bonuses, rating graphics, the slide target.
    [[nodiscard]] static json boardObjects(const json& gameFields = json::object(),
                                           const json& flowFields = json::object(), int control = 1,
                                           float scoreLineY = 12.0f);
    /// Writes the objects as a scene file named after the running test and loads it; runs no frame.
    void loadScene(const json& objects);
    /// Loads the board scene and runs two frames (the board spawns its first round, its pieces start).
    void startBoard(const json& gameFields = json::object(), const json& flowFields = json::object(),
                    int control = 1, float scoreLineY = 12.0f);

    void frames(int n);
    void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }
    bool runUntil(const std::function<bool()>& done, float limit);

    [[nodiscard]] Game& board();
    [[nodiscard]] Tetromino* kino(int slot) { return board().kinoAt(slot); }
    /// The piece of the drop standing in this lane (x), or nullptr.
    [[nodiscard]] Tetromino* pieceInLane(int lane);

    // --- Pointer ---------------------------------------------------------------------------------
    [[nodiscard]] Vec2 screenOf(Vec2 world) const;
    void pointerTo(Vec2 world);
    /// Primary button down at the point, held for a second frame.
    void press(Vec2 world);
    void slideTo(Vec2 world);
    void release();
    void secondaryDown(Vec2 world);
    void secondaryUp();
    /// A tap (primary down, held, up after `hold` seconds) at the world point.
    void tap(Vec2 world, float hold);

    /// Moves the drop's pieces to rest at `y` (no fall while the test arranges them).
    void holdDropAt(float y);

    std::unique_ptr<Engine> engine;
    LogCapture log;
};

} // namespace qv::blocks::test
