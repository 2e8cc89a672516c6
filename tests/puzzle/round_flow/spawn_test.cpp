// Opening rounds in a real level scene: keys drawn without repetition with exactly one matching
// dock, random quarter turns, the once-only tutorial, the dock's rise and the moving dock, and the
// point pop-up at the docking place.

#include "round_flow_support.h"

#include "platform/data/template_ref.h"
#include "platform/input/finger_manager.h"
#include "platform/scene/game_object.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/round/check_point.h"
#include "puzzle/round/check_to_point.h"
#include "puzzle/round/dock_to_start_position.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/mover.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/session/level_manager_puzzle.h"

#include <set>

namespace qv::puzzle::test {
namespace {

class SpawnTest : public RoundFlowTest {
protected:
    // The keys in the spawner's order, read afresh on each call; the pointers belong to the
    // current round and must not be kept across a load.
    std::vector<ProteinPuzzle*> keys() {
        std::vector<ProteinPuzzle*> out;
        for (const Ref<ProteinPuzzle>& key : spawner().proteinPuzzleScriptComponentsListSpawned) {
            out.push_back(key.get());
        }
        return out;
    }
    // The id sits on a child of the key. A key fits the dock whose CheckPoint carries the same
    // number.
    static int idOf(ProteinPuzzle& key) {
        return key.gameObject().getComponentInChildren<CheckToPoint>()->proteinKeyMatchingID;
    }
};

// Opens the level under twelve fixed seeds. Each pass checks one round by itself, while the sets
// outside the loop collect what was drawn, so the last two checks can judge the spread over all
// passes.
TEST_F(SpawnTest, EachRoundDrawsDistinctKeysAndTheDockOfOneOfThem) {
    std::set<int> dockedIds;
    std::set<int> matchPositions;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Seeded before the load so that the whole draw follows from the seed and a failing one
        // can be repeated.
        engine->random().setSeed(seed);
        load("FlowLevel");
        playUntilRoundReady();
        // A set drops repeats, so a size of 3 means three different keys.
        std::set<int> ids;
        for (ProteinPuzzle* key : keys()) {
            ASSERT_NE(key, nullptr);
            ids.insert(idOf(*key));
            EXPECT_FLOAT_EQ(key->transform().rotation(), 0.0f) << "random rotation is off";
        }
        EXPECT_EQ(ids.size(), 3u) << "three keys from five pairs, none twice";
        const std::vector<DockingLogicPuzzle*> docks = engine->findObjectsOfType<DockingLogicPuzzle>();
        ASSERT_EQ(docks.size(), 1u) << "exactly one dock";
        const int dockId =
            docks.front()->gameObject().getComponentInChildren<CheckPoint>()->proteinDockMatchingID;
        EXPECT_TRUE(ids.count(dockId)) << "the dock is the dock of one of the keys on screen";
        dockedIds.insert(dockId);
        for (size_t i = 0; i < keys().size(); ++i) {
            if (idOf(*keys()[i]) == dockId) {
                // The key's place in the list, 0 to 2; all three must turn up over the seeds, or
                // the answer would be predictable.
                matchPositions.insert(static_cast<int>(i));
            }
        }
        EXPECT_TRUE(spawner().proteinsKeysListTOSpawn.empty() && spawner().proteinsDocksListTOSpawn.empty());
    }
    EXPECT_EQ(matchPositions.size(), 3u) << "the matching key turns up at every position";
    // Four of the five pairs are enough, as twelve draws need not hit each one.
    EXPECT_GE(dockedIds.size(), 4u) << "and the dock is drawn from all pairs";
}

TEST_F(SpawnTest, RandomRotationGivesEachKeyItsOwnQuarterTurn) {
    std::set<int> angles;
    bool differentInARound = false;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        engine->random().setSeed(seed);
        load("FlowLevel");
        // Set between the load and the first frame, before the spawner has started and drawn
        // anything.
        spawner().AllowRandomRotation = true;
        playUntilRoundReady();
        std::set<int> round;
        for (ProteinPuzzle* key : keys()) {
            const float r = key->transform().rotation();
            const int quarter = static_cast<int>(r);
            // Converting to int and back must give the same value, so a turn of 90.5 would fail
            // here and not be rounded into a valid quarter.
            EXPECT_EQ(static_cast<float>(quarter), r);
            EXPECT_TRUE(quarter == 0 || quarter == 90 || quarter == 180 || quarter == 270) << r;
            angles.insert(quarter);
            round.insert(quarter);
        }
        // One turn shared by the whole round would leave a single value in the set each time; a
        // round with two or more shows that keys are turned separately.
        differentInARound = differentInARound || round.size() > 1;
    }
    EXPECT_EQ(angles.size(), 4u);
    EXPECT_TRUE(differentInARound) << "each key independently";
}

