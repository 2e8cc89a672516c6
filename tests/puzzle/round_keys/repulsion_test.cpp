// Repulsion of wrongly charged keys on the game's own dock and key templates: keys held in the
// dock's body (a held key is kinematic and passes through it) and let go there bump it; the real
// docking bar sets a bad 10 back to 0.

#include "keys_fixture.h"

#include "platform/physics/rigidbody2d.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/bad_score_logic.h"
#include "puzzle/round/destroy_me.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/repulsion_controller.h"
#include "puzzle/round/repulsion_push.h"

#include <string>

namespace qv::puzzle::test {
namespace {

const Vec2 kDockAt{0.0f, -2.5f};

class RepulsionTest : public KeysTest {
protected:
    /// The Amylase dock, two keys that do not fit it at the sides, and optionally the docking bar.
    void openBench(bool withBar) {
        json objects = sessionObjects();
        for (const json& o : levelObjects(json::object(), false)) {
            objects.push_back(o);
        }
        objects.push_back({{"template", "Prefabs/Docks/Amylase"}, {"position", {kDockAt.x, kDockAt.y}}});
        objects.push_back(
            {{"template", "Prefabs/Keys/Trypsin"}, {"name", "Right"}, {"position", {3.3, 2.5}}});
        objects.push_back(
            {{"template", "Prefabs/Keys/Lysozyme"}, {"name", "Left"}, {"position", {-3.3, 2.5}}});
        if (withBar) {
            objects.push_back({{"id", "fill"}, {"name", "BarFill"}, {"components", {{{"type", "Image"}}}}});
            objects.push_back({{"id", "text"}, {"name", "BarText"}, {"components", {{{"type", "Text"}}}}});
            objects.push_back({{"name", "DockingBar"},
                               {"components",
                                {{{"type", "ScoreDockHorizontalBar"},
                                  {"HorizontalProgressBarImage", "fill"},
                                  {"percentText", "text"}}}}});
        }
        loadScene(objects);
        frames(2);
    }

    ProteinPuzzle& key(const std::string& name) { return *object(name).getComponent<ProteinPuzzle>(); }
    DockingLogicPuzzle& dock() { return the<DockingLogicPuzzle>(); }

    int64_t holdAgainst(ProteinPuzzle& k) { return holdAgainstDock(k, dock()); }

    [[nodiscard]] int shockwaves() const {
        return static_cast<int>(engine->findObjectsOfType<DestroyME>().size());
    }
};

TEST_F(RepulsionTest, SilencedAtTheBadPercentageAndArmedAgainWhenTheBarResetsIt) {
    openBench(true);
    ProteinPuzzle& right = key("Right");
    ProteinPuzzle& left = key("Left");
    const int64_t a = holdAgainst(right);
    const int64_t b = holdAgainst(left);
    EXPECT_EQ(session().ScoreDockingPlayerPercentage, 0.0f) << "no charge met on the way in";
    EXPECT_EQ(session().Attempts, 0) << "a held key passes through the dock";

    // First bump: repelled. (The contact begins in the step after the key turns dynamic, and the
    // force moves it in the step after that.)
    lift(a);
    frames(2);
    EXPECT_EQ(plays("RepulsionSound"), 1);
    EXPECT_EQ(session().ScoreDockingPlayerPercentage, 10.0f);
    EXPECT_EQ(session().Attempts, 1);
    EXPECT_GE(shockwaves(), 1);
    const Vec2 away = right.transform().position().xy() - kDockAt;
    EXPECT_GT(Vec2::dot(right.getComponent<Rigidbody2D>()->velocity(), away), 0.0f) << "pushed away";

    // Second bump straight after: only an attempt.
    lift(b);
    frames(2);
    EXPECT_EQ(plays("RepulsionSound"), 1);
    EXPECT_EQ(session().ScoreDockingPlayerPercentage, 10.0f);
    EXPECT_EQ(session().Attempts, 2);

    // The bar holds 10 for 0.2 s, then sets 0; the shockwaves are gone half a second after.
    seconds(0.3f);
    EXPECT_EQ(session().ScoreDockingPlayerPercentage, 0.0f);
    seconds(0.4f);
    EXPECT_EQ(shockwaves(), 0);

    // Armed again.
    lift(holdAgainst(right));
    frames(2);
    EXPECT_EQ(plays("RepulsionSound"), 2);
    EXPECT_EQ(session().Attempts, 3);
    EXPECT_EQ(session().ScoreDockingPlayerPercentage, 10.0f);
}

TEST_F(RepulsionTest, AMatchedChargeLetsKeysTouchTheDock) {
    openBench(false);
    // Trypsin turned a quarter shows its binding face; over the Amylase dock one of its three
    // charges meets a site of that charge.
    ProteinPuzzle& right = key("Right");
    doubleTap(right);
    const Vec2 snap = dock().CheckPointSnap->transform().position().xy();
    drag(right, snap + Vec2{0.0f, 2.0f}, 0.1f, false);
    drag(right, snap, 0.05f, false);
    EXPECT_EQ(session().ScoreDockingPlayerPercentage, 33.0f);

    lift(holdAgainst(key("Left")));
    frames(2);
    EXPECT_EQ(plays("RepulsionSound"), 0);
    EXPECT_EQ(shockwaves(), 0);
    EXPECT_EQ(session().Attempts, 1) << "the bump still counts";
    EXPECT_EQ(session().ScoreDockingPlayerPercentage, 33.0f);
}

TEST_F(RepulsionTest, AKeyStillTouchingIsPushedEveryStepOnlyWithTheCustomForce) {
    // With a bad percentage of 0 repulsion stays armed, so the contact's stays push as well.
    float speeds[2] = {0.0f, 0.0f};
    for (int custom = 0; custom < 2; ++custom) {
        SCOPED_TRACE(custom);
        KeysTest::TearDown();
        KeysTest::SetUp();
        openBench(false);
        dock().getComponent<BadScoreLogic>()->BADDockingScorePercentage = 0.0f;
        dock().getComponent<RepulsionController>()->RepulsionForceCustom = custom == 1;
        ProteinPuzzle& right = key("Right");
        lift(holdAgainst(right));
        frames(3);
        speeds[custom] = right.getComponent<Rigidbody2D>()->velocity().length();
        EXPECT_EQ(plays("RepulsionSound"), 1) << "the sound only on the contact's beginning";
        EXPECT_EQ(session().Attempts, 1);
    }
    EXPECT_GT(speeds[1], speeds[0] * 1.5f);
}

TEST_F(RepulsionTest, WithTheStopDelayAPushedKeyStopsDeadHalfASecondLater) {
    openBench(false);
    dock().getComponent<RepulsionPush>()->stopDelayRepulsion = true;
    ProteinPuzzle& right = key("Right");
    Rigidbody2D& body = *right.getComponent<Rigidbody2D>();
    lift(holdAgainst(right));
    ASSERT_TRUE(runUntil([&] { return session().ScoreDockingPlayerPercentage == 10.0f; }, 0.2f))
        << "repelled";
    const double pushedAt = engine->clock().timePrecise();
    frames(1);
    EXPECT_GT(body.velocity().length(), 0.5f);
    ASSERT_TRUE(runUntil([&] { return body.velocity() == Vec2{}; }, 1.0f));
    EXPECT_NEAR(engine->clock().timePrecise() - pushedAt, 0.5, 1.5 * kFrame);
}

} // namespace
} // namespace qv::puzzle::test
