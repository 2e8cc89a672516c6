// Waiting as a pupil meets it on the shipped scenes: a tap skips a tutorial scene or a level's
// tutorial card once it has been on screen a moment, and a tap after a correct dock brings the
// next round (on the level's last round, the next scene) sooner. Nobody tapping keeps the
// authored timings; a tap that comes too early does nothing.

#include "shipped_game_fixture.h"

#include "platform/input/input_service.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/check_point.h"
#include "puzzle/round/check_to_point.h"
#include "puzzle/round/dock_to_start_position.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/session/level_manager_puzzle.h"

#include <string>

namespace qv::puzzle::test {
namespace {

constexpr float kHurryFrame = 1.0f / 60.0f;

class HurryTest : public ShippedGameTest {
protected:
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->frame(kHurryFrame);
            m_time += kHurryFrame;
        }
    }
    void seconds(float s) { frames(static_cast<int>(s / kHurryFrame + 0.5f)); }
    /// A finger goes down and up in the middle of the screen, away from every button.
    void tap() {
        InputService& input = *engine->service<InputService>();
        const int64_t id = ++m_touch;
        input.injectTouchDown(id, Vec2{270.0f, 520.0f});
        frames(1);
        input.injectTouchUp(id);
        frames(1);
    }
    /// Seconds of game frames run by this fixture since the last `restartClock`.
    [[nodiscard]] float elapsed() const { return m_time; }
    void restartClock() { m_time = 0.0f; }

    [[nodiscard]] SpawnManager& spawner() { return *engine->findObjectOfType<SpawnManager>(); }
    [[nodiscard]] bool roundReady() {
        SpawnManager* s = engine->findObjectOfType<SpawnManager>();
        if (!s || s->roundsSpawned() == 0 || !s->dockToStartPosition || !s->dockToStartPosition->positioned) {
            return false;
        }
        for (const Ref<ProteinPuzzle>& k : s->proteinPuzzleScriptComponentsListSpawned) {
            if (!k || !k->positioned) {
                return false;
            }
        }
        return true;
    }
    /// Drags this round's right key (unturned levels) onto the dock's snap point, from above.
    void dockRightKey() {
        DockingLogicPuzzle* dock = engine->findObjectOfType<DockingLogicPuzzle>();
        ASSERT_NE(dock, nullptr);
        const CheckPoint* sensor = dock->gameObject().getComponentInChildren<CheckPoint>();
        ASSERT_NE(sensor, nullptr);
        ProteinPuzzle* right = nullptr;
        for (const Ref<ProteinPuzzle>& k : spawner().proteinPuzzleScriptComponentsListSpawned) {
            const CheckToPoint* marker = k ? k->gameObject().getComponentInChildren<CheckToPoint>() : nullptr;
            if (marker && marker->proteinKeyMatchingID == sensor->proteinDockMatchingID) {
                right = k.get();
            }
        }
        ASSERT_NE(right, nullptr);
        InputService& input = *engine->service<InputService>();
        const Vec2 snap = dock->CheckPointSnap->transform().position().xy();
        Vec2 at = right->transform().position().xy();
        const int64_t id = ++m_touch;
        input.injectTouchDown(id, input.worldToScreen(at));
        frames(1);
        Ref<ProteinPuzzle> held(right);
        for (const Vec2 target : {snap + Vec2{0.0f, 1.5f}, snap}) {
            while (held && !held->docked && Vec2::distance(at, target) > 1e-4f) {
                const Vec2 d = target - at;
                at = d.length() > 0.2f ? at + d * (0.2f / d.length()) : target;
                input.injectTouchMove(id, input.worldToScreen(at));
                frames(1);
            }
        }
        input.injectTouchUp(id);
        frames(1);
        ASSERT_TRUE(held && held->docked) << "the right key did not dock";
    }

private:
    float m_time = 0.0f;
    int64_t m_touch = 7000;
};

// --- Tutorial scenes ---------------------------------------------------------------------------

struct TutorialCase {
    const char* scene;
    const char* next;
};

class TutorialSceneHurryTest : public HurryTest, public ::testing::WithParamInterface<TutorialCase> {};

