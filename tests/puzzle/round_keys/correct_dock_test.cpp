// The correct-dock sequence of a real round: the spawner's keys and dock from the game's templates,
// the right key turned and dragged in by a finger.

#include "keys_fixture.h"

#include "platform/core/log.h"
#include "platform/input/selectable.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/game_object.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/round/dock_fit.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/make_darker_sprite.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/round/win_controller_effect.h"

namespace qv::puzzle::test {
namespace {

class CorrectDockTest : public KeysTest {
protected:
    /// A level of three keys (the Amylase, Trypsin and Lysozyme pairs) with a 24 s countdown, its
    /// first round in play.
    void openRound() {
        json objects = sessionObjects();
        for (const json& o : levelObjects(json::object(), true)) {
            objects.push_back(o);
        }
        loadScene(objects);
        frames(1);
        playUntilRoundReady();
    }

    /// The key bumps the dock's side and is pushed off.
    void bump(ProteinPuzzle& key) {
        lift(holdAgainstDock(key, roundDock()));
        seconds(0.6f);
    }
};

TEST_F(CorrectDockTest, RunsItsStepsInOrderAndOpensTheNextRound) {
    openRound();
    recordSessionEvents();
    ProteinPuzzle& key = rightKey();
    const Ref<ProteinPuzzle> right(&key);
    const Ref<ProteinPuzzle> other(&wrongKey());
    const Ref<GameObject> dockObject(&roundDock().gameObject());
    const Ref<GameObject> dockInstance = spawner().spawnedDock();
    ASSERT_TRUE(dockInstance);
    const int roundsBefore = spawner().roundsSpawned();

    LogCapture log;
    dockRightKey();
    EXPECT_TRUE(log.contains("no DBManager is alive; this docked round is not queued"))
        << "a scene without the research uploader says where the round went";
    ASSERT_TRUE(right && right->docked);

    // Two sites met, then the third with the right key in the sensor: the dock reports its place,
    // then its first step runs in that same contact (the countdown stops and reports the time left,
    // the round is counted before its points), and the docking bar gets 100 last.
    ASSERT_EQ(events.size(), 8u);
    EXPECT_EQ(events[0], "OnScoreDockingPercentageChanged 33");
    EXPECT_EQ(events[1], "OnScoreDockingPercentageChanged 66");
    EXPECT_EQ(events[2], "OnDockedPosition");
    EXPECT_EQ(events[3].rfind("OnTimeStopped ", 0), 0u) << events[3];
    EXPECT_EQ(events[4], "OnRoundsGameCompleted 1");
    EXPECT_EQ(events[5], "OnScoreChanged 2");
    EXPECT_EQ(events[6], "OnHighScoreChanged 2");
    EXPECT_EQ(events[7], "OnScoreDockingPercentageChanged 100");
    EXPECT_EQ(session().Attempts, 1) << "docked at the first try";
    EXPECT_EQ(session().AttemptsList, std::vector<int>{1});
    EXPECT_EQ(the<CountDown>().state(), CountDown::State::Stopped);
    EXPECT_EQ(plays("WinningSound"), 1);
    EXPECT_EQ(plays("ChargesDockSound"), 3) << "one per matching contact of a three-site dock";

    // The key is held no more: its selectable is off, its body out of the simulation, and it glides
    // onto the snap point under the dock; the other keys leave.
    EXPECT_FALSE(right->getComponent<Selectable>()->enabled());
    EXPECT_FALSE(right->getComponent<Rigidbody2D>()->isSimulated());
    ASSERT_NE(right->transform().parent(), nullptr);
    EXPECT_EQ(right->transform().parent()->gameObject().name(), "Snap");
    EXPECT_TRUE(other->moveleft || other->moveright);
    seconds(0.5f);
    EXPECT_LT(right->transform().localPosition().xy().length(), 1e-4f) << "on the snap point";
    // Half way through its one-second fade from white towards the template's dark grey.
    const Color shade = right->getComponent<MakeDarkerSprite>()->spriteRenderer->color();
    EXPECT_LT(shade.r, 0.8f);
    EXPECT_GT(shade.r, 0.3f);

    // After the pause and the 3D steps everything under the dock is transparent; then the dock
    // goes, with the key, and the next round starts.
    seconds(1.0f + 1.0f + 0.1f - 0.5f + 0.1f);
    ASSERT_TRUE(dockObject);
    EXPECT_EQ(plays("anim3dSound"), 1);
    for (SpriteRenderer* sprite : dockObject->getComponentsInChildren<SpriteRenderer>()) {
        EXPECT_EQ(sprite->color().a, 0.0f) << sprite->gameObject().name();
    }
    EXPECT_EQ(spawner().roundsSpawned(), roundsBefore);
    seconds(1.0f);
    EXPECT_FALSE(dockObject) << "the dock is destroyed at the end of the sequence";
    EXPECT_FALSE(dockInstance) << "with the whole instance of its template";
    EXPECT_FALSE(right) << "and the docked key with it";
    EXPECT_FALSE(other) << "the left-over key has left";
    ASSERT_TRUE(runUntil([&] { return spawner().roundsSpawned() == roundsBefore + 1; }, 2.0f))
        << "the next round opens";
}

TEST_F(CorrectDockTest, ScoresTwoPointsAboveTheLevelThresholdAndOneAtIt) {
    // 24 s halved: 12 s is the threshold. Quarter-second frames keep the time left exact.
    const struct {
        float timeLeft;
        int points;
    } cases[] = {{12.5f, 2}, {12.0f, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.timeLeft);
        KeysTest::TearDown();
        KeysTest::SetUp();
        frameTime = 0.25f;
        openRound();
        ProteinPuzzle& key = rightKey();
        auto fit = findKeyFit(key, roundDock());
        ASSERT_TRUE(fit);
        for (int i = 0; i < fit->quarterTurns; ++i) {
            doubleTap(key);
        }
        fit = findKeyFit(key, roundDock());
        ASSERT_TRUE(fit && fit->quarterTurns == 0);
        // Held just above the sites, its marker already in the dock's sensor.
        drag(key, fit->rootPosition + Vec2{0.0f, 0.6f}, 0.25f, false);
        CountDown& countDown = the<CountDown>();
        ASSERT_GT(countDown.timer, c.timeLeft);
        while (countDown.timer > c.timeLeft) {
            frames(1);
        }
        ASSERT_EQ(countDown.timer, c.timeLeft);
        EXPECT_EQ(session().ScorePlayerTotal, 0);
        drag(key, fit->rootPosition, 1.0f, false);
        EXPECT_TRUE(key.docked);
        EXPECT_EQ(countDown.timer, c.timeLeft) << "the countdown stopped at the dock";
        EXPECT_EQ(session().ScorePlayerTotal, c.points);
    }
}

TEST_F(CorrectDockTest, CountsEveryBumpAsAnAttemptAndTheDockAsOneMore) {
    openRound();
    ProteinPuzzle& wrong = wrongKey();
    bump(wrong);
    EXPECT_EQ(session().Attempts, 1) << "one bump";
    bump(wrong);
    EXPECT_EQ(session().Attempts, 2) << "two bumps";
    // Out of the right key's way, so that it does not shove the wrong key into the dock again.
    drag(wrong, Vec2{wrong.transform().position().x > 0.0f ? 3.3f : -3.3f, 4.0f}, 0.2f);
    dockRightKey();
    ASSERT_TRUE(rightKey().docked);
    EXPECT_EQ(session().Attempts, 3);
    EXPECT_EQ(session().AttemptsList, std::vector<int>{3});
}

TEST_F(CorrectDockTest, WithoutThe3DRevealGoesFromThePauseStraightToTheNextRound) {
    openRound();
    roundDock().Play3Danimation = false;
    const Ref<GameObject> dockObject(&roundDock().gameObject());
    const int roundsBefore = spawner().roundsSpawned();
    double dockedAt = -1.0;
    (void)session().OnDockedPosition.add([&](Vec2) { dockedAt = engine->clock().timePrecise(); });
    dockRightKey();
    const Ref<WinControllerEffect> win(roundDock().winControllerEffect);
    ASSERT_TRUE(win && win->winningShockwaveParticleGO) << "the win burst plays";
    const Ref<GameObject> burst = win->winningShockwaveParticleGO;

    // The pause (1 s), then the last step at once: no transparency, no 3D sound, and the burst is
    // not stopped on its own: it goes with the dock.
    ASSERT_TRUE(runUntil([&] { return !dockObject; }, 2.0f));
    EXPECT_NEAR(engine->clock().timePrecise() - dockedAt, 1.0, 1.5 * kFrame);
    EXPECT_FALSE(burst);
    EXPECT_EQ(plays("anim3dSound"), 0);
    ASSERT_TRUE(runUntil([&] { return spawner().roundsSpawned() == roundsBefore + 1; }, 1.0f));
}

} // namespace
} // namespace qv::puzzle::test