TEST_F(SpawnTest, TheLevelsTutorialShowsOnceInAPlayThrough) {
    load("FlowLevel");
    spawner().playTutorial = true;
    spawner().tutorialType = TutorialType::rotate;
    // The first frame starts the spawner, which opens the tutorial.
    frames(1);
    EXPECT_TRUE(engine->find("RotateTutorial"));
    EXPECT_FALSE(engine->find("DragTutorial"));
    EXPECT_FALSE(engine->find("ChargesTutorial"));
    EXPECT_EQ(session().TimeTutorialPlayedRotate, 1);
    // With the frame already run this reaches 1.92 seconds, and the 0.2 below takes it to 2.12, so
    // the two checks enclose a tutorial of two seconds.
    seconds(1.9f);
    EXPECT_EQ(spawner().proteinPuzzleScriptComponentsListSpawned.size(), 0u)
        << "no round during the tutorial";
    seconds(0.2f);
    EXPECT_FALSE(engine->find("RotateTutorial")) << "shown for timeForTutorial seconds";
    playUntilRoundReady();

    // The scene loaded again (as after a time-out): straight to the round.
    load("FlowLevel");
    // The reloaded scene has its authored values again, so the tutorial must be asked for again.
    // What keeps it from showing is the count held by the session, which survives the load.
    spawner().playTutorial = true;
    spawner().tutorialType = TutorialType::rotate;
    frames(1);
    EXPECT_FALSE(engine->find("RotateTutorial"));
    EXPECT_EQ(session().TimeTutorialPlayedRotate, 1);
    // 0.62 seconds in total, well short of the tutorial's length: three keys by now mean that the
    // round did not wait for it.
    seconds(0.6f);
    EXPECT_EQ(spawner().proteinPuzzleScriptComponentsListSpawned.size(), 3u);
}

struct RiseCase {
    const char* name;
    const char* dockTemplate;
    // True when the dock hangs under a Mover, in which case the Mover rises and carries the dock.
    bool onMover;
    float stopHeight;
};

class DockRiseTest : public SpawnTest, public ::testing::WithParamInterface<RiseCase> {};

TEST_P(DockRiseTest, TheDockRisesAtTheKeysSpeedAndStopsAtItsHeight) {
    load("FlowLevel");
    auto& level = the<LevelManagerPuzzle>();
    // All five entries are replaced, so whichever pair is drawn the dock comes from the template
    // under test.
    level.proteinsDocksListTOSpawn.assign(5, TemplateRef{GetParam().dockTemplate});
    playUntilRoundReady();
    DockingLogicPuzzle& dock = the<DockingLogicPuzzle>();
    Transform& moved =
        GetParam().onMover ? dock.gameObject().getComponentInParent<Mover>()->transform() : dock.transform();
    // 8 units a second for 0.02 seconds is 0.16. The plain dock may therefore rest from -2.5 up to
    // about -2.34; anything higher means it ran on for another frame.
    const float step = 8.0f * kFrame; // the level's proteinsSpeedToStartPosition
    EXPECT_GE(moved.position().y, GetParam().stopHeight);
    EXPECT_LT(moved.position().y, GetParam().stopHeight + step + 1e-4f)
        << "stopped on the first frame at its height";
    const float stopped = moved.position().y;
    seconds(0.5f);
    // Exact equality is meant: a dock at rest must not creep at all.
    EXPECT_EQ(moved.position().y, stopped);
}

