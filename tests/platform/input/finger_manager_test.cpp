/*
 * Feeds injected touches and mouse buttons through a FingerManager and checks the finger events,
 * taps and two-finger moves that come out. The fixture creates a manager and attaches a FingerLog
 * to it; tests inject input, step frames and compare the lines from take(), which empties the log
 * so that the next comparison covers only later events. Input has no effect until a step, so the
 * order of inject and step calls decides which frame an event belongs to. Durations are counted in
 * frames of 1/60 s. Only one manager is active at a time, which matters to the tests that bring a
 * second one.
 */
#include "input_fixture.h"

#include "platform/data/component_builder.h"
#include "platform/input/tap_gesture.h"

#include <filesystem>

namespace qv::test {

/// Counts the taps a scene's binding delivers.
class TapCounter : public Component {
public:
    int taps = 0;
    int lastArgument = 0;
    void count(int tapCount) {
        ++taps;
        lastArgument = tapCount;
    }
    // The scene file's binding reaches the method through this registered name, so renaming the
    // string breaks the scene data as well.
    static void reflect(ComponentBuilder<TapCounter>& b) { b.op("count", &TapCounter::count); }
};
QV_REGISTER_COMPONENT(TapCounter);

namespace {

class FingerManagerTest : public InputTest {
protected:
    FingerManagerTest() {
        manager = engine.createObject("Touch")->addComponent<FingerManager>();
        // Attached before a test adds handlers of its own, so the log is the first listener on
        // these events.
        log.attach(*manager);
    }

    /// A touch of `frames` frames at `at`, moving by `move` in its second frame, then `gap` idle frames.
    void tap(Vec2 at, int frames = 3, Vec2 move = {}, int gap = 0) {
        // A new id for each call keeps a tap from being mistaken for a touch that an earlier step
        // left down.
        input.injectTouchDown(++m_nextId, at);
        step();
        // The move is applied by the first of the remaining frames. With frames at 1, step(frames
        // - 1) runs nothing and the move would land in the same frame as the lift.
        if (move != Vec2{}) {
            input.injectTouchMove(m_nextId, at + move);
        }
        step(frames - 1);
        input.injectTouchUp(m_nextId);
        step();
        step(gap);
    }

    FingerManager* manager = nullptr;
    FingerLog log;

private:
    int64_t m_nextId = 0;
};

TEST_F(FingerManagerTest, DownHeldUpInOrderWithPositions) {
    input.injectTouchDown(1, {100, 200});
    step();
    // Touch id 1 is reported as finger index 0, and a finger that goes down also gets its first
    // held event in the same frame.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"down 0 (100,200)", "held 0 (100,200)"}));
    input.injectTouchDown(2, {300, 400});
    input.injectTouchMove(1, {120, 210});
    step();
    // Down events come before held events across all fingers, so finger 1's down precedes finger
    // 0's held.
    EXPECT_EQ(log.take(),
              (std::vector<std::string>{"down 1 (300,400)", "held 0 (120,210)", "held 1 (300,400)"}));
    step();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"held 0 (120,210)", "held 1 (300,400)"}));
    input.injectTouchUp(1, {130, 220});
    step();
    // Held comes before up, and the lifting finger gets no held event in its last frame.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"held 1 (300,400)", "up 0 (130,220)"}));
    input.injectTouchUp(2);
    step();
    // The lift was injected without a position, so the finger reports the last one it had.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"up 1 (300,400)"}));
    step();
    EXPECT_TRUE(log.take().empty());
}

TEST_F(FingerManagerTest, FingersCarryWorldPositionsAndAge) {
    // Default camera: orthographic size 5 over 960 pixels, 96 pixels per unit, origin at the centre.
    std::vector<Finger> seen;
    (void)manager->fingerHeld.add([&](const Finger& f) { seen.push_back(f); });
    input.injectTouchDown(1, {270, 480});
    step();
    input.injectTouchMove(1, {366, 576});
    step(3);
    // One frame before the move and three after it give four held events. Entry 1 is the frame of
    // the move: 96 pixels on each axis, which is one world unit.
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_TRUE(seen[0].down);
    EXPECT_FLOAT_EQ(seen[0].age, 0.0f);
    EXPECT_NEAR(seen[0].worldPosition.x, 0.0f, 1e-4f);
    EXPECT_NEAR(seen[0].worldPosition.y, 0.0f, 1e-4f);
    EXPECT_FALSE(seen[1].down);
    EXPECT_NEAR(seen[1].worldPosition.x, 1.0f, 1e-4f);
    EXPECT_NEAR(seen[1].worldPosition.y, 1.0f, 1e-4f);
    EXPECT_NEAR(seen[1].worldDelta.x, 1.0f, 1e-4f);
    EXPECT_NEAR(seen[1].startWorldPosition.x, 0.0f, 1e-4f);
    EXPECT_EQ(seen[1].screenDelta, (Vec2{96, 96}));
    EXPECT_EQ(seen[2].worldDelta, (Vec2{}));
    // Age is zero in the frame the finger goes down, so the fourth event is three frames old.
    EXPECT_NEAR(seen[3].age, 3 * kFrame, 1e-5f);
}

