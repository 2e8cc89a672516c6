// The round countdown and its display in a real level scene: its four states, the time-out path
// over three lives to "zEnd", the beeps of the final stretch (mended: a counter reset at every
// round start and one beep per whole second whatever the stretch's length) and one time-over
// picture per time-out (mended: no copy per frame).

#include "round_flow_support.h"

#include "platform/anim/animator.h"
#include "platform/input/finger_manager.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/hud/ui_count_down.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/session/level_manager_puzzle.h"
#include "puzzle/session/player_persistence.h"

#include <cmath>
#include <set>

namespace qv::puzzle::test {
namespace {

using State = CountDown::State;

class CountDownTest : public RoundFlowTest {
protected:
    // Looked up afresh on each call, because loading the scene again creates a new countdown. Keep
    // a Ref instead when one particular countdown has to be watched across a reload.
    CountDown& clock() { return the<CountDown>(); }
    std::string timeText() { return engine->find("TimeText")->getComponent<ui::Text>()->text(); }
    ui::Image& bar() { return *engine->find("Bar")->getComponent<ui::Image>(); }
    /// Live copies of the time-over picture.
    std::vector<GameObject*> timeOverCopies() {
        std::vector<GameObject*> out;
        // Looks only at the scene's root objects. An object whose destruction has been requested
        // can still be listed, so it is left out of the count.
        for (GameObject* o : engine->activeScene().rootObjects()) {
            if (o->name() == "TimeOver" && !o->isDestroyRequested()) {
                out.push_back(o);
            }
        }
        return out;
    }
    /// Runs the current round out and waits until its scene is loaded again (or left).
    void timeOutRound() {
        playUntilRoundReady();
        Ref<CountDown> before(&clock());
        ASSERT_TRUE(runUntil([&] { return before->state() == State::TimedOut; }, 25.0f));
        ASSERT_TRUE(runUntil([&] { return !before; }, 3.0f)) << "the scene was not loaded again";
    }
};

TEST_F(CountDownTest, StandsStillUntilTheRoundIsPlacedThenCountsAndStopsAtTheDock) {
    load("FlowLevel");
    frames(1);
    // The scene is up but the round's pieces are not in place yet, so the full limit is shown and
    // nothing runs.
    EXPECT_EQ(clock().state(), State::Idle);
    EXPECT_EQ(clock().mainTimer, 20.0f) << "copied from the level's time limit";
    EXPECT_EQ(timeText(), "20");
    EXPECT_FLOAT_EQ(bar().fillAmount(), 1.0f);

    playUntilRoundReady();
    EXPECT_EQ(clock().state(), State::Counting);
    // Read from the clock instead of assuming 20, since time may already have passed when the
    // round counts as ready.
    const float atReady = clock().timer;
    seconds(1.0f);
    EXPECT_NEAR(clock().timer, atReady - 1.0f, 0.03f);
    // The display rounds to the nearest second, so 18.6 s left reads "19", while the bar below
    // follows the exact time: 15 s left of 20 fills 0.75 of it.
    EXPECT_EQ(timeText(), std::to_string(std::lround(clock().timer)));
    EXPECT_NEAR(bar().fillAmount(), clock().timer / 20.0f, 1e-4f);
    // The time is written only when it reads otherwise; a text changed by someone else is put
    // right in the next frame.
    engine->find("TimeText")->getComponent<ui::Text>()->setText("?");
    frames(1);
    EXPECT_EQ(timeText(), std::to_string(std::lround(clock().timer)));

    std::vector<float> stopped;
    // The listener writes into the local vector by reference, so it is removed again right after
    // the dock and cannot outlive what it writes to.
    EventToken token = session().OnTimeStopped.add([&](float t) { stopped.push_back(t); });
    dockRightKey();
    session().OnTimeStopped.remove(token);
    ASSERT_EQ(stopped.size(), 1u) << "the dock stops the countdown once";
    EXPECT_EQ(clock().state(), State::Stopped);
    const float left = clock().timer;
    // The event carries the same time that the clock keeps showing after it stops.
    EXPECT_EQ(stopped.front(), left);

    // Stopped, it never times out however long the next round takes to spawn.
    seconds(2.0f);
    EXPECT_EQ(clock().timer, left);
    EXPECT_EQ(session().Lives, 3);

    playUntilRoundReady();
    EXPECT_EQ(clock().state(), State::Counting) << "the next round's spawn resets it";
    EXPECT_GT(clock().timer, 19.0f) << "the round's full time, less its pieces' arrival";
}

TEST_F(CountDownTest, ThreeTimeOutsReloadTwiceThenClearTheStoredScoreAndEndTheGame) {
    load("FlowLevel");
    // Stored score, rounds and correct answers all start above zero, so that the zeros expected at
    // the end prove they were cleared.
    Prefs::setInt(player_keys::kScorePlayerTotal, 25);
    session().TotalRoundsCompleted = 7;
    session().NumberOfCorrectAnswers = 4;

    // A session starts with three lives: the first time-out leaves 2, the second 1, and both load
    // the level again. The third is played out after the loop because it ends differently.
    for (int lives = 2; lives >= 1; --lives) {
        SCOPED_TRACE("time-out leaving " + std::to_string(lives) + " lives");
        playUntilRoundReady();
        // Taken before the time-out, since this countdown disappears with its scene. The Ref then
        // turns false, which is how the reload is noticed.
        Ref<CountDown> before(&clock());
        // The 25 s limit is longer than the 20 s round, so it runs out only if the time-out never
        // comes.
        ASSERT_TRUE(runUntil([&] { return before->state() == State::TimedOut; }, 25.0f));
        EXPECT_EQ(session().Lives, lives);
        EXPECT_EQ(session().ScoreDockingPlayerPercentage, 0.0f);
        EXPECT_FALSE(the<FingerManager>().enabled()) << "no finger input until the scene loads again";
        // The level scene loads again after the spawner's pause, with the session intact.
        seconds(0.9f);
        EXPECT_TRUE(before) << "reloaded too early";
        // Still there after 0.9 s and gone within another 0.5 s: the reload falls between 0.9 and
        // 1.4 s after the time-out.
        ASSERT_TRUE(runUntil([&] { return !before; }, 0.5f));
        EXPECT_EQ(engine->activeSceneName(), "FlowLevel");
        EXPECT_EQ(Prefs::getInt(player_keys::kScorePlayerTotal), 25) << "lives left: the stored score stays";
    }

    playUntilRoundReady();
    Ref<CountDown> last(&clock());
    // Found while the level is still loaded. The reference is good only until "zEnd" replaces the
    // scene, so the state is read before waiting for that.
    Animator& fade = *engine->find("Fade")->getComponent<Animator>();
    ASSERT_TRUE(runUntil([&] { return last->state() == State::TimedOut; }, 25.0f));
    EXPECT_EQ(session().Lives, 0);
    EXPECT_EQ(fade.currentStateName(), "GameOverAnim");
    EXPECT_EQ(Prefs::getInt(player_keys::kScorePlayerTotal), 0) << "game over clears the stored score";
    EXPECT_EQ(session().TotalRoundsCompleted, 0);
    EXPECT_EQ(session().NumberOfCorrectAnswers, 0);
    ASSERT_TRUE(runUntil([&] { return engine->activeSceneName() == "zEnd"; }, 1.5f));
}

TEST_F(CountDownTest, OneTimeOverPictureStaysForTheWholePauseOfATimeOut) {
    load("FlowLevel");
    playUntilRoundReady();
    Ref<CountDown> before(&clock());
    // Waits for the time itself to go below 0, so the picture is checked on that very frame.
    ASSERT_TRUE(runUntil([&] { return before->timer < 0.0f; }, 25.0f));
    ASSERT_EQ(timeOverCopies().size(), 1u) << "shown on the frame the time left went below 0";
    // The handle identifies the object. An address would not do, because a new copy could be
    // created where a destroyed one had been.
    const uint64_t first = timeOverCopies().front()->handle().packed();
    std::set<uint64_t> seen;
    int framesShown = 0;
    // Runs frame by frame until the reload removes the old countdown. With at most one copy
    // allowed at a time, framesShown is the number of frames on which the picture was up.
    while (before) {
        const std::vector<GameObject*> copies = timeOverCopies();
        EXPECT_LE(copies.size(), 1u);
        for (GameObject* o : copies) {
            seen.insert(o->handle().packed());
            ++framesShown;
        }
        frames(1);
    }
    EXPECT_EQ(seen, std::set<uint64_t>{first}) << "the same picture throughout, never a fresh copy";
    EXPECT_GE(framesShown, 49) << "it stays for the pause before the reload (1 s)";
    frames(1);
    EXPECT_EQ(timeText(), "20") << "the reloaded scene shows the time limit again";
}

// The expected number of beeps is the length of the stretch in seconds, rounded up: 0.225 of 20 s
// is 4.5 s and gives 5 beeps, while 0.15 is 3 s and gives 3.
struct StretchCase {
    const char* name;
    float percentage; // of a 20 s round
    int beeps;
};

class BeepTest : public CountDownTest, public ::testing::WithParamInterface<StretchCase> {};

TEST_P(BeepTest, OneBeepPerWholeSecondOfTheFinalStretchThenTheGameOverSound) {
    load("FlowLevel");
    // Set once the scene is loaded, because the level manager is part of it, and before the round
    // begins to count.
    the<LevelManagerPuzzle>().PercentageWhenRunOutOfTime = GetParam().percentage;
    playUntilRoundReady();
    const float stretch = 20.0f * GetParam().percentage;
    // Stops at most 0.1 s before the stretch begins, where neither a beep nor the overlay may have
    // appeared yet.
    ASSERT_TRUE(runUntil([&] { return clock().timer < stretch + 0.1f; }, 25.0f));
    EXPECT_EQ(plays("CountDownSound"), 0);
    EXPECT_FALSE(engine->find("Overlay"));
    // At most stretch + 0.1 s remain at this point, so the limit leaves almost a second to spare.
    ASSERT_TRUE(runUntil([&] { return clock().timer < 0.0f; }, stretch + 1.0f));
    frames(1);
    EXPECT_EQ(plays("CountDownSound"), GetParam().beeps);
    EXPECT_EQ(plays("GameOverSound"), 1);
}

INSTANTIATE_TEST_SUITE_P(Stretches, BeepTest,
                         ::testing::Values(StretchCase{"FourSeconds", 0.2f, 4},
                                           StretchCase{"FourAndAHalf", 0.225f, 5},
                                           StretchCase{"ThreeSeconds", 0.15f, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(CountDownTest, ARoundDockedMidStretchLeavesTheNextRoundAFullRunOfBeeps) {
    load("FlowLevel");
    playUntilRoundReady();
    // Two beeps of the 4 s stretch (below 4 and below 3 seconds left), then the dock.
    ASSERT_TRUE(runUntil([&] { return clock().timer < 2.5f; }, 25.0f));
    EXPECT_EQ(plays("CountDownSound"), 2);
    dockRightKey();
    ASSERT_EQ(clock().state(), State::Stopped);
    frames(2);
    EXPECT_FALSE(engine->find("Overlay")) << "a standing countdown hides the final-stretch overlay";

    playUntilRoundReady();
    ASSERT_TRUE(runUntil([&] { return clock().timer < 0.0f; }, 25.0f));
    frames(1);
    // plays() counts over the whole test: 2 from the docked round and 4 from this one. A beep
    // count carried over from the first round would give fewer than 6.
    EXPECT_EQ(plays("CountDownSound"), 2 + 4) << "the next round beeps at 4, 3, 2 and 1 seconds left";
    // Only the round that ran out makes this sound; the docked one does not.
    EXPECT_EQ(plays("GameOverSound"), 1);
}

TEST_F(CountDownTest, FinalStretchTurnsTheBarAndShowsTheLargeNumbers) {
    load("FlowLevel");
    playUntilRoundReady();
    // Remembered before the final stretch turns the bar red, to compare with after the time-out.
    const Color authored = bar().color();
    // Just under 3.4 s is inside the 4 s stretch, and the large number must then read 3, not be
    // rounded up to 4.
    ASSERT_TRUE(runUntil([&] { return clock().timer < 3.4f; }, 25.0f));
    EXPECT_EQ(bar().color(), Color(1, 0, 0, 1));
    GameObject* overlay = engine->find("Overlay");
    ASSERT_NE(overlay, nullptr) << "shown in the final stretch";
    EXPECT_EQ(overlay->transform().find("BigNumber")->gameObject().getComponent<ui::Text>()->text(), "3");
    ASSERT_TRUE(runUntil([&] { return clock().timer < 0.0f; }, 5.0f));
    frames(1);
    EXPECT_EQ(bar().color(), authored) << "the time-out shows the bar's own colour, empty";
    // The timer itself is below 0 by now, but bar and text stop at 0 and show no negative time.
    EXPECT_EQ(bar().fillAmount(), 0.0f);
    EXPECT_EQ(timeText(), "0");
    EXPECT_FALSE(engine->find("Overlay"));
}

} // namespace
} // namespace qv::puzzle::test
