// The drift docking mode in its shipped scene: the set spawner's draws, dragging and turning by the
// raw touch list, the dock's judgement of kind and orientation, the push away with lightning, and
// sets that end when every protein has left the screen.

#include "modes/modes_fixture.h"
#include "modes/physics/game_manager.h"
#include "modes/physics/protein.h"
#include "modes/physics/protein_dock.h"
#include "platform/audio/sound_event.h"
#include "platform/audio/sound_player.h"
#include "platform/input/input_service.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/render/particle_system.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>
#include <set>

namespace qv::modes::test {
namespace {

class DriftDockingTest : public ModesTest {
protected:
    void SetUp() override {
        ModesTest::SetUp();
        loadScene("DriftDocking");
    }

    GameManager& manager() { return the<GameManager>(); }

    /// Runs until the next set has spawned: three proteins and a dock.
    void untilSetSpawned() {
        // While setsStarted is still 0, max raises the threshold to 1, so the wait needs a set
        // that has really begun. When a full set with its dock is already present, the wait
        // returns without running a frame.
        const int before = manager().setsStarted;
        ASSERT_TRUE(runUntil(
            [&] {
                return manager().setsStarted >= std::max(before, 1) && manager().proteinList.size() == 3 &&
                       manager().currentDock;
            },
            10.0f));
    }

    // The ProteinDock component sits on the first child of the dock object, not on the object
    // itself. A current dock must exist, so tests call untilSetSpawned before this.
    ProteinDock& dock() {
        GameObject* d = manager().currentDock.get();
        EXPECT_NE(d, nullptr);
        return *d->transform().child(0)->gameObject().getComponent<ProteinDock>();
    }

    Protein& proteinAt(size_t i) { return *manager().proteinList.at(i).get(); }

    /// The protein spawned at spawn point 2: the dock's own kind.
    Protein& matching() { return proteinAt(2); }

    Vec2 at(const Protein& p) const { return p.transform().position().xy(); }

    /// Presses on `p` and carries it down into the dock's pocket; lifts once it is docking.
    void dragIntoDock(Protein& p) {
        // The Ref turns false if the protein is destroyed, so the loop and the final check can
        // test it without touching a dead object.
        const Ref<Protein> held(&p);
        const Vec2 target = manager().currentDock->transform().position().xy() + Vec2{0.0f, 2.2f};
        Vec2 finger = at(p);
        const int64_t touch = press(finger);
        // The finger advances 0.2 units a frame and then rests on the target. The loop ends when
        // docking begins rather than on arrival, because the protein may enter the dock before or
        // after the finger gets there.
        for (int i = 0; i < 400 && held && !held->isDocking; ++i) {
            const Vec2 d = target - finger;
            finger = d.length() > 0.2f ? finger + d * (0.2f / d.length()) : target;
            move(touch, finger);
        }
        lift(touch);
        ASSERT_TRUE(held && held->isDocking) << "the protein never entered the dock";
    }

