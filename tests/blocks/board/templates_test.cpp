// Every protein and key template of the four piece-type groups, loaded as the game loads them,
// and the rule the judgement rests on: a key dropped straight down its lane onto its own protein,
// unturned, fills the lane's bottom five rows; no other key of the group does; in groups 2 to 4
// not even the own key turned by a quarter, half or three quarters.

#include "blocks/board/protein_base.h"
#include "blocks/support/blocks_fixture.h"
#include "platform/data/scene_loader.h"
#include "platform/scene/game_object.h"

#include <set>
#include <utility>

namespace qv::blocks::test {
namespace {

using Cells = std::set<std::pair<int, int>>;

// Turns each template into a set of whole-number cells and then plays the drop on those sets
// alone, without a board. cellsOf spawns a template, checks its component and lane width, and
// removes it again; dropped lets one set fall onto another; fillsRows judges the outcome. The
// tests run these over groups and numbers to show which piece fits which base. An empty scene has
// to be created first, since the templates are spawned into it.
class TemplatesTest : public BlocksTest {
protected:
    /// The cells of the template's minos relative to its origin, spawned turned by `degrees`.
    Cells cellsOf(const std::string& path, float degrees, bool expectBase) {
        auto spawned = instantiate(path, Vec3{100.0f, 100.0f, 0.0f}, degrees);
        EXPECT_TRUE(spawned.ok()) << path << ": " << (spawned.ok() ? "" : spawned.error());
        Cells cells;
        // A failed spawn has been recorded above and yields an empty set, so the caller goes on
        // with the other templates. Fatal assertions are no option in a function that returns a
        // value.
        if (!spawned.ok()) {
            return cells;
        }
        GameObject* root = spawned.value();
        EXPECT_EQ(root->getComponent<ProteinBase>() != nullptr, expectBase) << path;
        EXPECT_EQ(root->getComponent<Tetromino>() != nullptr, !expectBase) << path;
        EXPECT_GT(root->transform().childCount(), 0u) << path << " has no minos";
        for (Transform* mino : root->transform().children()) {
            // The spawn offset is taken off before rounding, which also absorbs the small errors a
            // turn leaves in the positions.
            const Vec2 c = Game::Round(Vec2{mino->position().x - 100.0f, mino->position().y - 100.0f});
            // A lane is five columns wide, so relative to the origin in its middle a mino may lie
            // from -2 to 2.
            EXPECT_GE(c.x, -2.0f) << path << " leaves its lane";
            EXPECT_LE(c.x, 2.0f) << path << " leaves its lane";
            cells.insert({static_cast<int>(c.x), static_cast<int>(c.y)});
        }
        // Removed at once, because the tests spawn many templates without running a frame in
        // between.
        engine->destroyImmediate(root);
        return cells;
    }

    /// Board cells of the lane after `piece` fell onto `base` (base origin at row 2).
    static Cells dropped(const Cells& base, const Cells& piece) {
        Cells board;
        for (auto [x, y] : base) {
            board.insert({x + 2, y + 2});
        }
        // Tries heights from the top down and stops at the first that hits the floor or the base.
        // A piece whose lowest cell is at -2, over a bare floor, is blocked at 1 and so rests at
        // 2, with that cell in row 0.
        for (int oy = 40; oy > -10; --oy) {
            bool blocked = false;
            for (auto [x, y] : piece) {
                blocked = blocked || y + oy < 0 || board.count({x + 2, y + oy}) > 0;
            }
            if (blocked) {
                for (auto [x, y] : piece) {
                    // One row up again, to the last height that was free.
                    board.insert({x + 2, y + oy + 1});
                }
                return board;
            }
        }
        // Reached when nothing ever blocks, as with an empty piece set; the result is then the
        // base alone.
        return board;
    }

