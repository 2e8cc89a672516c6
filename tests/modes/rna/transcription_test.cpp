// The transcription mini-game in its shipped scene: the strand, the pairing the templates carry,
// creator buttons, docking in order with the strand sliding, wrong blocks pushed away, blocks that
// die untouched, and the completed strand with its offer of a new one.

#include "modes/modes_fixture.h"
#include "modes/rna/dna_block.h"
#include "modes/rna/rna_block.h"
#include "modes/rna/rna_creator.h"
#include "modes/rna/rna_game_manager.h"
#include "platform/data/scene_loader.h"
#include "platform/input/input_service.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/render/particle_system.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/game_object.h"
#include "platform/ui/text.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace qv::modes::test {
namespace {

class TranscriptionTest : public ModesTest {
protected:
    void SetUp() override {
        ModesTest::SetUp();
        loadScene("Transcription");
        frames(1);
    }

    RNAGameManager& manager() { return the<RNAGameManager>(); }

    // Skips a block that is docking, so a block on its way out is not returned as the one at that
    // index. Null means no waiting block has the index, and callers check for it where it can
    // happen.
    DNABlock* dnaAt(int index) {
        for (DNABlock* d : engine->findObjectsOfType<DNABlock>()) {
            if (d->DNAIndex == index && !d->docking) {
                return d;
            }
        }
        return nullptr;
    }

    // Returns a reference, so there is no value to give back when the type has no creator; the
    // failure is recorded first and the process then aborts.
    RNACreator& creatorOf(int type) {
        for (RNACreator* c : engine->findObjectsOfType<RNACreator>()) {
            if (c->type == type) {
                return *c;
            }
        }
        ADD_FAILURE() << "no creator of type " << type;
        std::abort();
    }

    // The pointers are valid only while the blocks live. Tests that run frames in which a block
    // may die hold a Ref to it instead.
    std::vector<RNABlock*> blocks() { return engine->findObjectsOfType<RNABlock>(); }

    /// A finger presses the creator of `type`, drags the new block to `target` and lifts.
    void bring(int type, Vec2 target, bool liftAtEnd = true) {
        const Vec2 from = creatorOf(type).transform().position().xy();
        const int64_t touch = press(from);
        // The press makes the block at the creator; this extra frame lets it exist and start
        // before the finger begins to pull it away.
        frames(1);
        slide(touch, from, target);
        if (liftAtEnd) {
            lift(touch);
        }
        // The ID is kept even when the finger has been lifted, and each call overwrites the one
        // before. A test that leaves the finger down lifts it later through this field.
        m_touch = touch;
    }

    /// Docks the right block on the block at the spot and waits for the slide to end.
    void dockNext() {
        // FirstDNAIndex names the block that may be docked next. Once the strand is complete there
        // is no such block, so this helper needs at least one left.
        DNABlock* spot = dnaAt(manager().FirstDNAIndex);
        ASSERT_NE(spot, nullptr);
        const int before = manager().docked;
        bring(spot->type, spot->transform().position().xy() + Vec2{0.0f, 0.2f});
        ASSERT_EQ(manager().docked, before + 1);
        // Waiting for the slide to finish leaves the next block standing still on the spot, so a
        // following call reads a settled position.
        ASSERT_TRUE(runUntil([&] { return !manager().moving; }, 3.0f));
    }

