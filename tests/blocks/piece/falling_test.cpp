// A falling piece: speed, the commit at the decision line, landing one step late, quarter turns
// by tap and by the secondary button with their timing windows, the end sprites towards the
// neighbours, and the flight to the bin.

#include "blocks/shell/bonus_manager.h"
#include "blocks/shell/ui_controller.h"
#include "blocks/support/blocks_fixture.h"
#include "platform/audio/sound_player.h"
#include "platform/scene/game_object.h"

#include <cmath>

namespace qv::blocks::test {
namespace {

class FallingTest : public BlocksTest {
protected:
    /// Puts every piece of the drop upright over its own protein at height `y`.
    void sortDrop(float y) {
        Game& g = board();
        for (int i = 0; i < 4; ++i) {
            Tetromino* k = kino(i);
            ASSERT_NE(k, nullptr);
            float lane = 0.0f;
            if (k->isCorrect) {
                lane = static_cast<float>(g.proteinPositions[static_cast<size_t>(i)]);
            } else {
                // Empty pieces go over the fillers, in filler order.
                int filler = 0;
                for (int j = 0; j < i; ++j) {
                    filler += kino(j)->isCorrect ? 0 : 1;
                }
                lane =
                    static_cast<float>(g.proteinPositions[static_cast<size_t>(g.difficultyLevel + filler)]);
            }
            k->transform().setPosition(Vec3{lane, y, 0.0f});
            k->transform().setRotation(0.0f);
        }
    }
    bool isShown(Tetromino& k, const char* end) {
        Transform* t = k.transform().find(end);
        return t && t->gameObject().activeSelf();
    }
};

TEST_F(FallingTest, FreePiecesFallAtTheStoredSpeedOrSlowed) {
    setLevel(1, 1, 2.0f);
    startBoard();
    Tetromino* k = kino(0);
    const float y0 = k->transform().position().y;
    seconds(1.0f);
    EXPECT_NEAR(y0 - k->transform().position().y, 2.0f, 0.05f);

    // A piece that starts while the slow bonus is on falls at 0.5.
    Game& g = board();
    g.bonusManager->isSlowedDown = true;
    g.KinoPositionsList = {7};
    g.SpawnNextTetromino(1);
    frames(1);
    ASSERT_NE(kino(1), nullptr);
    EXPECT_FLOAT_EQ(kino(1)->fallingSpeed, 0.5f);
}

TEST_F(FallingTest, CommittedPiecesDropFastOnlyInTheFirstThreeSubLevels) {
    for (int sub : {1, 3, 4}) {
        setLevel(1, 1, 1.0f);
        startBoard({}, {{"subLevelNumber", sub}});
        holdDropAt(8.3f);
        for (int i = 0; i < 4; ++i) {
            kino(i)->fallingSpeed = 1.0f;
        }
        seconds(0.4f);
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(kino(i)->playerHasDecided);
            EXPECT_FLOAT_EQ(kino(i)->fallingSpeed, sub <= 3 ? 18.0f : 1.0f) << "sub-level " << sub;
        }
    }
}

TEST_F(FallingTest, APieceLandsOneRowAboveWhereItFirstOverlapped) {
    setLevel(1, 2);
    startBoard({}, {{"piecesType", 2}});
    sortDrop(8.0f);
    Tetromino* key = kino(0);
    float lastY = key->transform().position().y;
    ASSERT_TRUE(runUntil(
        [&] {
            if (!key->CanMove) {
                return true;
            }
            lastY = key->transform().position().y;
            return false;
        },
        5.0f));
    // The key's own protein stands at row 2: the key rests with its origin at row 2 too, having
    // been found blocked one step lower, at the rounded row 1.
    EXPECT_FLOAT_EQ(key->transform().position().y, 2.0f);
    // Docked, the key went under the proteins' parent with its protein; it stands in its lane.
    EXPECT_FLOAT_EQ(key->transform().position().x, board().ProteinPieces[0]->transform().position().x);
    EXPECT_LT(lastY - 18.0f * kFrame, 1.5f); // the blocked step rounded to row 1
    EXPECT_FALSE(key->enabled());
}

TEST_F(FallingTest, TheJudgementWaitsForTheLastPieceAndRunsInItsFrame) {
    setLevel(1, 2);
    startBoard({}, {{"piecesType", 2}});
    sortDrop(12.0f);
    // The key goes first: it lands, the others are still high.
    Tetromino* key = kino(0);
    key->transform().setPosition(Vec3{key->transform().position().x, 6.0f, 0.0f});
    ASSERT_TRUE(runUntil([&] { return !key->CanMove; }, 3.0f));
    EXPECT_TRUE(board().CorrectTouched);
    EXPECT_EQ(board().NumAllKinos, 3);
    EXPECT_EQ(board().uiController->proteinsDocked, 0);
    // The last empty piece's landing frame is the judgement's frame.
    ASSERT_TRUE(runUntil([&] { return board().NumAllKinos == 0; }, 5.0f));
    EXPECT_TRUE(board().isInCorrectPlace);
    EXPECT_EQ(board().uiController->proteinsDocked, 1);
}

TEST_F(FallingTest, FourFreeQuarterTurnsEndExactlyUpright) {
    setLevel(1, 2);
    startBoard({}, {{"piecesType", 2}}, /*keyboard*/ 0);
    holdDropAt(20.0f);
    Tetromino* k = kino(0);
    k->transform().setRotation(0.0f);
    const Vec2 at{k->transform().position().x, 21.0f};
    for (int turn = 0; turn < 4; ++turn) {
        secondaryDown(at);
        secondaryUp();
        seconds(0.2f);
        EXPECT_FALSE(k->Rotating);
    }
    EXPECT_EQ(k->transform().localRotation(), 0.0f);
    EXPECT_EQ(k->angle(), 0);
}

TEST_F(FallingTest, ALimitedPieceTogglesBetweenUprightAndAQuarterWithSoundOneWay) {
    setLevel(1, 2);
    startBoard({}, {{"piecesType", 2}}, /*keyboard*/ 0);
    holdDropAt(20.0f);
    Tetromino* k = kino(0);
    k->limitRotation = true;
    k->transform().setRotation(0.0f);
    const Vec2 at{k->transform().position().x, 21.0f};
    const auto plays = [&] { return k->getComponent<SoundPlayer>()->history().size(); };
    const size_t before = plays();
    secondaryDown(at);
    secondaryUp();
    seconds(0.2f);
    EXPECT_EQ(k->angle(), 90);
    const size_t afterFirst = plays();
    EXPECT_GT(afterFirst, before);
    secondaryDown(at);
    secondaryUp();
    seconds(0.2f);
    EXPECT_EQ(k->angle(), 0);
    EXPECT_EQ(plays(), afterFirst);
}

TEST_F(FallingTest, ATapTurnsOnlyWhenQuickAndNotRightAfterASwap) {
    setLevel(1, 2);
    startBoard({}, {{"piecesType", 2}}, /*touch*/ 1);
    holdDropAt(20.0f);
    Tetromino* k = kino(0);
    k->transform().setRotation(0.0f);
    const Vec2 at{k->transform().position().x, 21.0f};
    seconds(0.3f); // clear of the start's swap time

    tap(at, 0.1f);
    seconds(0.2f);
    EXPECT_EQ(k->angle(), 270) << "a quick tap turns by a quarter (clockwise)";

    tap(at, 0.31f);
    seconds(0.2f);
    EXPECT_EQ(k->angle(), 270) << "a touch that ends 0.31 s after it began is no tap";

    board().timeSinceSwapped = engine->clock().time();
    tap(at, 0.1f);
    seconds(0.2f);
    EXPECT_EQ(k->angle(), 270) << "a tap within 0.2 s of a swap is ignored";

    seconds(0.2f);
    tap(at, 0.1f);
    seconds(0.2f);
    EXPECT_EQ(k->angle(), 180);
}

TEST_F(FallingTest, EndsJoinBetweenKeysAndRoundAtEmptyPiecesAndEdges) {
    setLevel(3, 2);
    startBoard({}, {{"piecesType", 2}});
    holdDropAt(20.0f);
    Game& g = board();
    // Keys of slots 0, 1, 2 in lanes 2, 7, 17, the empty piece in lane 12.
    const float lanes[4] = {2, 7, 17, 12};
    for (int i = 0; i < 4; ++i) {
        kino(i)->transform().setPosition(Vec3{lanes[i], 20.0f, 0.0f});
        kino(i)->transform().setRotation(0.0f);
    }
    g.ActivateSwap();
    Tetromino& a = *kino(0);
    Tetromino& b = *kino(1);
    Tetromino& c = *kino(2);
    EXPECT_TRUE(isShown(a, "11_Alt")) << "the board's edge";
    EXPECT_TRUE(isShown(a, "15")) << "joined to the key in lane 7";
    EXPECT_TRUE(isShown(b, "11"));
    EXPECT_TRUE(isShown(b, "15_Alt")) << "rounded towards the empty piece";
    EXPECT_TRUE(isShown(c, "11_Alt")) << "rounded towards the empty piece";
    EXPECT_TRUE(isShown(c, "15_Alt")) << "the board's edge";
    EXPECT_FALSE(isShown(a, "15_Alt"));
    EXPECT_FALSE(isShown(b, "11_Alt"));
}

TEST_F(FallingTest, PiecesFlyToTheBinFromWhereTheyStand) {
    setLevel(1, 2);
    startBoard({}, {{"piecesType", 2}});
    Game& g = board();
    Tetromino* k = pieceInLane(17);
    ASSERT_NE(k, nullptr);
    GameObject* piece = &k->gameObject();
    const Ref<GameObject> handle = piece;
    k->ClearWrongKinos();
    frames(1);
    const float x = piece->transform().position().x;
    EXPECT_GT(x, 17.0f);
    EXPECT_LT(x, 17.0f + 18.0f * kFrame * 1.5f);
    // The bin stands at x = 24: 7 cells at 18 a second.
    seconds(0.5f);
    EXPECT_FALSE(handle) << "destroyed at the end of its flight";
    (void)g;
}

} // namespace
} // namespace qv::blocks::test