TEST_P(TutorialSceneHurryTest, ATapAfterAMomentGoesOnAndAnEarlyTapDoesNot) {
    const TutorialCase c = GetParam();
    start(c.scene);
    seconds(0.5f);
    tap();
    seconds(0.3f);
    ASSERT_EQ(engine->activeSceneName(), c.scene) << "a tap before the card was seen skipped it";
    seconds(1.0f); // past the moment the card may be skipped
    tap();
    frames(2);
    EXPECT_EQ(engine->activeSceneName(), c.next);
    EXPECT_LT(elapsed(), 2.5f);
}

TEST_P(TutorialSceneHurryTest, NobodyTappingKeepsTheAuthoredWait) {
    const TutorialCase c = GetParam();
    start(c.scene);
    while (engine->activeSceneName() == c.scene && elapsed() < 10.0f) {
        frames(1);
    }
    EXPECT_EQ(engine->activeSceneName(), c.next);
    EXPECT_NEAR(elapsed(), 6.0f, 0.1f);
}

INSTANTIATE_TEST_SUITE_P(Shipped, TutorialSceneHurryTest,
                         ::testing::Values(TutorialCase{"TutorialDrag", "TutorialRotate"},
                                           TutorialCase{"TutorialRotate", "TutorialCharges"},
                                           TutorialCase{"TutorialCharges", "Level01"}),
                         [](const auto& info) { return std::string(info.param.scene); });

// --- A level's tutorial card ---------------------------------------------------------------------

TEST_F(HurryTest, ATapOnALevelsTutorialCardStartsTheRoundSooner) {
    start("Level02");
    frames(1);
    GameObject* card = spawner().RotateTutorial.get();
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(card->activeSelf()) << "level 2 shows its turning card first";
    seconds(0.5f);
    tap();
    EXPECT_TRUE(card->activeSelf()) << "a tap before the card was seen skipped it";
    seconds(0.7f);
    tap();
    EXPECT_FALSE(card->activeSelf());
    // The round spawns after the usual short pause, not after the card's 3.5 s.
    while (spawner().roundsSpawned() == 0 && elapsed() < 6.0f) {
        frames(1);
    }
    EXPECT_EQ(spawner().roundsSpawned(), 1);
    EXPECT_LT(elapsed(), 1.4f + spawner().TimeDelayBeforeSpawning + 0.2f);
}

// --- After a correct dock ----------------------------------------------------------------------

TEST_F(HurryTest, ATapAfterADockBringsTheNextRoundSooner) {
    start("Level01");
    ASSERT_TRUE(runUntil([&] { return roundReady(); }, 15.0));
    dockRightKey();
    restartClock();
    tap(); // at once: too early, the docking itself is still to be seen
    seconds(0.6f);
    ASSERT_EQ(spawner().roundsSpawned(), 1);
    tap();
    while (spawner().roundsSpawned() < 2 && elapsed() < 10.0f) {
        frames(1);
    }
    EXPECT_EQ(spawner().roundsSpawned(), 2);
    // Without the tap the next round comes after the whole reveal, some seven seconds.
    EXPECT_LT(elapsed(), 1.0f + spawner().TimeDelayBeforeSpawning + 0.2f);
    EXPECT_EQ(engine->findObjectsOfType<DockingLogicPuzzle>().size(), 1u)
        << "the docked round's dock is gone";
}

TEST_F(HurryTest, ATapAfterTheLevelsLastDockGoesToTheTallyWithoutAnotherRound) {
    start("Level01");
    frames(1);
    engine->findObjectOfType<LevelManagerPuzzle>()->NumberOfRoundsForLevel = 1;
    ASSERT_TRUE(runUntil([&] { return roundReady(); }, 15.0));
    dockRightKey();
    restartClock();
    seconds(0.8f);
    tap();
    frames(2);
    EXPECT_EQ(engine->activeSceneName(), "Level01Completed");
    EXPECT_LT(elapsed(), 1.0f);
}

TEST_F(HurryTest, NobodyTappingAfterADockKeepsTheWholeReveal) {
    start("Level01");
    ASSERT_TRUE(runUntil([&] { return roundReady(); }, 15.0));
    dockRightKey();
    restartClock();
    while (spawner().roundsSpawned() < 2 && elapsed() < 15.0f) {
        frames(1);
    }
    const SpawnManager& s = spawner();
    EXPECT_GT(elapsed(), s.timeDelayAfterSessionEnded + s.timeDelayFor3DRevealing +
                             s.timeDelayFor3Danimation + s.TimeDelayBeforeSpawning - 0.1f);
}

} // namespace
} // namespace qv::puzzle::test