INSTANTIATE_TEST_SUITE_P(Docks, DockRiseTest,
                         ::testing::Values(RiseCase{"Plain", "Prefabs/FlowTest/Dock1", false, -2.5f},
                                           RiseCase{"OnAMover", "Prefabs/FlowTest/MovingDock1", true, -0.5f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpawnTest, AMovingDockGoesToItsStartThenShuttlesALegPerOneOverSpeedSeconds) {
    load("FlowLevel");
    the<LevelManagerPuzzle>().proteinsDocksListTOSpawn.assign(5, TemplateRef{"Prefabs/FlowTest/MovingDock1"});
    playUntilRoundReady();
    DockingLogicPuzzle& dock = the<DockingLogicPuzzle>();
    Mover& mover = *dock.gameObject().getComponentInParent<Mover>();
    const float fromX = mover.start->transform().position().x;
    const float toX = mover.end->transform().position().x;
    // The shuttle begins only after the rise and the trip to the start point, so the legs are
    // timed from this moment.
    ASSERT_TRUE(runUntil([&] { return mover.startMoving; }, 4.0f));
    // Speed 0.5: two seconds a leg, the dock travelling 0.04 units a frame; each turn may
    // overshoot by a frame's step.
    const float slack = 0.17f;
    EXPECT_NEAR(dock.transform().position().x, fromX, slack);
    seconds(2.0f);
    EXPECT_NEAR(dock.transform().position().x, toX, slack);
    // Three seconds in, the dock is halfway along its way back. A leg is 100 frames of 0.04, about
    // 4 units, so the slack cannot confuse the middle with either end.
    seconds(1.0f);
    EXPECT_NEAR(dock.transform().position().x, (fromX + toX) / 2.0f, slack);
    seconds(1.0f);
    EXPECT_NEAR(dock.transform().position().x, fromX, slack);

    mover.StopMovingProteinDocking();
    const float x = dock.transform().position().x;
    seconds(0.5f);
    EXPECT_EQ(dock.transform().position().x, x);
}

struct PopUpCase {
    const char* name;
    float timeLeft;
    const char* popUp;
    // The points expected for the docking, which also decide which pop-up must be absent.
    int points;
};

class PointPopUpTest : public SpawnTest, public ::testing::WithParamInterface<PopUpCase> {};

TEST_P(PointPopUpTest, ThePopUpMatchesThePointsAndShowsWhereTheDockWas) {
    load("FlowLevel");
    // Half of 25 is 12.5, but the threshold is the whole number 12. The 12.5 case earns two points
    // only because the fraction is dropped, and the 12.0 case shows that the threshold itself
    // earns one.
    the<LevelManagerPuzzle>().mainTimerOfThisLevel = 25.0f; // a threshold of 12
    playUntilRoundReady();
    CountDown& clock = the<CountDown>();
    clock.timer = GetParam().timeLeft;
    clock.canCount = false; // held at the case's time while the key goes in
    // Taken before docking, since the pop-up is compared with where the dock stood during play.
    const Vec2 dockAt = the<DockingLogicPuzzle>().transform().position().xy();
    dockRightKey();
    ASSERT_EQ(session().ScorePlayerTotal, GetParam().points);
    GameObject* popUp = engine->find(GetParam().popUp);
    ASSERT_NE(popUp, nullptr);
    EXPECT_EQ(popUp->transform().position(), Vec3(dockAt, -1.0f));
    EXPECT_EQ(engine->find(GetParam().points == 2 ? "OnePoint" : "TwoPoints"), nullptr);
    seconds(1.05f); // the spawner's timeDelayAfterSessionEnded
    EXPECT_EQ(engine->find(GetParam().popUp), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Threshold, PointPopUpTest,
                         ::testing::Values(PopUpCase{"AboveTheThreshold", 12.5f, "TwoPoints", 2},
                                           PopUpCase{"AtTheThreshold", 12.0f, "OnePoint", 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SpawnTest, ARoundWithoutEnoughTemplatesSaysSoAndSpawnsNothing) {
    load("FlowLevel");
    // Two of each for three key positions: one short, and changed before the first frame so the
    // spawner meets the shortage when it opens the round.
    the<LevelManagerPuzzle>().proteinsKeysListTOSpawn.resize(2);
    the<LevelManagerPuzzle>().proteinsDocksListTOSpawn.resize(2);
    // Longer than a normal round needs to bring out its keys, so finding none means that nothing
    // was spawned and not that it is late.
    seconds(1.0f);
    EXPECT_TRUE(log.contains("2 key and 2 dock templates for 3 key positions"));
    EXPECT_EQ(engine->findObjectsOfType<ProteinPuzzle>().size(), 0u);
    EXPECT_EQ(engine->findObjectsOfType<DockingLogicPuzzle>().size(), 0u);
    // Input must stay on even though no round opened.
    EXPECT_TRUE(the<FingerManager>().enabled());
}

} // namespace
} // namespace qv::puzzle::test
