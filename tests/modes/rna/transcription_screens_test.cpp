// The transcription screen drawn off-screen at a phone (540 x 960) and a tablet (1536 x 2048), saved
// for people to look at (build folder tests/modes/screens/): a half-built strand, a wrong block
// pushed away, a completed strand.

#include "modes/modes_fixture.h"
#include "modes/rna/dna_block.h"
#include "modes/rna/rna_creator.h"
#include "modes/rna/rna_game_manager.h"
#include "platform/scene/game_object.h"

namespace qv::modes::test {
namespace {

class TranscriptionScreensTest : public ModesTest, public ::testing::WithParamInterface<PixelSize> {
protected:
    void SetUp() override {
        ModesTest::SetUp();
        addRenderer(GetParam());
        loadScene("Transcription");
        frames(1);
    }
    RNAGameManager& gm() { return the<RNAGameManager>(); }
    DNABlock* spot() {
        for (DNABlock* d : engine->findObjectsOfType<DNABlock>()) {
            if (d->DNAIndex == gm().FirstDNAIndex && !d->docking) {
                return d;
            }
        }
        return nullptr;
    }
    /// Brings a block of `type` from its creator to the docking spot; keeps the finger down when
    /// `keep`.
    int64_t bring(int type, bool keep = false) {
        RNACreator* creator = nullptr;
        for (RNACreator* c : engine->findObjectsOfType<RNACreator>()) {
            if (c->type == type) {
                creator = c;
            }
        }
        const Vec2 from = creator->transform().position().xy();
        const int64_t touch = press(from);
        frames(1);
        slide(touch, from, spot()->transform().position().xy() + Vec2{0.0f, 0.2f});
        if (!keep) {
            lift(touch);
        }
        return touch;
    }
    void dockNext() {
        bring(spot()->type);
        runUntil([&] { return !gm().moving; }, 3.0f);
    }
};

TEST_P(TranscriptionScreensTest, HalfBuiltPushedAwayAndCompleted) {
    for (int i = 0; i < 5; ++i) {
        dockNext();
    }
    // A block on its way, held under the finger.
    RNACreator* next = nullptr;
    for (RNACreator* c : engine->findObjectsOfType<RNACreator>()) {
        if (c->type == spot()->type) {
            next = c;
        }
    }
    const Vec2 from = next->transform().position().xy();
    const int64_t touch = press(from);
    slide(touch, from, from + Vec2{0.3f, 2.0f});
    snapshot("rna_half_built");
    lift(touch);

    const int wrongType = (spot()->type + 2) % 4;
    const int64_t held = bring(wrongType, true);
    frames(8);
    EXPECT_GT(gm().wrong, 0);
    snapshot("rna_wrong_pushed_away");
    lift(held);

    while (!gm().isStrandComplete()) {
        dockNext();
    }
    frames(10);
    snapshot("rna_strand_complete");
}

INSTANTIATE_TEST_SUITE_P(Shapes, TranscriptionScreensTest,
                         ::testing::Values(PixelSize{540, 960}, PixelSize{1536, 2048}), [](const auto& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

} // namespace
} // namespace qv::modes::test
