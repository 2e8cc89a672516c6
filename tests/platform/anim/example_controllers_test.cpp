// The controllers shipped in assets/resources/Animators, played on real frames: the fade panel,
// the quarter turns (generic and the puzzle keys'), the life-lost pulse and the badge pop.

#include "anim_test_support.h"

#include "platform/core/math.h"

namespace qv::test {
namespace {

using ExampleControllers = AnimatorTest;

// Three different r, g and b values make a clip that writes more than alpha show up. The fade
// lasts one second: alpha is 0.5 halfway and exactly 0 at the end.
TEST_F(ExampleControllers, FadePanelFadesOutAtRoundStartAndInAtGameOver) {
    Animator* fade = animatedFromResource("FadePanel", "FadePanel");
    auto* panel = fade->getComponent<AnimProbe>();
    panel->setColor(Color{0.1f, 0.2f, 0.3f, 1.0f});
    run(0.5f);
    EXPECT_EQ(panel->color().a, 1.0f) << "idle leaves the authored alpha";

    fade->play("FadePanelImage");
    EXPECT_EQ(panel->color().a, 1.0f);
    run(0.5f);
    EXPECT_NEAR(panel->color().a, 0.5f, 1e-5f);
    run(0.5f);
    EXPECT_EQ(panel->color(), (Color{0.1f, 0.2f, 0.3f, 0.0f})) << "ends exactly transparent, tint untouched";
    // A further second past the end: the state neither loops nor leaves, so the panel stays
    // transparent until another state is played.
    run(1.0f);
    EXPECT_EQ(panel->color().a, 0.0f);
    EXPECT_EQ(fade->currentStateName(), "FadePanelImage");

    fade->play("GameOverAnim");
    run(1.0f);
    EXPECT_EQ(panel->color().a, 1.0f);
}

// Each trigger adds 90 degrees to the current angle, which grows 90, 180, 270, 360 without
// wrapping. The end angles are compared exactly, since small errors would add up over the turns.
TEST_F(ExampleControllers, QuarterTurnTurnsAFurtherNinetyPerTriggerAndSnapsExactly) {
    Animator* turner = animatedFromResource("key", "QuarterTurn");
    Transform& t = turner->transform();
    for (int i = 1; i <= 4; ++i) {
        turner->setTrigger("turn");
        run(0.12f);
        // Strictly between two stops after 0.12 s: in the third round the angle lies above 180 and
        // below 270.
        EXPECT_GT(t.localRotation(), 90.0f * static_cast<float>(i - 1));
        EXPECT_LT(t.localRotation(), 90.0f * static_cast<float>(i));
        run(0.3f);
        EXPECT_EQ(t.localRotation(), 90.0f * static_cast<float>(i));
        EXPECT_EQ(turner->currentStateName(), "Idle");
    }
    EXPECT_EQ(t.localRotation(), 360.0f);
    EXPECT_EQ(wrapDegrees(t.localRotation()), 0.0f);

    // A start nudged off the grid still lands on it.
    t.setLocalRotation(89.97f);
    turner->setTrigger("turn");
    // A plain +90 would give 179.97; the expected 180 shows that the end of the turn is rounded to
    // a quarter.
    run(0.4f);
    EXPECT_EQ(t.localRotation(), 180.0f);

    // A second trigger during a turn waits for its end, then turns again.
    turner->setTrigger("turn");
    run(0.1f);
    turner->setTrigger("turn");
    // The 0.7 s in total cover both turns, 180 to 270 and 270 to 360. The trigger then reads false
    // because the second turn consumed it.
    run(0.6f);
    EXPECT_EQ(t.localRotation(), 360.0f);
    EXPECT_FALSE(turner->isTriggerSet("turn"));
}

TEST_F(ExampleControllers, KeyQuarterTurnFollowsMakeRotateAndTheTriggerCycle) {
    Animator* key = animatedFromResource("key", "KeyQuarterTurn");
    Transform& t = key->transform();
    struct Step {
        const char* trigger; // nullptr: makeRotate = 1
        float angle;
        const char* state;
    };
    // Runs past Rotate360 to cover the way back to Rotate90 and one step on. The test leaves
    // makeRotate at 1 meanwhile, and that must not disturb the triggers.
    const Step steps[] = {{nullptr, 90.0f, "Rotate90"},
                          {"rotateTrigger2", 180.0f, "Rotate180"},
                          {"rotateTrigger3", 270.0f, "Rotate270"},
                          {"rotateTrigger4", 360.0f, "Rotate360"},
                          {"rotateTrigger1", 90.0f, "Rotate90"},
                          {"rotateTrigger2", 180.0f, "Rotate180"}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.state);
        if (s.trigger) {
            key->setTrigger(s.trigger);
        } else {
            key->setInteger("makeRotate", 1);
        }
        run(0.1f);
        // Mid-turn it is within the quarter below its target; 360 -> 90 starts again from 0.
        EXPECT_LT(t.localRotation(), s.angle);
        EXPECT_GT(t.localRotation(), s.angle - 90.0f);
        run(0.2f);
        EXPECT_EQ(t.localRotation(), s.angle);
        EXPECT_EQ(key->currentStateName(), s.state);
    }