TEST_F(FingerManagerTest, SwitchedOffNothingReachesAnyone) {
    auto* tapper = engine.createObject("Tapper")->addComponent<TapGesture>();
    int taps = 0;
    (void)tapper->tapped.add([&](const Finger&) { ++taps; });

    manager->disableInput();
    tap({100, 100});
    input.injectButtonDown(PointerButton::Secondary, {10, 10});
    step();
    EXPECT_TRUE(log.take().empty());
    EXPECT_EQ(taps, 0);
    EXPECT_EQ(input.touchCount(), 0); // the service itself still reads input

    // A finger already down when the manager comes back on is ignored until it lifts.
    input.injectButtonUp(PointerButton::Secondary);
    input.injectTouchDown(50, {200, 200});
    step();
    manager->enableInput();
    step(2);
    input.injectTouchUp(50);
    input.injectTouchDown(51, {300, 300}); // index 0 is still listed, as Ended, this frame
    step();
    // Touch 50 went down while the manager was off, so its lift gives no "up 0". Touch 51 gets
    // index 1 because 0 is still taken.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"down 1 (300,300)", "held 1 (300,300)"}));
    step();
    // Touch 51 is still down here; a finger held elsewhere does not keep this tap from counting.
    tap({100, 100});
    EXPECT_EQ(taps, 1);
}

TEST_F(FingerManagerTest, SwitchingOffInsideAHandlerStopsTheFrame) {
    (void)manager->fingerDown.add([&](const Finger&) { manager->setEnabled(false); });
    input.injectTouchDown(1, {10, 10});
    input.injectTouchDown(2, {20, 20});
    step();
    // Both fingers went down in this frame, but the manager is disabled during the first down
    // event, so finger 1's down and both held events are dropped.
    EXPECT_EQ(log.take(), (std::vector<std::string>{"down 0 (10,10)"}));
}

