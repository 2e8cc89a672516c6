// Rearranging a drop with the pointer: select a key and slide onto the neighbouring lane's piece
// to swap them; hold the secondary button and drag to move the keys of a two- or three-protein
// round together; and the keyboard's commit.

#include "blocks/controls/input_handler.h"
#include "blocks/support/blocks_fixture.h"
#include "platform/input/input_service.h"
#include "platform/scene/game_object.h"

#include <map>

namespace qv::blocks::test {
namespace {

// Checks how pointer drags and the Down key rearrange or commit a held drop of four pieces
// standing in lanes x = 2, 7, 12 and 17. The board tests set a level, start the board and call
// layout(), which needs that running board to hold a drop. They then press, slide and release, and
// read the result back from piece positions, tags by lane and the board's swap flags. Lane tags
// show where keys and empty pieces ended up, while slot order shows whether any individual piece
// moved.
class SwapsTest : public BlocksTest {
protected:
    static constexpr float kHeight = 20.0f;

    /// Puts the keys of slots 0.. in `keyLanes` and the empty pieces in `emptyLanes`, upright, at
    /// rest at kHeight.
    void layout(const std::vector<int>& keyLanes, const std::vector<int>& emptyLanes) {
        holdDropAt(kHeight);
        size_t k = 0;
        size_t e = 0;
        for (int i = 0; i < 4; ++i) {
            Tetromino* piece = kino(i);
            ASSERT_NE(piece, nullptr);
            // Slots are walked in order and isCorrect picks the list, so with {7, 2} the first key
            // found goes to lane 7 and the second to lane 2. The lists must match the round's keys
            // and empty pieces, because at() throws when one runs short.
            const int lane = piece->isCorrect ? keyLanes.at(k++) : emptyLanes.at(e++);
            piece->transform().setPosition(Vec3{static_cast<float>(lane), kHeight, 0.0f});
            piece->transform().setRotation(0.0f);
        }
        frames(1);
    }
    /// Lane of each slot's piece.
    std::vector<int> lanes() {
        std::vector<int> out;
        for (int i = 0; i < 4; ++i) {
            // -1 marks a slot without a piece. The result is in slot order, so two pieces trading
            // lanes changes it even if their tags are equal.
            out.push_back(kino(i) ? static_cast<int>(kino(i)->transform().position().x) : -1);
        }
        return out;
    }
    std::map<int, std::string> tagsByLane() {
        std::map<int, std::string> out;
        for (int i = 0; i < 4; ++i) {
            // Needs all four slots filled. Two pieces in one lane would share an entry, leaving a
            // smaller map that fails the comparison.
            out[static_cast<int>(kino(i)->transform().position().x)] = kino(i)->gameObject().tag();
        }
        return out;
    }
    Vec2 over(int lane) const { return Vec2{static_cast<float>(lane), kHeight + 1.0f}; }
    /// A point of the board below the drop, over no piece.
    Vec2 below(float x) const { return Vec2{x, 12.0f}; }
};

TEST_F(SwapsTest, SlidingFromAKeyOntoTheNeighbouringLaneSwapsThem) {
    setLevel(2, 2);
    startBoard({}, {{"piecesType", 2}});
    layout({7, 2}, {12, 17});
    Tetromino* key = pieceInLane(7);
    Tetromino* other = pieceInLane(12);
    // Half a unit higher than the key, so a swap that exchanged whole positions rather than just x
    // would fail the height checks below.
    other->transform().setPosition(Vec3{12.0f, kHeight + 0.5f, 0.0f}); // a different height
    press(over(7));
    EXPECT_FALSE(board().isFirstClick);
    EXPECT_FLOAT_EQ(board().Pos1, 7.0f);
    slideTo(over(12));
    EXPECT_FALSE(board().isSwapActive) << "the drop is frozen while the swap plays";
    // The swap plays over several frames; positions are read once isSwapActive is true again.
    frames(4);
    EXPECT_TRUE(board().isSwapActive);
    EXPECT_FLOAT_EQ(key->transform().position().x, 12.0f);
    EXPECT_FLOAT_EQ(other->transform().position().x, 7.0f);
    EXPECT_FLOAT_EQ(key->transform().position().y, kHeight) << "each keeps its height";
    EXPECT_FLOAT_EQ(other->transform().position().y, kHeight + 0.5f);
    release();
    EXPECT_FLOAT_EQ(board().Pos1, 0.0f);
}

TEST_F(SwapsTest, NoSwapTwoLanesAwayAndNoSelectionFromAnEmptyPiece) {
    setLevel(2, 2);
    startBoard({}, {{"piecesType", 2}});
    layout({2, 7}, {12, 17});
    const std::vector<int> before = lanes();
    press(over(2));
    // A single jump keeps the pointer from being seen over lane 7, which would be a neighbour of
    // lane 2.
    slideTo(over(12)); // straight from lane 2 to lane 12 in one frame
    frames(3);
    EXPECT_EQ(lanes(), before) << "positions 10 apart do nothing";
    release();

    press(over(12)); // an empty piece
    EXPECT_TRUE(board().isFirstClick);
    slideTo(over(7));
    frames(3);
    EXPECT_EQ(lanes(), before);
    release();
}

TEST_F(SwapsTest, TwoKeysMoveTogetherAndTheEmptyPieceJumpsAcross) {
    setLevel(2, 2);
    startBoard({}, {{"piecesType", 2}});
    layout({7, 12}, {2, 17});
    secondaryDown(below(9.0f));
    EXPECT_TRUE(board().isTwoFingersSwap);
    // Two units to the right shift the block one lane: keys 7 and 12 become 12 and 17, and the
    // empty tag from lane 17 turns up in lane 7.
    slideTo(below(11.0f));
    EXPECT_EQ(tagsByLane(),
              (std::map<int, std::string>{
                  {2, "WrongKino"}, {7, "WrongKino"}, {12, "CorrectKino"}, {17, "CorrectKino"}}));
    slideTo(below(13.0f));
    EXPECT_EQ(tagsByLane(),
              (std::map<int, std::string>{
                  {2, "WrongKino"}, {7, "WrongKino"}, {12, "CorrectKino"}, {17, "CorrectKino"}}))
        << "a key is in lane 17 already";
    // Four units back still move the block by one lane, which restores the starting layout.
    slideTo(below(9.0f));
    EXPECT_EQ(tagsByLane(),
              (std::map<int, std::string>{
                  {2, "WrongKino"}, {7, "CorrectKino"}, {12, "CorrectKino"}, {17, "WrongKino"}}));
    secondaryUp();
    EXPECT_FALSE(board().isTwoFingersSwap);
    for (Tetromino* key : {pieceInLane(7), pieceInLane(12)}) {
        for (float y : {kHeight}) {
            EXPECT_FLOAT_EQ(key->transform().position().y, y);
        }
    }
}

TEST_F(SwapsTest, ThreeKeysMoveTogetherWhenTheEmptyPieceIsAtAnEdge) {
    setLevel(3, 2);
    startBoard({}, {{"piecesType", 2}});
    layout({2, 7, 12}, {17});
    secondaryDown(below(9.0f));
    ASSERT_TRUE(board().isTwoFingersSwap);
    // With three keys the empty place crosses the whole board, from lane 17 to lane 2, and the
    // slide back reverses it.
    slideTo(below(11.0f));
    EXPECT_EQ(tagsByLane()[2], "WrongKino");
    EXPECT_EQ(tagsByLane()[17], "CorrectKino");
    slideTo(below(9.0f));
    EXPECT_EQ(tagsByLane()[17], "WrongKino");
    EXPECT_EQ(tagsByLane()[2], "CorrectKino");
    secondaryUp();

    // The empty piece in lane 7 splits the keys, so the group move must not start.
    layout({2, 12, 17}, {7});
    secondaryDown(below(9.0f));
    EXPECT_FALSE(board().isTwoFingersSwap) << "the keys are not in a block";
    secondaryUp();
}

TEST_F(SwapsTest, OneProteinRoundsHaveNoGroupMove) {
    setLevel(1, 2);
    startBoard({}, {{"piecesType", 2}});
    layout({7}, {2, 12, 17});
    secondaryDown(below(9.0f));
    EXPECT_FALSE(board().isTwoFingersSwap);
    secondaryUp();
}

TEST_F(SwapsTest, TheDownKeyCommitsTheWholeDrop) {
    setLevel(2, 2);
    startBoard({}, {{"piecesType", 2}});
    GameObject* keys = engine->createObject("Keys");
    keys->addComponent<InputHandler>();
    // Gives the new handler a frame before the key arrives.
    frames(1);
    holdDropAt(kHeight);
    auto& input = *engine->service<InputService>();
    ASSERT_TRUE(input.injectKeyDown("Down").ok());
    frames(1);
    ASSERT_TRUE(input.injectKeyUp("Down").ok());
    frames(1);
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(kino(i)->playerHasDecided);
        // Checked for all four slots, so empty pieces must be committed along with the keys.
        EXPECT_FLOAT_EQ(kino(i)->fallingSpeed, 18.0f);
    }
}

} // namespace
} // namespace qv::blocks::test
