// Scrolling: the endless rise of a background over its span, and a sprite's picture sliding
// sideways with time.

#include "util_fixture.h"

#include "platform/render/sprite_renderer.h"
#include "util/background_move_script.h"
#include "util/tex_offset.h"

#include <cmath>

namespace qv::test {
namespace {

// Checks sideways and upward scrolling by stepping a real engine and comparing positions with
// worked numbers. The first test takes the wrap arithmetic alone, without an engine. The others
// open an engine, load a scene from JSON and step frames, then read the components' state and the
// captured log. Opening has to come before loading, since the load goes through the engine that
// open() creates.
TEST(BackgroundMoveScriptRemainder, IsPositiveAndBelowTheSpan) {
    const struct {
        float value;
        float span;
        float expected;
    } cases[] = {
        {0.0f, 3.0f, 0.0f},
        {-0.5f, 3.0f, 2.5f},
        {-3.0f, 3.0f, 0.0f},
        {-3.5f, 3.0f, 2.5f},
        {3.5f, 3.0f, 0.5f},
        {-7.25f, 2.0f, 0.75f},
        {-1e-9f, 3.0f, 0.0f}, // a remainder a hair below zero is
                              // the start again, never the span
        {-1.0f, 0.0f, 0.0f},
        {-1.0f, -2.0f, 0.0f},
    };
    for (const auto& c : cases) {
        // The tiny negative case shows why adding the span is not enough: -1e-9 + 3 rounds to
        // exactly 3.0 in float, which is the span itself, so the function has to turn that into 0.
        const float r = BackgroundMoveScript::positiveRemainder(c.value, c.span);
        EXPECT_NEAR(r, c.expected, 1e-5f) << c.value << " by " << c.span;
        // A span of zero or less has no range to lie in: the result is 0, and 0 < 0 would fail.
        if (c.span > 0.0f) {
            EXPECT_GE(r, 0.0f);
            EXPECT_LT(r, c.span);
        }
    }
}

class ScrollingTest : public UtilSceneTest {};

TEST_F(ScrollingTest, ABackgroundRisesOverItsSpanAndJumpsBack) {
    open({540, 960});
    ASSERT_TRUE(loadScene(R"({"objects": [{"name": "Backdrop", "position": [1, 4, 2], "components": [
        {"type": "BackgroundMoveScript", "scrollSpeed": 2, "scrollOffset": 3}]}]})")
                    .ok());
    GameObject* backdrop = find("Backdrop");
    auto* script = backdrop->getComponent<BackgroundMoveScript>();
    // Quarter-second frames: game time t moves the object 3 - 2t (mod 3) below its start.
    const struct {
        float time;
        float y;
    } steps[] = {{0.25f, 1.5f}, {0.5f, 2.0f},  {1.0f, 3.0f}, {1.25f, 3.5f},
                 {1.5f, 4.0f},  {1.75f, 1.5f}, {3.0f, 4.0f}};
    float time = 0.0f;
    for (const auto& s : steps) {
        // Time carries over from one sample to the next, so the step from 1.75 to 3.0 runs five
        // frames.
        while (time < s.time - 1e-4f) {
            engine->frame(0.25f);
            time += 0.25f;
        }
        SCOPED_TRACE("t = " + std::to_string(time));
        // The start must stay as loaded while the object moves; if it followed the object, the
        // offsets would add up.
        EXPECT_EQ(script->startPos, (Vec3{1.0f, 4.0f, 2.0f}));
        const Vec3 p = backdrop->transform().position();
        EXPECT_NEAR(p.y, s.y, 1e-4f);
        EXPECT_FLOAT_EQ(p.x, 1.0f);
        EXPECT_FLOAT_EQ(p.z, 2.0f);
        // newPos holds the wrapped distance below the start. At t = 1.75, 3 - 3.5 = -0.5 wraps to
        // 2.5, so y is 4 - 2.5 = 1.5.
        EXPECT_NEAR(script->newPos, 4.0f - s.y, 1e-4f);
    }
}

TEST_F(ScrollingTest, ABackgroundWithoutASpanStaysAtItsStart) {
    open({540, 960});
    ASSERT_TRUE(loadScene(R"({"objects": [{"name": "Backdrop", "position": [0, 2], "components": [
        {"type": "BackgroundMoveScript"}]}]})")
                    .ok());
    frames(10);
    EXPECT_EQ(find("Backdrop")->transform().position(), (Vec3{0.0f, 2.0f, 0.0f}));
    // Ten frames ran, so a count of one also proves that the warning is not repeated every frame.
    EXPECT_EQ(logs.count(LogLevel::Warning), 1);
    EXPECT_TRUE(logs.contains("scrollOffset must be positive"));
}

TEST_F(ScrollingTest, TexOffsetSlidesThePictureWithGameTime) {
    open({540, 960});
    ASSERT_TRUE(loadScene(R"({"objects": [
        {"name": "Lattice", "components": [{"type": "SpriteRenderer", "sprite": "demo/bands", "size": [9, 16]},
                                           {"type": "TexOffset", "scrollSpeed": 0.2}]},
        {"name": "Bare", "components": [{"type": "TexOffset"}]}]})")
                    .ok());
    auto* sprite = component<SpriteRenderer>("Lattice");
    for (int i = 0; i < 4; ++i) {
        engine->frame(0.5f);
    }
    // Four frames of 0.5 s (the engine counts at most a third of a second a frame).
    const float t = engine->clock().time();
    // With the cap, t is at most about 1.33 rather than 2, which puts the offset near 0.267.
    // Reading the clock keeps the expectation independent of the cap.
    EXPECT_NEAR(sprite->textureOffset().x, t * 0.2f, 1e-6f);
    EXPECT_FLOAT_EQ(sprite->textureOffset().y, 0.0f);
    EXPECT_EQ(component<TexOffset>("Lattice")->rend.get(), sprite);

    // Frames still run at time scale zero, but game time stands still, so the offset must keep its
    // earlier value.
    engine->clock().setTimeScale(0.0f);
    frames(3);
    EXPECT_NEAR(sprite->textureOffset().x, t * 0.2f, 1e-6f) << "paused game time holds the picture";
    EXPECT_TRUE(logs.contains("TexOffset needs a SpriteRenderer"));
}

} // namespace
} // namespace qv::test