    /// A tap held for `holdSeconds` on `p`.
    void tap(Protein& p, float holdSeconds) {
        const int64_t touch = press(at(p));
        // The press has already run one frame, so that frame is taken off the hold. A 0.4 s tap is
        // 1 + 19 frames, 20 in all, before the finger lifts.
        seconds(holdSeconds - kFrame);
        lift(touch);
    }
};

TEST_F(DriftDockingTest, SetsDrawEveryTemplateButTheLast) {
    untilSetSpawned();
    GameManager& gm = manager();
    const int count = static_cast<int>(gm.proteins.size());
    ASSERT_GE(count, 3);
    std::set<int> kinds;
    std::set<int> charges;
    for (int i = 0; i < 300; ++i) {
        // The extra proteins appear from 30 units up, one unit apart, which keeps them clear of
        // the set on screen. No frame runs in this loop, so each is inspected just as it was
        // created.
        gm.CreateRandomProtein(Vec3{0.0f, 30.0f + static_cast<float>(i), 0.0f});
        const Protein* p = gm.proteinList.back().get();
        ASSERT_NE(p, nullptr);
        // An ID packs two values: the template index is ID / 3 and the charge is ID % 3. An ID of
        // 7 is template 2 with charge 1.
        kinds.insert(p->ID / 3);
        charges.insert(p->ID % 3);
        EXPECT_EQ(p->name, gm.proteins[static_cast<size_t>(p->ID / 3)].path.substr(
                               std::string("Prefabs/Drift/Proteins/").size()));
    }
    // The expected set leaves out the highest index: with 5 templates it is 0, 1, 2 and 3.
    // Comparing whole sets fails both when the last template is drawn and when an earlier one
    // never is.
    std::set<int> expected;
    for (int k = 0; k < count - 1; ++k) {
        expected.insert(k);
    }
    EXPECT_EQ(kinds, expected) << "templates 0.." << count - 2 << " only";
    EXPECT_EQ(charges, (std::set<int>{0, 1}));
}

TEST_F(DriftDockingTest, TheDocksOwnKindAlwaysSpawnsAtPointTwo) {
    for (int set = 0; set < 12; ++set) {
        untilSetSpawned();
        GameManager& gm = manager();
        ASSERT_EQ(gm.proteinList.size(), 3u);
        const Vec2 point2 = gm.proteinPositions[2].xy();
        const Protein* atTwo = nullptr;
        std::set<float> xs;
        for (const Ref<Protein>& p : gm.proteinList) {
            // Positions are rounded to hundredths before they go into the set, so its size counts
            // distinct columns: 1.234 and 1.2341 both become 123.
            xs.insert(std::round(p->transform().position().x * 100.0f));
            // A tolerance of 0.2 units is used instead of equality because the protein may have
            // moved since it was spawned.
            if (Vec2::distance(p->transform().position().xy(), point2) < 0.2f) {
                atTwo = p.get();
            }
        }
        ASSERT_NE(atTwo, nullptr) << "set " << set << ": nothing at spawn point 2";
        EXPECT_EQ(atTwo->ID, dock().ID) << "set " << set;
        EXPECT_EQ(xs.size(), 3u) << "points 0, 1 and 2 are all filled";
        // The next set at once: this one is cleared away.
        for (const Ref<Protein>& p : gm.proteinList) {
            engine->destroy(&p->gameObject());
        }
        engine->destroy(gm.currentDock.get());
        // Starting the routine directly avoids waiting for the set to end by itself. The dock and
        // proteins are destroyed first so that the next pass examines only new ones.
        gm.startRoutine(gm.CreateProteinsAndDocks());
        frames(1);
    }
}

TEST_F(DriftDockingTest, ASecondFingerReleasesTheDraggedProteinUntilEveryFingerLifts) {
    untilSetSpawned();
    Protein& a = proteinAt(0);
    Protein& b = proteinAt(1);
    const int64_t first = press(at(a));
    move(first, at(a) + Vec2{0.1f, -0.3f});
    frames(2);
    ASSERT_TRUE(a.isBeingTouched);
    // This height is the reference for both halves of the test: within 0.02 of it after ten frames
    // while held, and more than 0.1 below it ten frames after the second finger lands.
    const float heldY = at(a).y;
    frames(10);
    EXPECT_NEAR(at(a).y, heldY, 0.02f) << "a held protein stays under its finger";

    // A second finger on empty space: the protein is no longer under the last touch.
    const int64_t second = press(Vec2{0.0f, -2.0f});
    frames(10);
    EXPECT_FALSE(a.isBeingTouched);
    EXPECT_LT(at(a).y, heldY - 0.1f) << "released, it falls again";
    EXPECT_TRUE(manager().touchOccupied);

    // A third finger on the other protein picks nothing up while the others are down.
    const int64_t third = press(at(b));
    frames(5);
    EXPECT_FALSE(b.isBeingTouched);
    // All three fingers must be up before touchOccupied is expected to clear; the fresh press on
    // the second protein then shows that picking up works again.
    lift(third);
    lift(second);
    lift(first);
    frames(1);
    EXPECT_FALSE(manager().touchOccupied);
    const int64_t again = press(at(b));
    frames(2);
    EXPECT_TRUE(b.isBeingTouched) << "with every finger lifted a protein can be picked up again";
    lift(again);
}

struct TapCase {
    float hold;
    bool turns;
};

class DriftTapTest : public DriftDockingTest, public ::testing::WithParamInterface<TapCase> {};

TEST_P(DriftTapTest, ATapShorterThanHalfASecondTurns) {
    untilSetSpawned();
    Protein& p = proteinAt(0);
    const int before = p.rotation;
    // A turn has two effects that must stay in step: the rotation number goes up by one modulo 4,
    // so 3 becomes 0, and the picture child turns by 90 degrees.
    const float pictureBefore = p.SpriteChild->transform().localRotation();
    tap(p, GetParam().hold);
    EXPECT_EQ(p.rotation, GetParam().turns ? (before + 1) % 4 : before);
    EXPECT_FLOAT_EQ(p.SpriteChild->transform().localRotation(),
                    pictureBefore + (GetParam().turns ? 90.0f : 0.0f));
}

// At 0.02 s a frame the holds last 20 and 30 frames, one on each side of the 25 frames that make
// half a second.
INSTANTIATE_TEST_SUITE_P(Holds, DriftTapTest, ::testing::Values(TapCase{0.4f, true}, TapCase{0.6f, false}));

TEST_F(DriftDockingTest, FourTapsBringTheOrientationRoundAgain) {
    untilSetSpawned();
    Protein& p = proteinAt(0);
    const int before = p.rotation;
    for (int i = 0; i < 4; ++i) {
        // Each tap lasts 5 frames, well under the turning limit, and the two frames after it keep
        // the taps apart. Starting from 2 the orientation goes 3, 0, 1, 2.
        tap(p, 0.1f);
        frames(2);
    }
    EXPECT_EQ(p.rotation, before);
}

TEST_F(DriftDockingTest, RightKindTurnedRightDocks) {
    untilSetSpawned();
    Protein& p = matching();
    // Adding 4 keeps the difference from going negative before the remainder is taken. With the
    // dock at 1 and the protein at 3 this gives 2 taps: 3 to 0, then 0 to 1.
    const int taps = (dock().rotation - p.rotation + 4) % 4;
    for (int i = 0; i < taps; ++i) {
        tap(p, 0.1f);
        frames(2);
    }
    ASSERT_EQ(p.rotation, dock().rotation);
    const Ref<Protein> held(&p);
    dragIntoDock(p);
    ASSERT_TRUE(runUntil([&] { return log.has(LogLevel::Plain, "CorrectDock"); }, 6.0f));
    EXPECT_EQ(manager().docksCorrect, 1);
    EXPECT_EQ(manager().setsEnded, 1);
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->target2Reached);
    EXPECT_EQ(held->audioS->clip(), "DriftDockRight");
    auto* burst = engine->findWithTag("ParticleSystem")->getComponent<ParticleSystem>();
    EXPECT_GT(burst->particleCount(), 0);
    // The other proteins leave; the next set follows.
    ASSERT_TRUE(
        runUntil([&] { return manager().setsStarted == 2 && manager().proteinList.size() == 3; }, 5.0f));
}

TEST_F(DriftDockingTest, RightKindWrongOrientationIsDrawnInAndDiscardedWithoutCorrectDock) {
    untilSetSpawned();
    Protein& p = matching();
    // Only a protein that already fits is turned, and one quarter turn is enough to make it wrong.
    // Otherwise the spawned orientation serves as it is.
    if (p.rotation == dock().rotation) {
        tap(p, 0.1f);
        frames(2);
    }
    ASSERT_NE(p.rotation, dock().rotation);
    const Ref<Protein> held(&p);
    // The dock's position and stopping height are copied before the drag, because the dock may be
    // gone with its set by the time the protein's resting height is compared.
    const Vec3 dockAt = manager().currentDock->transform().position();
    const float stop = dock().target2Height;
    dragIntoDock(p);
    EXPECT_TRUE(p.isCorrectDock) << "the right kind is drawn in";
    ASSERT_TRUE(runUntil([&] { return manager().setsEnded == 1; }, 8.0f));
    ASSERT_TRUE(held);
    EXPECT_TRUE(held->target2Reached);
    EXPECT_NEAR(held->transform().position().y, dockAt.y + stop, 0.05f);
    EXPECT_FALSE(log.has(LogLevel::Plain, "CorrectDock"));
    EXPECT_EQ(manager().docksWrongTurn, 1);
    EXPECT_EQ(manager().docksCorrect, 0);
    EXPECT_EQ(held->audioS->clip(), "DriftDockKnock") << "the template's own clip plays";
    // The extra 0.1 s puts the check just past the three-second removal, so a frame of rounding
    // does not matter.
    seconds(3.1f);
    EXPECT_FALSE(held) << "gone 3 seconds after the check";
}

TEST_F(DriftDockingTest, WrongKindIsPushedAwayWithLightning) {
    untilSetSpawned();
    Protein& p = proteinAt(0);
    // The ID has to change before the drag, since the kind is judged when the protein reaches the
    // dock. Adding 1 to the dock's own ID guarantees a mismatch.
    p.ID = dock().ID + 1; // another kind than the dock's, whatever was drawn
    const Ref<Protein> pushed(&p);
    ProteinDock& d = dock();
    dragIntoDock(p);
    // A protein of the wrong kind also sets isDocking on entry, which is what the drag helper
    // waits for. These frames give the rejection time to act before its effects are checked.
    frames(3);
    EXPECT_TRUE(p.eliminated);
    EXPECT_EQ(manager().repelled, 1);
    EXPECT_FALSE(manager().InvisibleBarrier1->enabled());
    EXPECT_FALSE(manager().InvisibleBarrier2->enabled());
    EXPECT_GT(d.LightningEffect->particleCount(), 0) << "lightning on the dock";
    EXPECT_EQ(p.audioS->clip(), "DriftDockWrong");
    EXPECT_GT(p.rBody->velocity().y, 0.5f) << "pushed up, away from the dock";
    EXPECT_FALSE(d.occupiedDock);
    // The others of the set are sent off; after 0.6 s the set ends and the next one starts.
    ASSERT_TRUE(runUntil([&] { return manager().setsEnded == 1; }, 2.0f));
    EXPECT_TRUE(log.has(LogLevel::Plain, "Eliminating protein"));
    ASSERT_TRUE(
        runUntil([&] { return manager().setsStarted == 2 && manager().proteinList.size() == 3; }, 4.0f));
    EXPECT_TRUE(manager().InvisibleBarrier1->enabled()) << "the barriers are back for the new set";
}

TEST_F(DriftDockingTest, ASetWhoseProteinsAllLeaveTheScreenEndsAndTheNextStarts) {
    untilSetSpawned();
    // Keep every protein clear of the dock: the one above it goes beside the others.
    for (const Ref<Protein>& p : manager().proteinList) {
        // Only a protein within one unit of the centre line is moved, to x = -2.75, so that none
        // falls into the dock and ends the set by docking or repulsion.
        if (std::fabs(p->transform().position().x) < 1.0f) {
            p->transform().setPosition(Vec2{-2.75f, 0.0f});
        }
    }
    // The references are copied because the manager's list changes as proteins leave and the next
    // set arrives; each copy turns false once its protein is destroyed.
    std::vector<Ref<Protein>> set(manager().proteinList.begin(), manager().proteinList.end());
    const Ref<GameObject> oldDock = manager().currentDock;
    ASSERT_TRUE(runUntil([&] { return manager().setsEnded == 1; }, 30.0f)) << "the set never ended";
    for (const Ref<Protein>& p : set) {
        EXPECT_FALSE(p) << "every protein of the set is gone";
    }
    // A sum of zero proves the set ended purely by proteins leaving, with no judgement by the
    // dock.
    EXPECT_EQ(manager().docksCorrect + manager().docksWrongTurn + manager().repelled, 0);
    ASSERT_TRUE(
        runUntil([&] { return manager().setsStarted == 2 && manager().proteinList.size() == 3; }, 4.0f));
    EXPECT_FALSE(oldDock) << "the old dock went with its set";
}

TEST_F(DriftDockingTest, BackAndEscapeReturnToTheMenu) {
    for (const char* key : {"Escape", "AC Back"}) {
        // The scene is loaded again for each key because the first one has already switched to the
        // menu. The key is released at the end of the pass so it is not still down for the next.
        loadScene("DriftDocking");
        frames(1);
        ASSERT_TRUE(input->injectKeyDown(key).ok());
        frames(2);
        EXPECT_EQ(engine->activeSceneName(), "Menu") << key;
        ASSERT_TRUE(input->injectKeyUp(key).ok());
        frames(1);
    }
}

} // namespace
} // namespace qv::modes::test
