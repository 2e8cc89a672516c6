// Touch claimers: a layer over the game (the UI) takes touches as they go down, and the finger
// manager never sees them. These tests use a plain claimer for the left strip of the screen; the UI
// service's own claimer is tested with real widgets in tests/platform/ui.

#include "input_fixture.h"

#include "platform/input/tap_gesture.h"

namespace qv::test {
namespace {

// Touches going down left of this x (screen pixels) are claimed.
constexpr float kStrip = 100.0f;

class TouchClaimsTest : public InputTest {
protected:
    TouchClaimsTest() {
        manager = engine.createObject("Touch")->addComponent<FingerManager>();
        log.attach(*manager);
        tap = engine.createObject("Taps")->addComponent<TapGesture>();
        (void)tap->tapped.add([this](const Finger&) { ++taps; });
        claimerKey = input.addTouchClaimer([this](const Touch& t) {
            offers.push_back(t.fingerIndex);
            return t.position.x < kStrip;
        });
        step();
    }

    FingerManager* manager = nullptr;
    TapGesture* tap = nullptr;
    FingerLog log;
    std::vector<int> offers;
    int taps = 0;
    int claimerKey = 0;
};

struct PressCase {
    const char* name;
    bool mouse;
    Vec2 down;
    Vec2 move;
    bool claimed;
};

TEST_F(TouchClaimsTest, AClaimIsMadeAsTheTouchGoesDownAndHoldsToItsUp) {
    const Vec2 inStrip{50, 500};
    const Vec2 outside{300, 500};
    const PressCase cases[] = {
        {"finger in the strip", false, inStrip, inStrip, true},
        {"mouse in the strip", true, inStrip, inStrip, true},
        {"finger goes down in the strip and leaves it", false, inStrip, outside, true},
        {"finger goes down outside and moves into the strip", false, outside, inStrip, false},
        {"mouse goes down outside and moves into the strip", true, outside, inStrip, false},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        offers.clear();
        taps = 0;
        (void)log.take();
        if (c.mouse) {
            input.injectButtonDown(PointerButton::Primary, c.down);
        } else {
            input.injectTouchDown(1, c.down);
        }
        step();
        EXPECT_EQ(offers, std::vector<int>{0}) << "offered once, in its down frame, as finger 0";
        EXPECT_EQ(input.isTouchClaimed(0), c.claimed);
        ASSERT_NE(input.findTouch(0), nullptr);
        EXPECT_EQ(input.findTouch(0)->claimed, c.claimed);
        if (c.mouse) {
            input.injectPointerMove(c.move);
        } else {
            input.injectTouchMove(1, c.move);
        }
        step();
        if (c.mouse) {
            input.injectButtonUp(PointerButton::Primary);
        } else {
            input.injectTouchUp(1);
        }
        step();
        EXPECT_EQ(input.isTouchClaimed(0), c.claimed) << "still claimed in its up frame";
        EXPECT_EQ(offers.size(), 1u);
        step();
        EXPECT_FALSE(input.isTouchClaimed(0));
        const std::vector<std::string> events = log.take();
        if (c.claimed) {
            EXPECT_TRUE(events.empty()) << "the finger manager never saw it";
        } else {
            ASSERT_FALSE(events.empty());
            EXPECT_EQ(events.front().substr(0, 6), "down 0");
            EXPECT_EQ(events.back().substr(0, 4), "up 0") << "the game's wherever it went";
        }
        // A quick press that did not move is a tap only when it was the game's.
        if (c.down == c.move) {
            EXPECT_EQ(taps, c.claimed ? 0 : 1);
        }
    }
}

TEST_F(TouchClaimsTest, TheFirstClaimerToTakeATouchHasItAndRemovedClaimersAreNotAsked) {
    std::vector<int> secondOffers;
    const int second = input.addTouchClaimer([&](const Touch& t) {
        secondOffers.push_back(t.fingerIndex);
        return true;
    });
    input.injectTouchDown(1, {50, 500});
    input.injectTouchDown(2, {300, 500});
    step();
    EXPECT_EQ(offers, (std::vector<int>{0, 1}));
    EXPECT_EQ(secondOffers, std::vector<int>{1}) << "finger 0 was taken by the first claimer";
    EXPECT_TRUE(input.isTouchClaimed(0));
    EXPECT_TRUE(input.isTouchClaimed(1));
    EXPECT_TRUE(log.take().empty());

    // Claims outlive their claimer's removal; new touches are no longer offered to it.
    input.removeTouchClaimer(claimerKey);
    input.removeTouchClaimer(second);
    input.removeTouchClaimer(12345); // unknown: nothing happens
    input.injectTouchDown(3, {50, 300});
    step();
    EXPECT_EQ(offers.size(), 2u);
    EXPECT_TRUE(input.isTouchClaimed(0));
    EXPECT_FALSE(input.isTouchClaimed(2));
    EXPECT_EQ(log.take(), (std::vector<std::string>{"down 2 (50,300)", "held 2 (50,300)"}));
    input.injectTouchUp(1);
    input.injectTouchUp(2);
    input.injectTouchUp(3);
    step();
    EXPECT_EQ(log.take(), std::vector<std::string>{"up 2 (50,300)"});
}

TEST_F(TouchClaimsTest, OnlyTheGamesFingersMakeATwoFingerMove) {
    std::vector<TwoFingerMove> moves;
    (void)manager->twoFingerMove.add([&](const TwoFingerMove& m) { moves.push_back(m); });

    // One finger on the claimed strip and one on the game: the pointer reports two fingers, the
    // game sees one.
    input.injectTouchDown(1, {50, 500});
    input.injectTouchDown(2, {300, 500});
    step();
    input.injectTouchMove(2, {320, 520});
    step();
    EXPECT_TRUE(input.buttonHeld(PointerButton::Secondary));
    EXPECT_TRUE(moves.empty());

    // A second finger on the game makes the move, centred on the game's two fingers only.
    input.injectTouchDown(3, {400, 600});
    step();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].phase, GesturePhase::Began);
    EXPECT_FLOAT_EQ(moves[0].screenPosition.x, 360.0f);
    EXPECT_FLOAT_EQ(moves[0].screenPosition.y, 560.0f);
    input.injectTouchMove(3, {440, 600});
    step();
    ASSERT_EQ(moves.size(), 2u);
    EXPECT_EQ(moves[1].phase, GesturePhase::Held);
    EXPECT_FLOAT_EQ(moves[1].screenDelta.x, 20.0f);

    // Lifting one of the game's fingers ends it although two fingers are still down.
    input.injectTouchUp(3);
    step();
    ASSERT_EQ(moves.size(), 3u);
    EXPECT_EQ(moves[2].phase, GesturePhase::Ended);
    EXPECT_TRUE(input.buttonHeld(PointerButton::Secondary));
    step();
    EXPECT_EQ(moves.size(), 3u);
}

} // namespace
} // namespace qv::test
