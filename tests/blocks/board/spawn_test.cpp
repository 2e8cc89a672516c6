// The round a board spawns: protein lanes per difficulty step, fillers and empty pieces, the
// drop's lanes, the target score, the non-repeating protein draw, the decoy; and the grid's cell
// arithmetic.

#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/ui_controller.h"
#include "blocks/support/blocks_fixture.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <map>
#include <set>

namespace qv::blocks::test {
namespace {

// Starts real boards through the blocks fixture and checks what the spawn leaves in the Game
// object's lists, in its static grid and in the tagged scene objects. Each test picks a difficulty
// step and a piece group with setLevel, then calls startBoard, which spawns the first round; the
// level must be set first. Later rounds are played by hand, by clearing the pieces and asking for
// the next protein. The remaining tests feed positions straight to the rounding, lookup and
// grid-storing functions.
class SpawnTest : public BlocksTest {
protected:
    // Being a set, the result hides duplicates, and empty slots are skipped. Getting all four
    // lanes back therefore proves that four pieces exist and that no two share a lane.
    std::set<int> dropLanes() {
        std::set<int> lanes;
        for (int i = 0; i < 4; ++i) {
            if (Tetromino* k = kino(i)) {
                lanes.insert(static_cast<int>(k->transform().position().x));
            }
        }
        return lanes;
    }
    int countTagged(const char* tag) { return static_cast<int>(engine->findObjectsWithTag(tag).size()); }
};

TEST_F(SpawnTest, ProteinLanesFollowTheDifficultyStep) {
    // Lanes the first protein may start in, per L; the L proteins then stand side by side.
    const std::map<int, std::set<int>> starts = {{1, {2, 7, 12, 17}}, {2, {2, 7, 12}}, {3, {2, 7}}, {4, {2}}};
    for (const auto& [L, allowed] : starts) {
        SCOPED_TRACE("L = " + std::to_string(L));
        std::set<int> seen;
        for (int run = 0; run < 40; ++run) {
            // Fixed seeds 1000 to 1039 make the draws repeatable, while 40 of them give every
            // allowed start a chance to turn up.
            engine->random().setSeed(1000 + static_cast<uint64_t>(run));
            setLevel(L, 2);
            startBoard();
            Game& g = board();
            const int a = g.proteinPositions[0];
            seen.insert(a);
            for (int i = 1; i < L; ++i) {
                // Lanes are 5 columns apart: with L = 3 and a first protein at 7, the others stand
                // at 12 and 17.
                EXPECT_EQ(g.proteinPositions[static_cast<size_t>(i)], a + 5 * i);
            }
            // Fillers take the other lanes, in lane order.
            std::vector<int> fillers(g.proteinPositions.begin() + L, g.proteinPositions.end());
            // For example, proteins at 7 and 12 leave the fillers 2 and 17, in that order.
            EXPECT_TRUE(std::is_sorted(fillers.begin(), fillers.end()));
            std::set<int> all(g.proteinPositions.begin(), g.proteinPositions.end());
            EXPECT_EQ(all, (std::set<int>{2, 7, 12, 17}));
            // The drop: one piece per lane; L keys and 4 - L empty pieces.
            EXPECT_EQ(dropLanes(), (std::set<int>{2, 7, 12, 17}));
            EXPECT_EQ(countTagged("CorrectKino"), L);
            EXPECT_EQ(countTagged("WrongKino"), 4 - L);
            EXPECT_EQ(g.NumAllKinos, 4);
            EXPECT_EQ(g.NumWrongKinos, 4 - L);
            EXPECT_TRUE(g.KinoPositionsList.empty());
            for (int i = 0; i < L; ++i) {
                EXPECT_TRUE(kino(i)->isCorrect);
                // The number in the name is one below the group, so group 2 gives "Key_1.", and
                // the zero-based type is raised by one: type 0 is "Key_1.1(Clone)".
                EXPECT_EQ(kino(i)->gameObject().name(),
                          "Key_1." + std::to_string(g.proteinTypes[static_cast<size_t>(i)] + 1) + "(Clone)");
            }
        }
        // Equality works both ways: no start outside the allowed set, and each allowed one reached
        // within the 40 runs.
        EXPECT_EQ(seen, allowed);
    }
}

TEST_F(SpawnTest, TargetScoreIsTheProductOfStepSubLevelSpeedAndGroup) {
    struct Case {
        int L, sub, group;
        float speed;
        int target;
    };
    // The product is scaled by 250: 2 x 3 x 2 x 1 x 250 = 3000. The last case shows that a speed
    // of 2.5 counts as 2, since 1 x 2 x 1 x 2 x 250 = 1000, where 2.5 would give 1250.
    for (const Case& c : {Case{2, 3, 2, 1.0f, 3000}, Case{1, 1, 1, 1.0f, 250}, Case{4, 2, 3, 2.0f, 12000},
                          Case{3, 1, 4, 3.0f, 9000}, Case{1, 2, 1, 2.5f, 1000}}) {
        // The argument order is step, group, speed, unlike the order of the fields in Case.
        setLevel(c.L, c.group, c.speed);
        startBoard({}, {{"subLevelNumber", c.sub}, {"piecesType", c.group}});
        EXPECT_EQ(board().targetScore, c.target)
            << c.L << " x " << c.sub << " x " << c.speed << " x " << c.group;
    }
}

TEST_F(SpawnTest, RoundTakesHalvesToTheEvenNeighbour) {
    struct Case {
        float in, out;
    };
    for (const Case& c : {Case{2.5f, 2.0f}, Case{3.5f, 4.0f}, Case{-2.5f, -2.0f}, Case{-0.5f, 0.0f},
                          Case{0.49f, 0.0f}, Case{7.51f, 8.0f}}) {
        const Vec2 r = Game::Round(Vec2{c.in, c.in});
        EXPECT_EQ(r.x, c.out) << c.in;
        // Negative zero compares equal to zero, so the check above cannot tell them apart; only
        // the sign bit can. The -0.5 case is the one that would produce it.
        if (c.out == 0.0f) {
            EXPECT_FALSE(std::signbit(r.y)) << "negative zero from " << c.in;
        }
    }
}

TEST_F(SpawnTest, GridLookupAboveTheTopRowIsNone) {
    startBoard();
    Game& g = board();
    // A key's spawn cells sit near the top; put a mino in row 34 and look one row above it.
    GameObject* mino = engine->createObject("probe");
    // The grid is indexed by column, then row.
    Game::grid[3][34] = mino;
    EXPECT_EQ(g.GetTransfromAtGridPosition(Vec2{3, 34}), mino);
    EXPECT_EQ(g.GetTransfromAtGridPosition(Vec2{3, 35}), nullptr);
    // Only the sides and the floor bound the board. A height of 500 is inside, so new pieces may
    // hang above the top row.
    EXPECT_TRUE(g.CheckIsInsideGrid(Vec2{19.9f, 500.0f}));
    EXPECT_FALSE(g.CheckIsInsideGrid(Vec2{20.0f, 3.0f}));
    EXPECT_FALSE(g.CheckIsInsideGrid(Vec2{3.0f, -1.0f}));
    // A destroyed mino reads as an empty cell.
    engine->destroy(mino);
    EXPECT_EQ(g.GetTransfromAtGridPosition(Vec2{3, 34}), nullptr);
}

TEST_F(SpawnTest, OneProteinRoundsDrawEveryProteinOnceBeforeRepeating) {
    setLevel(1, 3);
    startBoard({}, {{"piecesType", 3}, {"numProteinsToDock", 100}});
    Game& g = board();
    std::set<std::string> names;
    // startBoard has already spawned round 0, so eight rounds need only seven calls to
    // SpawnNextProtein.
    for (int round = 0; round < 8; ++round) {
        names.insert(g.ProteinPieces[0]->name());
        // What a correct docking does to the lists, then the next round.
        g.KinoNamesList.erase(g.KinoNamesList.begin() + g.ProteinType);
        EXPECT_EQ(g.KinoNamesList.size(), g.ProteinNamesList.size());
        engine->destroy(g.proteinParent.get());
        g.proteinParent.reset();
        for (int i = 0; i < 4; ++i) {
            if (GameObject* piece = g.AllKinos[static_cast<size_t>(i)].get()) {
                engine->destroy(piece);
            }
        }
        g.ResetAllVariables();
        if (round < 7) {
            g.SpawnNextProtein();
            // Protein and key still belong together.
            EXPECT_EQ(g.kinoAt(0)->gameObject().name(),
                      "Key_2." + g.ProteinPieces[0]->name().substr(std::string("Protein_2.").size()));
        }
    }
    EXPECT_EQ(names.size(), 8u);
    EXPECT_TRUE(g.ProteinNamesList.empty());
    // With the lists used up, both draws fall back to the filler base and the empty piece.
    EXPECT_EQ(g.GetNonRepeatRandomProteinName(), Game::kProteinFull);
    EXPECT_EQ(g.GetCorrectKinoName(0), Game::kEmpty);
}

TEST_F(SpawnTest, ADecoyTakesTheLaneOfOneEmptyPiece) {
    setLevel(2, 2);
    startBoard({{"extraPiece", true}}, {{"piecesType", 2}});
    Game& g = board();
    EXPECT_EQ(countTagged("CorrectKino"), 3); // two keys and the decoy
    EXPECT_EQ(countTagged("WrongKino"), 1);
    EXPECT_EQ(dropLanes(), (std::set<int>{2, 7, 12, 17}));
    ASSERT_NE(kino(2), nullptr);
    // The decoy sits in the slot after the two keys and carries their tag, so only isCorrect tells
    // it apart.
    EXPECT_FALSE(kino(2)->isCorrect);
    EXPECT_EQ(g.NumAllKinos, 4);
    EXPECT_EQ(g.NumWrongKinos, 1);
}

TEST_F(SpawnTest, NoDecoyWhenFourProteinsLeaveNoLane) {
    setLevel(4, 2);
    startBoard({{"extraPiece", true}}, {{"piecesType", 2}});
    EXPECT_EQ(countTagged("CorrectKino"), 4);
    EXPECT_EQ(countTagged("WrongKino"), 0);
    EXPECT_EQ(board().NumAllKinos, 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(kino(i)->isCorrect);
    }
}

TEST_F(SpawnTest, MinosBesideOrBelowTheBoardAreNeverStoredAndBlockTheirPiece) {
    startBoard();
    Game& g = board();
    Tetromino* piece = pieceInLane(2);
    ASSERT_NE(piece, nullptr);
    // The grid is static and already holds cells from the spawn. It is emptied so that the count
    // below covers this piece alone.
    for (auto& column : Game::grid) {
        for (auto& cell : column) {
            cell.reset();
        }
    }
    // Two columns hang over the left edge (x = -2 and -1).
    piece->transform().setPosition(Vec3{0.0f, 10.0f, 0.0f});
    EXPECT_FALSE(piece->CheckIsValidPosition());
    g.UpdateGrid(*piece);
    int stored = 0;
    for (auto& column : Game::grid) {
        for (auto& cell : column) {
            stored += cell ? 1 : 0;
        }
    }
    // Worked out from the mino positions, independently of the grid, with the same rounding.
    const int inside = [&] {
        int n = 0;
        for (Transform* mino : piece->transform().children()) {
            n += Game::Round(Vec2{mino->position().x, mino->position().y}).x >= 0.0f ? 1 : 0;
        }
        return n;
    }();
    EXPECT_EQ(stored, inside);
    // Makes sure some minos really hang over the edge; otherwise the equality above would prove
    // nothing about them.
    EXPECT_LT(inside, static_cast<int>(piece->transform().childCount()));
    // Below the floor: blocked, nothing stored below row 0.
    piece->transform().setPosition(Vec3{2.0f, -4.0f, 0.0f});
    EXPECT_FALSE(piece->CheckIsValidPosition());
    g.UpdateGrid(*piece);
    // Back in its lane and high up: free again.
    piece->transform().setPosition(Vec3{2.0f, 10.0f, 0.0f});
    EXPECT_TRUE(piece->CheckIsValidPosition());
}

TEST_F(SpawnTest, AnUnknownGroupPlaysFillersAndEmptyPiecesOnly) {
    setLevel(1, 1);
    startBoard({}, {{"piecesType", 7}});
    Game& g = board();
    EXPECT_TRUE(g.ProteinNamesList.empty());
    // With no names to draw from, all the protein slots get the filler base.
    for (const auto& protein : g.ProteinPieces) {
        ASSERT_TRUE(protein);
        EXPECT_EQ(protein->name(), "Protein_Full(Clone)");
    }
}

} // namespace
} // namespace qv::blocks::test
