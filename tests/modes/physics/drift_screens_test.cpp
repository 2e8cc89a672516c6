// The drift docking screen drawn off-screen at a phone (540 x 960) and a tablet (1536 x 2048), saved
// for people to look at (build folder tests/modes/screens/): a set drifting, a correct dock, a
// protein of the wrong kind pushed away with lightning.

#include "modes/modes_fixture.h"
#include "modes/physics/game_manager.h"
#include "modes/physics/protein.h"
#include "modes/physics/protein_dock.h"
#include "platform/render/particle_system.h"
#include "platform/scene/game_object.h"

namespace qv::modes::test {
namespace {

class DriftScreensTest : public ModesTest, public ::testing::WithParamInterface<PixelSize> {
protected:
    void SetUp() override {
        ModesTest::SetUp();
        // The renderer goes in before the scene loads, so the scene starts with the screen size
        // already set to the one under test.
        addRenderer(GetParam());
        loadScene("DriftDocking");
        ASSERT_TRUE(runUntil([&] { return gm().proteinList.size() == 3 && gm().currentDock; }, 10.0f));
    }
    GameManager& gm() { return the<GameManager>(); }
    ProteinDock& dock() {
        return *gm().currentDock->transform().child(0)->gameObject().getComponent<ProteinDock>();
    }
    // Returns the first living protein whose match with the dock's ID equals the argument, so
    // false asks for a different kind. The result is null when no protein qualifies.
    Protein* ofDockKind(bool same) {
        for (const Ref<Protein>& p : gm().proteinList) {
            if (p && (p->ID == dock().ID) == same) {
                return p.get();
            }
        }
        return nullptr;
    }
    // Stops as soon as docking begins or the protein is destroyed. It asserts nothing itself; a
    // miss shows up in the caller's later checks.
    void carry(Protein& p, Vec2 target) {
        const Ref<Protein> held(&p);
        Vec2 finger = p.transform().position().xy();
        const int64_t touch = press(finger);
        for (int i = 0; i < 400 && held && !held->isDocking; ++i) {
            const Vec2 d = target - finger;
            finger = d.length() > 0.2f ? finger + d * (0.2f / d.length()) : target;
            move(touch, finger);
        }
        lift(touch);
    }
};

TEST_P(DriftScreensTest, SetDriftingCorrectDockAndRepulsion) {
    seconds(1.5f);
    snapshot("drift_set_drifting");

    Protein* right = ofDockKind(true);
    ASSERT_NE(right, nullptr);
    // Each pass is a two-frame tap, short enough to count as a turn. Orientation cycles through
    // four values, so three turns at most reach the dock's.
    while (right->rotation != dock().rotation) {
        const int64_t t = press(right->transform().position().xy());
        lift(t);
        frames(2);
    }
    const Vec2 pocket = gm().currentDock->transform().position().xy() + Vec2{0.0f, 2.2f};
    carry(*right, pocket);
    ASSERT_TRUE(runUntil([&] { return log.has(LogLevel::Plain, "CorrectDock"); }, 6.0f));
    // Four frames, 0.08 s, let the docking effect develop before the picture is taken.
    frames(4);
    snapshot("drift_correct_dock");

    ASSERT_TRUE(runUntil(
        [&] { return gm().setsStarted == 2 && gm().proteinList.size() == 3 && gm().currentDock; }, 8.0f));
    seconds(1.0f);
    Protein* wrong = ofDockKind(false);
    // If all proteins share the dock's ID, one is given another ID so that the repulsion picture
    // can still be made.
    if (!wrong) {
        wrong = gm().proteinList.front().get();
        wrong->ID = dock().ID + 1;
    }
    carry(*wrong, gm().currentDock->transform().position().xy() + Vec2{0.0f, 2.2f});
    frames(6);
    EXPECT_GT(gm().repelled, 0);
    snapshot("drift_repulsion_lightning");
}

INSTANTIATE_TEST_SUITE_P(Shapes, DriftScreensTest,
                         ::testing::Values(PixelSize{540, 960}, PixelSize{1536, 2048}), [](const auto& info) {
                             // The size becomes the test name's suffix, such as 540x960;
                             // GoogleTest accepts only letters, digits and underscores there.
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

} // namespace
} // namespace qv::modes::test
