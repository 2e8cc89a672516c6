// The end of a drop: the judgement over the bottom five rows and the turn rule, a failed drop
// (a life, half the target, a new drop), a correct docking (score, quarks, high score, rating
// graphic, slide-away, next round) and the target score's drain below the score line.

#include "blocks/shell/bonus_manager.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/ui_controller.h"
#include "blocks/support/blocks_fixture.h"
#include "platform/scene/game_object.h"

#include <vector>

namespace qv::blocks::test {
namespace {

class JudgementTest : public BlocksTest {
protected:
    /// Fills every cell of rows 0..4 with a mino of its own (the drop's pieces stay where they are).
    void fillRows() {
        for (int x = 0; x < Game::gridWidth; ++x) {
            for (int y = 0; y < 5; ++y) {
                GameObject* mino = engine->createObject("mino");
                m_minos.push_back(mino);
                Game::grid[static_cast<size_t>(x)][static_cast<size_t>(y)] = mino;
            }
        }
    }
    /// Every piece of the drop upright over its own protein (empty pieces over the fillers), at `y`.
    void sortDrop(float y) {
        Game& g = board();
        int filler = 0;
        for (int i = 0; i < 4; ++i) {
            Tetromino* k = kino(i);
            ASSERT_NE(k, nullptr);
            const size_t slot =
                k->isCorrect ? static_cast<size_t>(i) : static_cast<size_t>(g.difficultyLevel + filler++);
            k->transform().setPosition(Vec3{static_cast<float>(g.proteinPositions[slot]), y, 0.0f});
            k->transform().setRotation(0.0f);
        }
    }
    /// Lets the drop fall from just above the decision line and runs until it has been judged
    /// and cleared.
    void dropAndClear() {
        for (int i = 0; i < 4; ++i) {
            if (Tetromino* k = kino(i)) {
                k->fallingSpeed = 18.0f;
            }
        }
        const int livesBefore = board().lives;
        const int dockedBefore = board().uiController->proteinsDocked;
        ASSERT_TRUE(runUntil(
            [&] {
                return board().lives != livesBefore || board().uiController->proteinsDocked != dockedBefore;
            },
            5.0f));
        frames(1); // CheckKinosStatus
    }
    std::vector<GameObject*> m_minos;
};

TEST_F(JudgementTest, OneEmptyCellAnywhereInTheBottomRowsFailsTheDrop) {
    setLevel(2, 2);
    startBoard({}, {{"piecesType", 2}});
    holdDropAt(20.0f);
    for (int i = 0; i < 4; ++i) {
        kino(i)->transform().setRotation(0.0f);
    }
    struct Case {
        int x, y;
    };
    for (const Case& hole : {Case{0, 0}, Case{19, 4}, Case{10, 2}, Case{4, 4}, Case{15, 0}}) {
        Game& g = board();
        g.lives = 3;
        g.targetScore = 1000;
        g.isInCorrectPlace = false;
        fillRows();
        Game::grid[static_cast<size_t>(hole.x)][static_cast<size_t>(hole.y)].reset();
        g.DeleteDocked();
        EXPECT_EQ(g.lives, 2) << hole.x << "," << hole.y;
        EXPECT_EQ(g.targetScore, 500);
        EXPECT_FALSE(g.isInCorrectPlace);
    }
    fillRows();
    board().DeleteDocked();
    EXPECT_TRUE(board().isInCorrectPlace);
}

TEST_F(JudgementTest, ATurnedKeyFailsInGroupsTwoToFourButNotInGroupOne) {
    for (int group = 1; group <= 4; ++group) {
        setLevel(2, group);
        startBoard({}, {{"piecesType", group}});
        holdDropAt(20.0f);
        for (int i = 0; i < 4; ++i) {
            kino(i)->transform().setRotation(0.0f);
        }
        kino(1)->transform().setRotation(-90.0f);
        fillRows();
        board().DeleteDocked();
        EXPECT_EQ(board().isInCorrectPlace, group == 1) << "group " << group;
        EXPECT_EQ(board().lives, group == 1 ? 3 : 2) << "group " << group;
    }
}

TEST_F(JudgementTest, ThreeFailedDropsLeaveNoLivesAndAnEighthOfTheTarget) {
    setLevel(2, 2);
    startBoard({}, {{"piecesType", 2}, {"subLevelNumber", 3}}, 1, /*score line*/ -5.0f);
    EXPECT_EQ(board().targetScore, 3000);
    const int expected[3] = {1500, 750, 375};
    for (int drop = 0; drop < 3; ++drop) {
        sortDrop(8.5f);
        kino(0)->transform().setRotation(-180.0f); // upside down: the drop fails in group 2
        dropAndClear();
        EXPECT_EQ(board().lives, 2 - drop);
        EXPECT_EQ(board().targetScore, expected[drop]);
        if (drop < 2) {
            // A new drop for the same proteins: L keys and 4 - L empty pieces, high up.
            EXPECT_EQ(board().NumAllKinos, 4);
            EXPECT_EQ(board().NumWrongKinos, 2);
            ASSERT_NE(kino(0), nullptr);
            EXPECT_FLOAT_EQ(kino(0)->transform().position().y, Game::kSpawnY);
        }
    }
    EXPECT_EQ(board().lives, 0);
    EXPECT_TRUE(log.has(LogLevel::Plain, "llamado desde check kino status"));
}

TEST_F(JudgementTest, ACorrectDockingScoresPaysQuarksAndStoresTheHighScore) {
    setLevel(1, 2);
    startBoard({}, {{"piecesType", 2}});
    Game& g = board();
    g.protein_score = 2900;
    g.tempScore = 2000;
    g.targetScore = 1500;
    g.quarks = 7;
    g.high_score = 3000;
    g.lives = 2;
    g.ClearCorrectDocking();
    EXPECT_EQ(g.protein_score, 4400);
    EXPECT_EQ(g.quarks, 9);
    EXPECT_EQ(g.tempScore, 4000);
    EXPECT_EQ(PlayerPrefsManager::GetQuarks(), 9);
    EXPECT_EQ(g.high_score, 4400);
    EXPECT_FLOAT_EQ(PlayerPrefsManager::GetHighScore(), 4400.0f);
    EXPECT_EQ(g.currentGraphics.get(), g.Good.get());
    EXPECT_TRUE(g.Good->activeSelf());
    EXPECT_EQ(g.uiController->proteinsDocked, 1);

    // Below a full 1000 over the last award, no quark.
    g.protein_score = 4100;
    g.tempScore = 4000;
    g.targetScore = 800;
    g.lives = 3;
    g.ClearCorrectDocking();
    EXPECT_EQ(g.quarks, 9);
    EXPECT_EQ(g.tempScore, 4000);
    EXPECT_EQ(g.currentGraphics.get(), g.Great.get());
}

TEST_F(JudgementTest, TheRatingMatchesTheLivesLeftAndFinishesAfterItsTwoMotions) {
    for (int lives : {1, 2, 3}) {
        setLevel(1, 2);
        startBoard({}, {{"piecesType", 2}}, 1, -5.0f);
        // The level screen sets its own count when it starts (3 outside the partner demo).
        engine->findObjectOfType<UIController>()->numProteinsToDock = 1;
        board().lives = lives; // as if lives had been lost on earlier drops
        sortDrop(8.5f);
        dropAndClear();
        Game& g = board();
        GameObject* expected = lives == 1 ? g.Ok.get() : (lives == 2 ? g.Good.get() : g.Great.get());
        EXPECT_TRUE(expected->activeSelf()) << lives;
        EXPECT_FALSE(g.isAnimationDone);
        // After a correct docking the round's state is fresh: 3 lives and a whole target.
        EXPECT_EQ(g.lives, 3);
        EXPECT_EQ(g.targetScore, 500); // 1 x 1 x 1 x group 2 x 250
        seconds(1.6f);
        EXPECT_TRUE(g.isAnimationDone);
        EXPECT_FALSE(expected->activeSelf());
        EXPECT_FLOAT_EQ(expected->transform().position().x, -15.5f) << "back where it started";
        // The last protein of the sub-level spawns no new round.
        seconds(1.5f);
        EXPECT_FALSE(g.proteinParent);
        EXPECT_EQ(kino(0), nullptr);
    }
}

TEST_F(JudgementTest, ADockedSetSlidesAwayAndTheNextRoundFollows) {
    setLevel(1, 2);
    startBoard({}, {{"piecesType", 2}, {"numProteinsToDock", 3}}, 1, -5.0f);
    sortDrop(8.5f);
    GameObject* protein = board().ProteinPieces[0].get();
    const Ref<GameObject> first = protein;
    dropAndClear();
    EXPECT_EQ(board().uiController->proteinsDocked, 1);
    EXPECT_EQ(board().protein_score, 500);
    // The set slides to x = 40 at 18 cells a second, then goes; the next round is spawned.
    ASSERT_TRUE(runUntil([&] { return !first; }, 3.0f));
    ASSERT_NE(kino(0), nullptr);
    EXPECT_FLOAT_EQ(kino(0)->transform().position().y, Game::kSpawnY);
    EXPECT_NE(board().ProteinPieces[0].get(), nullptr);
}

TEST_F(JudgementTest, TheTargetDrainsBySubLevelWhileAnUncommittedDropIsBelowTheLine) {
    for (int sub : {1, 3}) {
        setLevel(1, 2);
        startBoard({}, {{"piecesType", 2}, {"subLevelNumber", sub}}, 1, /*score line*/ 18.0f);
        holdDropAt(15.0f); // minos below the line, the drop not committed
        frames(1);
        const int before = board().targetScore;
        frames(10);
        EXPECT_EQ(before - board().targetScore, 10 * sub) << "sub-level " << sub;
    }
    // With the line removed by the bonus, nothing drains.
    setLevel(1, 2);
    startBoard({}, {{"piecesType", 2}}, 1, 18.0f);
    board().bonusManager->isDeletedLine = true;
    holdDropAt(15.0f);
    const int before = board().targetScore;
    frames(20);
    EXPECT_EQ(board().targetScore, before);
}

TEST_F(JudgementTest, TheDrainStopsAtZero) {
    setLevel(1, 2);
    startBoard({}, {{"piecesType", 2}, {"subLevelNumber", 3}}, 1, 18.0f);
    holdDropAt(15.0f);
    frames(1);
    board().targetScore = 2;
    frames(1);
    EXPECT_EQ(board().targetScore, -1); // one frame below zero
    frames(1);
    EXPECT_EQ(board().targetScore, 0);
    frames(3);
    EXPECT_EQ(board().targetScore, 0);
}

} // namespace
} // namespace qv::blocks::test