TEST_F(FingerManagerTest, TapGestureCountsDurationAndMovement) {
    // maximumDuration 0.3 s is 18 frames; maximumMovement 16 dp is 9.6 pixels at 96 dpi.
    struct Tap {
        int frames;
        Vec2 move;
        int gapAfter;
    };
    struct Case {
        const char* label;
        int required;
        std::vector<Tap> taps;
        int fired;
    };
    // Each entry is {frames, move, gapAfter}. A gap or touch of 30 frames is 0.5 s, over the 0.3 s
    // limit. A move of (12,0) is 12 pixels, over 9.6, while (6,6) is about 8.5 and still counts.
    // When a pair has fired the count starts again, so three taps fire once and four fire twice.
    const std::vector<Case> cases = {
        {"single tap", 1, {{3, {}, 0}}, 1},
        {"double tap within the time", 2, {{3, {}, 6}, {3, {}, 0}}, 1},
        {"second tap begins too late", 2, {{3, {}, 30}, {3, {}, 0}}, 0},
        {"first touch held too long", 2, {{30, {}, 2}, {3, {}, 0}}, 0},
        {"a slow touch breaks the chain", 2, {{3, {}, 2}, {30, {}, 2}, {3, {}, 0}}, 0},
        {"moved too far", 1, {{3, {12, 0}, 0}}, 0},
        {"moved a little", 1, {{3, {6, 6}, 0}}, 1},
        {"three quick taps fire once", 2, {{2, {}, 2}, {2, {}, 2}, {2, {}, 2}}, 1},
        {"four quick taps fire twice", 2, {{2, {}, 2}, {2, {}, 2}, {2, {}, 2}, {2, {}, 2}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        GameObject* object = engine.createObject(c.label);
        auto* gesture = object->addComponent<TapGesture>();
        gesture->requiredTapCount = c.required;
        int fired = 0;
        (void)gesture->tapped.add([&](const Finger&) { ++fired; });
        for (const Tap& t : c.taps) {
            tap({200, 200}, t.frames, t.move, t.gapAfter);
        }
        EXPECT_EQ(fired, c.fired);
        // Removes the gesture at once, before the next case taps and before fired, which its
        // handler holds by reference, goes out of scope.
        engine.destroyImmediate(object);
    }
}

TEST_F(FingerManagerTest, TapBindingFromSceneDataIsCalledByName) {
    manager->setEnabled(false); // the scene brings its own manager
    ASSERT_TRUE(engine.loadSceneNow((std::filesystem::path(QV_INPUT_TEST_DATA) / "tap_scene.json").string()));
    auto* counter = engine.findObjectOfType<TapCounter>();
    ASSERT_NE(counter, nullptr);
    // Without an active manager no tap would arrive, and the zero expected after the first tap
    // would prove nothing.
    ASSERT_NE(input.fingerManager(), nullptr);
    tap({10, 10}, 2, {}, 3);
    EXPECT_EQ(counter->taps, 0);
    tap({10, 10}, 2, {}, 30);
    // The gap of 3 frames pairs the two taps: the binding is called once, on the second, and hands
    // over the tap count 2.
    EXPECT_EQ(counter->taps, 1);
    EXPECT_EQ(counter->lastArgument, 2);
    tap({10, 10}, 2, {}, 30); // too far apart to pair
    tap({10, 10}, 2, {}, 30);
    EXPECT_EQ(counter->taps, 1);
}

TEST_F(FingerManagerTest, SecondaryButtonIsTheTwoFingerMove) {
    std::vector<TwoFingerMove> moves;
    (void)manager->twoFingerMove.add([&](const TwoFingerMove& m) { moves.push_back(m); });

    // Desktop: the right button, no fingers.
    input.injectButtonDown(PointerButton::Secondary, {100, 100});
    step();
    input.injectPointerMove({196, 100});
    step();
    input.injectButtonUp(PointerButton::Secondary, {196, 196});
    step();
    // An extra frame after the release shows that nothing follows Ended: the count below stays at
    // three.
    step();
    EXPECT_TRUE(log.take().empty());
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].phase, GesturePhase::Began);
    EXPECT_EQ(moves[1].phase, GesturePhase::Held);
    EXPECT_EQ(moves[1].screenDelta, (Vec2{96, 0}));
    EXPECT_NEAR(moves[1].worldDelta.x, 1.0f, 1e-4f);
    EXPECT_EQ(moves[2].phase, GesturePhase::Ended);
    // The total runs from the press at (100,100) to the release at (196,196), unlike screenDelta,
    // which covers one frame.
    EXPECT_EQ(moves[2].screenTotal, (Vec2{96, 96}));

    // Touch screen: two fingers, their centre; the fingers report themselves as well.
    moves.clear();
    input.injectTouchDown(1, {100, 100});
    input.injectTouchDown(2, {300, 100});
    step();
    input.injectTouchMove(2, {300, 300});
    step();
    input.injectTouchUp(1);
    step();
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[0].screenPosition, (Vec2{200, 100}));
    // Moving one finger by 200 pixels moves the centre by half of that, from (200,100) to
    // (200,200).
    EXPECT_EQ(moves[1].screenDelta, (Vec2{0, 100}));
    // Lifting either finger ends the move, although the other is still down.
    EXPECT_EQ(moves[2].phase, GesturePhase::Ended);
    EXPECT_FALSE(log.take().empty());
}

TEST_F(FingerManagerTest, OneManagerAtATime) {
    LogCapture capture;
    auto* second = engine.createObject("Second")->addComponent<FingerManager>();
    EXPECT_TRUE(capture.contains("[Second] another finger manager is active"));
    FingerLog secondLog;
    secondLog.attach(*second);
    input.injectTouchDown(1, {1, 1});
    step();
    EXPECT_TRUE(secondLog.take().empty());
    EXPECT_FALSE(log.take().empty());
    EXPECT_EQ(input.fingerManager(), manager);

    // When the first goes, the waiting one takes over; the finger already down is not its own.
    engine.destroy(&manager->gameObject());
    step();
    // From here on the test uses only second, since manager belongs to the destroyed object.
    EXPECT_EQ(input.fingerManager(), second);
    input.injectTouchUp(1);
    input.injectTouchDown(2, {5, 5});
    step();
    // Touch 1 still occupies index 0 as Ended in this frame, so touch 2 becomes index 1. No "up 0"
    // appears, because second did not see that finger go down.
    EXPECT_EQ(secondLog.take(), (std::vector<std::string>{"down 1 (5,5)", "held 1 (5,5)"}));
}

} // namespace
} // namespace qv::test