    int64_t m_touch = 0;
};

TEST_F(TranscriptionTest, TheTemplatesPairEachDnaBaseWithItsTranscript) {
    // DNA A, T, G, C take RNA U, A, C, G: the same type number on both templates, and both show it.
    const std::map<std::string, std::string> transcript{{"A", "U"}, {"T", "A"}, {"G", "C"}, {"C", "G"}};
    RNAGameManager& gm = manager();
    ASSERT_EQ(gm.DNATypes.size(), 4u);
    ASSERT_EQ(gm.DNALetters, (std::vector<std::string>{"A", "T", "G", "C"}));
    ASSERT_EQ(gm.RNALetters, (std::vector<std::string>{"U", "A", "C", "G"}));
    for (int t = 0; t < 4; ++t) {
        const std::string dnaLetter = gm.DNALetters[static_cast<size_t>(t)];
        // Both samples are spawned at y = 40, away from the strand, so they can be examined
        // without taking part in the game.
        GameObject* dna = spawn(gm.DNATypes[static_cast<size_t>(t)], Vec3{0, 40, 0}, 0.0f);
        GameObject* rna = spawn(creatorOf(t).RNATemplates[static_cast<size_t>(t)], Vec3{3, 40, 0}, 0.0f);
        ASSERT_NE(dna, nullptr);
        ASSERT_NE(rna, nullptr);
        EXPECT_EQ(dna->getComponent<DNABlock>()->type, t);
        EXPECT_EQ(rna->getComponent<RNABlock>()->type, t);
        EXPECT_EQ(dna->getComponent<SpriteRenderer>()->sprite(), "modes/dna_" + dnaLetter);
        EXPECT_EQ(rna->getComponent<SpriteRenderer>()->sprite(), "modes/rna_" + transcript.at(dnaLetter));
        // One type number must select matching entries everywhere. For type 0 the pictures are
        // modes/dna_A, modes/rna_U and modes/make_U.
        EXPECT_EQ(creatorOf(t).gameObject().getComponent<SpriteRenderer>()->sprite(),
                  "modes/make_" + transcript.at(dnaLetter));
    }
}

TEST_F(TranscriptionTest, TheStrandIsTenRandomBlocksInARow) {
    RNAGameManager& gm = manager();
    ASSERT_EQ(gm.strandTypes().size(), 10u);
    for (int i = 0; i < 10; ++i) {
        DNABlock* d = dnaAt(i);
        ASSERT_NE(d, nullptr) << i;
        EXPECT_EQ(&d->transform().parent()->gameObject(), gm.DNAContainer.get());
        // Block i stands i separations to the right of the starting position, so block 0 is on the
        // docking spot from the outset.
        EXPECT_NEAR(d->transform().position().x,
                    gm.InitialDNAPosition.x + static_cast<float>(i) * gm.DNASeparation, 1e-4f);
        EXPECT_EQ(d->type, gm.strandTypes()[static_cast<size_t>(i)]);
    }
    // Ten equal blocks would fail here, but with four equally likely types that happens once in
    // 4^9 = 262144 strands.
    EXPECT_GT(std::set<int>(gm.strandTypes().begin(), gm.strandTypes().end()).size(), 1u);
}

TEST_F(TranscriptionTest, ATouchHeldOnACreatorMakesOneBlock) {
    const Vec2 at = creatorOf(2).transform().position().xy();
    const int64_t touch = press(at);
    // The finger rests for 50 frames, so a creator that reacted to the touch in every frame would
    // leave many blocks and many log lines instead of one.
    seconds(1.0f);
    lift(touch);
    EXPECT_EQ(blocks().size(), 1u);
    EXPECT_EQ(blocks().front()->type, 2);
    EXPECT_EQ(std::count_if(log.lines().begin(), log.lines().end(),
                            [](const LogLine& l) { return l.text == "Creating RNA"; }),
              1);
}

TEST_F(TranscriptionTest, TheMatchingBlockDocksAndTheStrandSlidesOnePlace) {
    RNAGameManager& gm = manager();
    const float startX = gm.DNAContainer->transform().position().x;
    DNABlock* spot = dnaAt(0);
    // Taken before the dock because the block is destroyed by it; the raw pointer could not be
    // tested afterwards.
    const Ref<DNABlock> first(spot);
    dockNext();
    EXPECT_EQ(gm.FirstDNAIndex, 1);
    EXPECT_FALSE(first) << "the DNA block goes";
    EXPECT_TRUE(blocks().empty()) << "so does the RNA block";
    // The whole container moves left by one separation. Block 1 started one separation to the
    // right of the spot, so the move brings it exactly onto it.
    EXPECT_NEAR(gm.DNAContainer->transform().position().x, startX - gm.DNASeparation, 0.001f);
    EXPECT_NEAR(dnaAt(1)->transform().position().x, gm.InitialDNAPosition.x, 0.001f) << "block 1 on the spot";
}

// Pairs a block type with the index of the effect it plays in correctDockParticles: types 0 and 3
// use effect 1, types 1 and 2 use effect 0.
struct SlotCase {
    int type;
    size_t slot;
};

class TranscriptionSlotTest : public TranscriptionTest, public ::testing::WithParamInterface<SlotCase> {};

TEST_P(TranscriptionSlotTest, ACorrectDockPlaysItsTypesEffect) {
    RNAGameManager& gm = manager();
    gm.correctDockAnimation(GetParam().type);
    frames(1);
    EXPECT_GT(gm.correctDockParticles[GetParam().slot]->particleCount(), 0);
    // With two slots, 1 - slot is the other one, so this shows that the effect was chosen and not
    // simply that everything played.
    EXPECT_EQ(gm.correctDockParticles[1 - GetParam().slot]->particleCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Types, TranscriptionSlotTest,
                         ::testing::Values(SlotCase{0, 1}, SlotCase{3, 1}, SlotCase{1, 0}, SlotCase{2, 0}));

TEST_F(TranscriptionTest, AMatchingBlockOnALaterDnaBlockDoesNothing) {
    dockNext(); // FirstDNAIndex is now 1
    RNAGameManager& gm = manager();
    ASSERT_EQ(gm.FirstDNAIndex, 1);
    DNABlock* third = dnaAt(3);
    ASSERT_NE(third, nullptr);
    const Ref<DNABlock> kept(third);
    // The type matches and the position is right; only the order is wrong, since block 1 is due
    // and this is block 3. The new block must be neither docked nor pushed.
    bring(third->type, third->transform().position().xy() + Vec2{0.0f, 0.2f});
    frames(5);
    EXPECT_EQ(gm.FirstDNAIndex, 1);
    EXPECT_TRUE(kept);
    ASSERT_EQ(blocks().size(), 1u);
    EXPECT_FALSE(blocks().front()->isPushed);
    EXPECT_FALSE(blocks().front()->docking);
    EXPECT_EQ(gm.wrong, 0);
}

TEST_F(TranscriptionTest, AWrongBlockIsPushedAwayAndDeafForTwoSeconds) {
    RNAGameManager& gm = manager();
    DNABlock* spot = dnaAt(0);
    // The remainder keeps the type within 0 to 3: type 3 becomes 0, which still differs from the
    // right one.
    const int wrongType = (spot->type + 1) % 4;
    const Vec2 dnaAt0 = spot->transform().position().xy();
    bring(wrongType, dnaAt0 + Vec2{0.0f, 0.2f}, false);
    ASSERT_EQ(gm.wrong, 1);
    RNABlock* b = blocks().front();
    EXPECT_TRUE(b->isPushed);
    EXPECT_EQ(gm.FirstDNAIndex, 0);
    frames(2);
    // The finger left the block 0.2 units above the DNA block, so a distance over 0.3 can come
    // only from the push, even with the finger still down.
    EXPECT_GT(Vec2::distance(b->transform().position().xy(), dnaAt0), 0.3f)
        << "pushed away from the DNA block";
    lift(m_touch);
    // A finger on it during the push moves nothing.
    seconds(0.3f);
    const Vec2 here = b->transform().position().xy();
    const int64_t touch = press(here);
    move(touch, here + Vec2{1.0f, -1.0f});
    frames(3);
    EXPECT_FALSE(b->isBeingTouched);
    lift(touch);
    // The push began before the 0.3 s pause and the three touch frames, so a limit of 2 s from
    // here leaves room for the rest of it.
    ASSERT_TRUE(runUntil([&] { return !b->isPushed; }, 2.0f));
    // After the two seconds it follows the finger again.
    const Vec2 later = b->transform().position().xy();
    const int64_t again = press(later);
    move(again, later + Vec2{-0.5f, -0.5f});
    frames(2);
    EXPECT_TRUE(b->isBeingTouched);
    EXPECT_NEAR(b->transform().position().x, later.x - 0.5f, 0.1f);
    lift(again);
}

TEST_F(TranscriptionTest, AHeldBlockNeverDiesOneLeftAloneDiesTenSecondsAfterTheLastTouch) {
    RNAGameManager& gm = manager();
    bring(0, Vec2{2.5f, 3.0f}, false); // held
    bring(1, Vec2{-2.5f, 3.0f});       // let go
    const std::vector<RNABlock*> made = blocks();
    ASSERT_EQ(made.size(), 2u);
    // The two blocks are told apart by type, so the test does not depend on the order in which the
    // search returns them.
    RNABlock* held = made[0]->type == 0 ? made[0] : made[1];
    RNABlock* alone = made[0]->type == 0 ? made[1] : made[0];
    const Ref<RNABlock> heldRef(held);
    const Ref<RNABlock> aloneRef(alone);
    const float lastTouch = alone->LastTimeTouched;
    // The limit exceeds the ten-second life by one second; the exact moment is then checked
    // against the block's own last touch time.
    ASSERT_TRUE(runUntil([&] { return alone->dead; }, 11.0f));
    EXPECT_NEAR(engine->clock().time() - lastTouch, RNABlock::kLifeSeconds, 0.05f);
    EXPECT_EQ(gm.died, 1);
    seconds(1.6f);
    EXPECT_FALSE(aloneRef) << "destroyed 1.5 s after it died";
    // By now more than 16 s have passed since the held block was made, well beyond the life of an
    // untouched one.
    seconds(5.0f);
    ASSERT_TRUE(heldRef);
    EXPECT_FALSE(heldRef->dead) << "held for " << engine->clock().time() << " s";
    lift(m_touch);
}

TEST_F(TranscriptionTest, AfterTheTenthDockTheCompletedStrandIsShownAndANewOneOffered) {
    RNAGameManager& gm = manager();
    // The strand is copied before any docking, so the text on the panel can be compared with what
    // was there at the start.
    const std::vector<int> strand = gm.strandTypes();
    ASSERT_FALSE(gm.completedPanel->activeSelf());
    for (int i = 0; i < 10; ++i) {
        dockNext();
    }
    EXPECT_TRUE(gm.isStrandComplete());
    EXPECT_EQ(gm.strands, 1);
    EXPECT_TRUE(gm.completedPanel->activeSelf());
    std::string dna;
    std::string mrna;
    for (size_t i = 0; i < strand.size(); ++i) {
        // A space goes before every letter but the first, giving text such as A G C, the form
        // searched for in the panel.
        dna += (i ? " " : "") + gm.DNALetters[static_cast<size_t>(strand[i])];
        mrna += (i ? " " : "") + gm.RNALetters[static_cast<size_t>(strand[i])];
    }
    const std::string shown = gm.completedText->text();
    EXPECT_NE(shown.find(dna), std::string::npos) << shown;
    EXPECT_NE(shown.find(mrna), std::string::npos) << shown;

    gm.NewStrand();
    frames(2);
    EXPECT_FALSE(gm.completedPanel->activeSelf());
    EXPECT_EQ(gm.FirstDNAIndex, 0);
    EXPECT_EQ(gm.strandTypes().size(), 10u);
    ASSERT_NE(dnaAt(0), nullptr);
    // After ten slides the container stood ten separations to the left; a new strand must begin
    // with block 0 back on the docking spot.
    EXPECT_NEAR(dnaAt(0)->transform().position().x, gm.InitialDNAPosition.x, 0.001f);
    dockNext();
    EXPECT_EQ(gm.FirstDNAIndex, 1);
}

TEST_F(TranscriptionTest, TheSlideTakesTheSameTimeAtAnyFrameRate) {
    RNAGameManager& gm = manager();
    std::vector<double> durations;
    // Frames are run directly with each step length instead of through the helpers, which are tied
    // to 0.02 s.
    for (float dt : {1.0f / 30.0f, 1.0f / 120.0f}) {
        const Vec3 start = gm.DNAContainer->transform().position();
        gm.startMovingDNA();
        const double t0 = engine->clock().timePrecise();
        for (int i = 0; i < 2000 && gm.moving; ++i) {
            engine->frame(dt);
        }
        durations.push_back(engine->clock().timePrecise() - t0);
        EXPECT_NEAR(gm.DNAContainer->transform().position().x, start.x - gm.DNASeparation, 0.001f);
    }
    // A slide can only be seen to end on a frame boundary, so the two times may differ by one long
    // frame; the finer run is compared with distance over speed within two of its frames.
    EXPECT_NEAR(durations[0], durations[1], 1.0 / 30.0 + 1e-3);
    EXPECT_NEAR(durations[1], gm.DNASeparation / gm.moveSpeed, 1.0 / 60.0);
}

TEST_F(TranscriptionTest, ADockDuringASlideLengthensTheSlide) {
    RNAGameManager& gm = manager();
    const float startX = gm.DNAContainer->transform().position().x;
    gm.startMovingDNA();
    frames(3);
    // The second call comes 0.06 s into the first slide. The target must move on by another full
    // separation, not restart from the current place, so the total is exactly two.
    gm.startMovingDNA();
    ASSERT_TRUE(runUntil([&] { return !gm.moving; }, 3.0f));
    EXPECT_NEAR(gm.DNAContainer->transform().position().x, startX - 2.0f * gm.DNASeparation, 0.001f);
}

TEST_F(TranscriptionTest, BackReturnsToTheMenu) {
    ASSERT_TRUE(input->injectKeyDown("Escape").ok());
    frames(2);
    EXPECT_EQ(engine->activeSceneName(), "Menu");
}

} // namespace
} // namespace qv::modes::test
