// The key on its own: the quarter-turn state machine driven by double taps, the rotate icon, the
// body switching while held, the arrival slide and leaving the screen.

#include "keys_fixture.h"

#include "platform/anim/animator.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/rotate_snap.h"

#include <cmath>
#include <string>
#include <vector>

namespace qv::puzzle::test {
namespace {

// Holds the session objects and a single key, with no level and no spawner, so a test decides the
// key's place and angle itself and finds it by the name "Key".
json withKey(float x, float y, float rotation, const std::string& pair = "Amylase") {
    json objects = KeysTest::sessionObjects();
    objects.push_back({{"template", "Prefabs/Keys/" + pair},
                       {"name", "Key"},
                       {"position", {x, y}},
                       {"rotation", rotation}});
    return objects;
}

// What a key must show after a turn. Snap 4 and Snap 0 both look upright but are different values:
// the tap after 4 leads to 1, and no tap in these cases leads back to 0.
struct Turn {
    int snap;
    std::string state;
    float rotation;
};

TEST_F(KeysTest, DoubleTapsTurnAKeyAQuarterAtATimeFromEitherStart) {
    const struct {
        float start;
        Turn initial;
        std::vector<Turn> taps;
    } cases[] = {
        {0.0f,
         {0, "Idle", 0.0f},
         {{1, "Rotate90", 90},
          {2, "Rotate180", 180},
          {3, "Rotate270", 270},
          {4, "Rotate360", 360},
          {1, "Rotate90", 90},
          {2, "Rotate180", 180}}},
        {180.0f,
         {2, "Rotate180", 180.0f},
         {{3, "Rotate270", 270}, {4, "Rotate360", 360}, {1, "Rotate90", 90}, {2, "Rotate180", 180}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        // The cases share one test body, which the framework sets up only once, so each case
        // rebuilds the engine by hand. Without that, the sounds played in the first case would
        // still be counted in the second.
        KeysTest::TearDown();
        KeysTest::SetUp();
        loadScene(withKey(0.0f, 1.0f, c.start));
        // A key that starts at 180 turns there through its animation; the exact angle checks below
        // hold only once that clip has ended.
        seconds(0.4f);
        ProteinPuzzle& key = *object("Key").getComponent<ProteinPuzzle>();
        RotateSnap& snap = *key.getComponent<RotateSnap>();
        Animator& animator = *key.getComponent<Animator>();
        EXPECT_EQ(snap.InitialRotation, static_cast<int>(c.start));
        EXPECT_EQ(snap.Snap, c.initial.snap);
        EXPECT_EQ(animator.getInteger("makeRotate"), c.initial.snap);
        EXPECT_EQ(animator.currentStateName(), c.initial.state);
        EXPECT_FLOAT_EQ(key.transform().rotation(), c.initial.rotation);

        int tap = 0;
        for (const Turn& t : c.taps) {
            SCOPED_TRACE(++tap);
            doubleTap(key);
            EXPECT_EQ(snap.Snap, t.snap);
            EXPECT_EQ(animator.currentStateName(), t.state);
            EXPECT_FLOAT_EQ(key.transform().rotation(), t.rotation);
        }
        // One sound per double tap, six in the first case and four in the second. The initial turn
        // of the key that starts at 180 adds none.
        EXPECT_EQ(plays("TapRotateSound"), static_cast<int>(c.taps.size()));
    }
}

// An angle that matches no quarter turn is logged and kept in InitialRotation, while Snap stays at
// 0.
TEST_F(KeysTest, AStartAngleOffTheQuarterTurnsLeavesTheKeyUnturned) {
    loadScene(withKey(0.0f, 1.0f, 45.0f));
    frames(1);
    EXPECT_TRUE(log.has(LogLevel::Plain, "no cases match"));
    const RotateSnap& snap = *object("Key").getComponent<RotateSnap>();
    EXPECT_EQ(snap.InitialRotation, 45);
    EXPECT_EQ(snap.Snap, 0);
}

TEST_F(KeysTest, EveryTurnShowsARotateIconThatGoesAfterItsDelay) {
    loadScene(withKey(0.0f, 1.0f, 0.0f));
    frames(1);
    ProteinPuzzle& key = *object("Key").getComponent<ProteinPuzzle>();
    // The two taps are written out because doubleTap() also waits 0.4 s, and the icon has to be
    // looked at right after the turn.
    fingerDown(Vec2{0.0f, 1.0f});
    fingerUp();
    fingerDown(Vec2{0.0f, 1.0f});
    fingerUp();
    GameObject* icon = engine->find("RotateIcon");
    ASSERT_NE(icon, nullptr) << "spawned by the turn";
    EXPECT_NEAR(icon->transform().position().y, key.transform().position().y + 1.15f, 1e-4f)
        << "above the pivot";
    // The reference turns false once the icon is destroyed; the plain pointer would dangle and
    // must not be used after the wait.
    const Ref<GameObject> shown(icon);
    seconds(0.6f); // the key template's DelayToDestroy
    EXPECT_FALSE(shown);
}

// Each finger call runs a frame before it returns, so the body has already reacted when it is
// checked.
TEST_F(KeysTest, AHeldKeyIsKinematicAndDynamicAgainWhenLetGo) {
    loadScene(withKey(0.0f, 1.0f, 0.0f));
    frames(1);
    Rigidbody2D& body = *object("Key").getComponent<Rigidbody2D>();
    EXPECT_FALSE(body.isKinematic());
    fingerDown(Vec2{0.0f, 1.0f});
    EXPECT_TRUE(body.isKinematic());
    fingerMove(Vec2{0.5f, 0.5f});
    EXPECT_TRUE(body.isKinematic());
    fingerUp();
    EXPECT_FALSE(body.isKinematic()) << "so it can fall or be pushed";
}

TEST_F(KeysTest, ArrivingKeysStopOnTheFirstFrameAtOrBelowTheirHeight) {
    json objects = withKey(1.0f, 6.0f, 0.0f);
    // The level is added without a spawner: it supplies the arrival speed, while the key from
    // withKey() stays the only one in the scene.
    for (const json& o : levelObjects({{"proteinsSpeedToStartPosition", 20}}, false)) {
        objects.push_back(o);
    }
    loadScene(objects);
    // 20 units a second, 0.4 a frame: 6.0 -> 2.8 in eight frames, then 2.4, past 2.5.
    frames(8);
    ProteinPuzzle& key = *object("Key").getComponent<ProteinPuzzle>();
    EXPECT_FALSE(key.positioned);
    frames(1);
    EXPECT_TRUE(key.positioned);
    const float stopped = key.transform().position().y;
    // The key rests where its last step took it, 2.4, and is not moved back up to 2.5.
    EXPECT_NEAR(stopped, 2.4f, 1e-4f);
    frames(10);
    EXPECT_FLOAT_EQ(key.transform().position().y, stopped);
}

TEST_F(KeysTest, DiscardedKeysLeaveByTheNearerSideAndGoAfterOneAndAHalfSeconds) {
    const struct {
        float x;
        bool right;
    } cases[] = {{0.0f, true}, {1.2f, true}, {-0.01f, false}};
    // The middle belongs to the right side: x = 0 leaves to the right and -0.01 already to the
    // left.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        KeysTest::TearDown();
        KeysTest::SetUp();
        loadScene(withKey(c.x, 1.0f, 0.0f));
        frames(1);
        ProteinPuzzle& key = *object("Key").getComponent<ProteinPuzzle>();
        const Ref<ProteinPuzzle> leaving(&key);
        key.DiscardProtein();
        EXPECT_EQ(key.moveright, c.right);
        EXPECT_EQ(key.moveleft, !c.right);
        seconds(1.0f);
        ASSERT_TRUE(leaving);
        // 20 units a second for 50 frames.
        EXPECT_NEAR(key.transform().position().x, c.x + (c.right ? 20.0f : -20.0f), 0.5f);
        // Together with the second above this makes 1.6 s, just past the key's lifetime of one and
        // a half seconds.
        seconds(0.6f);
        EXPECT_FALSE(leaving);
    }
}

TEST_F(KeysTest, KeysBounceOffTheWallsWithASound) {
    // A key let go overlapping the wall is pushed off it: a collision with a key.
    json objects = withKey(2.0f, 0.0f, 0.0f);
    objects.push_back({{"template", "Prefabs/Walls/SideWall"}, {"name", "Wall"}, {"position", {4.75, 0}}});
    objects.push_back(
        {{"name", "Crate"},
         {"position", {-3.0, 0}},
         {"components",
          {{{"type", "Rigidbody2D"}, {"gravityScale", 0}}, {{"type", "BoxCollider2D"}, {"size", {1, 1}}}}}});
    loadScene(objects);
    frames(1);
    ProteinPuzzle& key = *object("Key").getComponent<ProteinPuzzle>();
    // A held key is kinematic and is not pushed by the wall, so the bounce comes only after the
    // finger lets go at the end of the drag. The three frames that follow leave time for it.
    drag(key, Vec2{3.6f, 0.0f});
    frames(3);
    EXPECT_EQ(plays("BounceProteinSound"), 1);
    EXPECT_LT(key.transform().position().x, 3.6f) << "pushed off the wall";

    // Something that is not a key hits the wall without a sound.
    object("Crate").getComponent<Rigidbody2D>()->setVelocity(Vec2{-20.0f, 0.0f});
    object("Crate").transform().setPosition(Vec2{-4.0f, 0.0f});
    // The same wall is moved to the crate, which is already flying left at 20 units a second with
    // its centre 0.75 from the wall's. The sound count is a running total, so it must still be 1
    // from the key's bounce.
    object("Wall").transform().setPosition(Vec2{-4.75f, 0.0f});
    seconds(0.3f);
    EXPECT_EQ(plays("BounceProteinSound"), 1);
}

} // namespace
} // namespace qv::puzzle::test