    // Looks at the 25 cells of columns 0 to 4 and rows 0 to 4. Cells higher up are ignored.
    static bool fillsRows(const Cells& base, const Cells& piece) {
        const Cells board = dropped(base, piece);
        for (int x = 0; x < 5; ++x) {
            for (int y = 0; y < 5; ++y) {
                if (!board.count({x, y})) {
                    return false;
                }
            }
        }
        return true;
    }
};

TEST_F(TemplatesTest, EveryKeyFillsItsOwnProteinAndNoOther) {
    engine->createEmptyScene("Templates");
    for (int group = 1; group <= 4; ++group) {
        SCOPED_TRACE("group " + std::to_string(group));
        std::vector<Cells> proteins;
        std::vector<Cells> keys;
        for (int n = 1; n <= 8; ++n) {
            proteins.push_back(cellsOf(Game::proteinPrefix(group) + std::to_string(n), 0.0f, true));
            keys.push_back(cellsOf(Game::keyPrefix(group) + std::to_string(n), 0.0f, false));
        }
        for (int p = 0; p < 8; ++p) {
            for (int k = 0; k < 8; ++k) {
                // All 64 pairs of a group are tried, so a changed template that also fits a
                // neighbour's protein shows up here.
                EXPECT_EQ(fillsRows(proteins[p], keys[k]), p == k)
                    << "protein " << p + 1 << ", key " << k + 1;
            }
        }
        if (group >= 2) {
            for (int n = 1; n <= 8; ++n) {
                // The unturned key is covered by the pairs above. Group 1 is left out of this
                // check, so it promises nothing about its turned keys.
                for (float turn : {-90.0f, -180.0f, -270.0f}) {
                    const Cells turned = cellsOf(Game::keyPrefix(group) + std::to_string(n), turn, false);
                    EXPECT_FALSE(fillsRows(proteins[n - 1], turned)) << "key " << n << " turned " << turn;
                }
            }
        }
    }
}

TEST_F(TemplatesTest, FullBaseTakesOnlyTheEmptyPiece) {
    engine->createEmptyScene("Templates");
    const Cells full = cellsOf(Game::kProteinFull, 0.0f, true);
    const Cells empty = cellsOf(Game::kEmpty, 0.0f, false);
    EXPECT_TRUE(fillsRows(full, empty));
    for (int group = 1; group <= 4; ++group) {
        for (int n = 1; n <= 8; ++n) {
            // Checked in both directions: no key completes a filler, and no protein is completed
            // by an empty piece. An exchange of the two can thus never fill the rows.
            EXPECT_FALSE(fillsRows(full, cellsOf(Game::keyPrefix(group) + std::to_string(n), 0.0f, false)))
                << "group " << group << " key " << n;
            EXPECT_FALSE(
                fillsRows(cellsOf(Game::proteinPrefix(group) + std::to_string(n), 0.0f, true), empty))
                << "group " << group << " protein " << n;
        }
    }
}

TEST_F(TemplatesTest, TurnableKeysCarryTheirEndCells) {
    engine->createEmptyScene("Templates");
    for (int group = 1; group <= 4; ++group) {
        for (int n = 1; n <= 8; ++n) {
            const std::string path = Game::keyPrefix(group) + std::to_string(n);
            auto spawned = instantiate(path, Vec3{}, 0.0f);
            ASSERT_TRUE(spawned.ok()) << path;
            GameObject* key = spawned.value();
            ASSERT_TRUE(key->getComponent<Tetromino>()->allowRotation) << path;
            // The end cells are looked up by child name, so renaming them in a template breaks
            // this test even if the shape stays the same.
            for (const char* end : {"11", "11_Alt", "15", "15_Alt"}) {
                EXPECT_NE(key->transform().find(end), nullptr) << path << " lacks " << end;
            }
            engine->destroyImmediate(key);
        }
    }
    for (const std::string& path : {Game::kEmpty, Game::kProteinFull, Game::kGlowingBackplane}) {
        auto spawned = instantiate(path, Vec3{}, 0.0f);
        // Not fatal, so one template that fails to load does not keep the others from being tried.
        EXPECT_TRUE(spawned.ok()) << path;
        if (spawned.ok()) {
            engine->destroyImmediate(spawned.value());
        }
    }
}

} // namespace
} // namespace qv::blocks::test
