// Keys stay where a finger can reach them, on the shipped levels: a key dragged past any edge of
// the play area stops at the edge (and follows the finger along it), a key flung out by physics
// comes back to the edge, and keys sliding in from above or leaving after a dock are not held.

#include "shipped_game_fixture.h"

#include "platform/input/input_service.h"
#include "platform/physics/polygon_collider2d.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/dock_to_start_position.h"
#include "puzzle/round/play_area.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/spawn_manager.h"

#include <algorithm>
#include <string>
#include <vector>

namespace qv::puzzle::test {
namespace {

constexpr float kAreaFrame = 1.0f / 60.0f;

struct EdgeCase {
    const char* name;
    Vec2 fingerTo; // world position the finger is dragged to
};

class PlayAreaTest : public ShippedGameTest, public ::testing::WithParamInterface<EdgeCase> {
protected:
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->frame(kAreaFrame);
        }
    }
    void startRound(const std::string& level) {
        start(level);
        ASSERT_TRUE(runUntil(
            [&] {
                SpawnManager* s = engine->findObjectOfType<SpawnManager>();
                if (!s || s->roundsSpawned() == 0 || !s->dockToStartPosition ||
                    !s->dockToStartPosition->positioned) {
                    return false;
                }
                for (const Ref<ProteinPuzzle>& k : s->proteinPuzzleScriptComponentsListSpawned) {
                    if (!k || !k->positioned) {
                        return false;
                    }
                }
                return true;
            },
            20.0));
        frames(30); // the arrival turns end
        area = engine->findObjectOfType<PlayArea>();
        ASSERT_NE(area, nullptr) << level << " has no play area";
    }
    [[nodiscard]] std::vector<ProteinPuzzle*> keys() const {
        std::vector<ProteinPuzzle*> out;
        for (const Ref<ProteinPuzzle>& k :
             engine->findObjectOfType<SpawnManager>()->proteinPuzzleScriptComponentsListSpawned) {
            if (k) {
                out.push_back(k.get());
            }
        }
        return out;
    }
    /// The key's outline lies inside the play area (a hundredth of a unit of slack).
    void expectInside(const ProteinPuzzle& key, const std::string& when) const {
        const Bounds2D b = key.getComponent<PolygonCollider2D>()->bounds();
        EXPECT_GE(b.min().x, area->min.x - 0.01f) << when;
        EXPECT_GE(b.min().y, area->min.y - 0.01f) << when;
        EXPECT_LE(b.max().x, area->max.x + 0.01f) << when;
        EXPECT_LE(b.max().y, area->max.y + 0.01f) << when;
    }

    PlayArea* area = nullptr;
};

TEST_P(PlayAreaTest, ADragPastTheEdgeStopsThereAndTheKeyStaysInReach) {
    const EdgeCase c = GetParam();
    startRound("Level01");
    ProteinPuzzle* key = keys().front();
    InputService& input = *engine->service<InputService>();
    Vec2 at = key->transform().position().xy();
    input.injectTouchDown(1, input.worldToScreen(at));
    frames(1);
    // Across first, then up or down along the side: the way past the dock stays clear of it.
    for (const Vec2 target : {Vec2{c.fingerTo.x, at.y}, c.fingerTo}) {
        while (Vec2::distance(at, target) > 1e-3f) {
            const Vec2 d = target - at;
            at = d.length() > 0.3f ? at + d * (0.3f / d.length()) : target;
            input.injectTouchMove(1, input.worldToScreen(at));
            frames(1);
            ASSERT_FALSE(key->docked) << "the key docked on its way";
        }
    }
    frames(5);
    expectInside(*key, std::string("held at ") + c.name);
    input.injectTouchUp(1);
    frames(60);
    for (ProteinPuzzle* k : keys()) {
        expectInside(*k, std::string("a second after letting go at ") + c.name);
    }
    // Still the player's: a press on its centre picks it up again.
    const Vec2 centre = key->transform().position().xy();
    input.injectTouchDown(2, input.worldToScreen(centre));
    frames(1);
    const Vec2 inwards = centre * (-0.5f / centre.length()); // half a unit towards the middle
    input.injectTouchMove(2, input.worldToScreen(centre + inwards));
    frames(3);
    EXPECT_GT(Vec2::distance(key->transform().position().xy(), centre), 0.3f)
        << "the key at the edge could not be picked up";
    input.injectTouchUp(2);
    frames(1);
}

INSTANTIATE_TEST_SUITE_P(Level01, PlayAreaTest,
                         ::testing::Values(EdgeCase{"Top", Vec2{0.0f, 9.0f}},
                                           EdgeCase{"TopLeft", Vec2{-7.0f, 9.0f}},
                                           EdgeCase{"Right", Vec2{7.0f, 1.0f}},
                                           EdgeCase{"BottomRight", Vec2{6.0f, -9.0f}},
                                           EdgeCase{"BottomLeft", Vec2{-6.0f, -9.0f}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PlayAreaTest, AKeyFlungOutComesBackToTheEdge) {
    startRound("Level05"); // keys fall when let go on this level
    for (ProteinPuzzle* key : keys()) {
        key->getComponent<Rigidbody2D>()->setVelocity(Vec2{0.0f, 60.0f});
    }
    frames(90);
    for (ProteinPuzzle* key : keys()) {
        expectInside(*key, "after a fling upwards");
    }
}

// Keys at rest are not worked out again every frame; what they rest on changing still counts:
// a narrower area, or an outline grown past the edge, puts them back inside.
TEST_F(PlayAreaTest, KeysAtRestFollowAChangedAreaOrOutline) {
    startRound("Level01");
    frames(30);
    std::vector<ProteinPuzzle*> all = keys();
    ASSERT_FALSE(all.empty());
    // The area shrinks to a strip two units wider than the widest key, about the middle.
    float widest = 0.0f;
    for (ProteinPuzzle* k : all) {
        widest = std::max(widest, k->getComponent<PolygonCollider2D>()->bounds().size().x);
    }
    area->min.x = -widest * 0.5f - 1.0f;
    area->max.x = widest * 0.5f + 1.0f;
    frames(2);
    for (ProteinPuzzle* k : all) {
        expectInside(*k, "after the area narrowed");
    }
    // One key's outline widens to just under the area's width: standing where it was put back,
    // against an edge or near one, it now reaches past an edge.
    auto* outline = all.front()->getComponent<PolygonCollider2D>();
    const float grow = (area->max.x - area->min.x - 0.1f) / outline->bounds().size().x;
    std::vector<Vec2> wider = outline->points();
    for (Vec2& p : wider) {
        p.x *= grow;
    }
    outline->setPoints(wider);
    const Bounds2D grown = outline->bounds();
    ASSERT_TRUE(grown.min().x < area->min.x - 0.01f || grown.max().x > area->max.x + 0.01f);
    frames(2);
    expectInside(*all.front(), "after its outline grew");
}

} // namespace
} // namespace qv::puzzle::test