    // A key that spawned at 180 degrees: "makeRotate" 2, then the next tap fires "rotateTrigger3".
    Animator* spawned = animatedFromResource("spawned", "KeyQuarterTurn");
    spawned->transform().setLocalRotation(180.0f);
    // The integer must select a state that fits 180 without turning the key, so that
    // rotateTrigger3 can go on to 270.
    spawned->setInteger("makeRotate", 2);
    run(0.3f);
    EXPECT_EQ(spawned->transform().localRotation(), 180.0f);
    spawned->setTrigger("rotateTrigger3");
    run(0.3f);
    EXPECT_EQ(spawned->transform().localRotation(), 270.0f);
}

TEST_F(ExampleControllers, LifeLostPulseSwellsAndSettlesBackToOne) {
    Animator* life = animatedFromResource("life", "LifeLostPulse");
    Transform& t = life->transform();
    life->play("LiveGoneAnim");
    run(0.16f);
    EXPECT_GT(t.localScale().x, 1.25f);
    EXPECT_EQ(t.localScale().x, t.localScale().y);
    run(0.3f);
    EXPECT_EQ(t.localScale(), (Vec2{1.0f, 1.0f}));
    EXPECT_EQ(life->currentStateName(), "Idle");

    // Lost again during a pulse: the pulse restarts and still settles at 1.
    life->play("LiveGoneAnim");
    run(0.1f);
    // Replayed 0.1 s into the first pulse: ending at exactly 1 shows that the scale left by the
    // cut-off pulse is not carried over.
    life->play("LiveGoneAnim");
    run(0.5f);
    EXPECT_EQ(t.localScale(), (Vec2{1.0f, 1.0f}));
}

TEST_F(ExampleControllers, BadgePopsEachTimeItIsShown) {
    Animator* badge = animatedFromResource("NewBestImage", "BadgePop");
    GameObject& object = badge->gameObject();
    Transform& t = badge->transform();
    // The second round begins with setActive(true) instead of a fresh load, so showing the object
    // again must restart the pop from scale 0.
    for (int shown = 0; shown < 2; ++shown) {
        SCOPED_TRACE(shown);
        EXPECT_EQ(t.localScale(), (Vec2{0.0f, 0.0f})) << "starts small before its first frame";
        float peak = 0.0f;
        for (int i = 0; i < 20; ++i) {
            frames(1);
            peak = std::max(peak, t.localScale().x);
        }
        EXPECT_NEAR(peak, 1.2f, 1e-3f) << "overshoots to 1.2 (sampled a frame either side of its key)";
        frames(10);
        EXPECT_EQ(t.localScale(), (Vec2{1.0f, 1.0f}));
        object.setActive(false);
        frames(3);
        object.setActive(true);
    }
}

} // namespace
} // namespace qv::test
