// The downward swipe that commits a drop: its thresholds (an eighth of the screen, exactly, not
// enough; 0.7 s; a horizontal share of 0.25; 0.2 s after a swap; no swipe while a swap moves), only
// the first touch counting, a press the UI takes, and what a commit does to the drop and the score
// line. Touches go in through the input service, as a finger's would.

#include "blocks/board/game.h"
#include "blocks/piece/tetromino.h"
#include "blocks/shell/swipe_gestures.h"
#include "blocks/shell/ui_controller.h"
#include "blocks/shell_fixture.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/game_object.h"

namespace qv::blocks::test {
namespace {

/// 1/64 s: frame times add up exactly, so a swipe's duration is a sum of exact steps.
constexpr float kStep = 1.0f / 64.0f;

class SwipeTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        Scene& scene = engine->createEmptyScene("swipe");
        (void)scene;
        GameObject* boardObject = engine->createObject("GameController");
        boardObject->setTag("GameController");
        board = boardObject->addComponent<Game>();
        board->setEnabled(false); // the board's own round play is not under test
        GameObject* line = engine->createObject("ScoreLine");
        line->addComponent<SpriteRenderer>();
        board->scoreLine = line->ref();
        GameObject* target = engine->createObject("TargetScore");
        target->transform().setLocalScale(Vec2{1.3f, 1.3f});
        board->targetScoreText = target->ref();
        for (int i = 0; i < 4; ++i) {
            GameObject* piece = engine->createObject("Piece" + std::to_string(i));
            piece->setActive(false);
            pieces[i] = piece->addComponent<Tetromino>();
            GameObject* mino = engine->createObject("Mino", &piece->transform());
            auto* sprite = mino->addComponent<SpriteRenderer>();
            sprite->setColor(Color{0.2f, 0.4f, 0.6f, 0.5f});
            board->AllKinos[static_cast<size_t>(i)] = piece->ref();
        }
        GameObject* screenObject = engine->createObject("UIController");
        screenObject->setTag("UIController");
        screen = screenObject->addComponent<UIController>();
        screen->setEnabled(false);
        GameObject* swipeObject = engine->createObject("SwipeController");
        swipeObject->setTag("SwipeController");
        swipe = swipeObject->addComponent<SwipeGestures>();
        // Past the quiet time after the (never run) last swap, at game time 0.
        step(20);
    }

    void step(int n) { frames(n, kStep); }

    /// A straight finger from `from` to `to` over `steps` frames of kStep, lifted at `to`.
    void swipeFinger(Vec2 from, Vec2 to, int steps, int64_t id = 1) {
        input->injectTouchDown(id, from);
        step(1);
        for (int i = 1; i < steps; ++i) {
            const float t = static_cast<float>(i) / static_cast<float>(steps);
            input->injectTouchMove(id, from + (to - from) * t);
            step(1);
        }
        input->injectTouchUp(id, to);
        step(1);
    }

    [[nodiscard]] bool committed() const { return pieces[0]->playerHasDecided; }
    void uncommit() {
        for (Tetromino* p : pieces) {
            p->playerHasDecided = false;
            p->fallingSpeed = 1.0f;
        }
    }

    Game* board = nullptr;
    UIController* screen = nullptr;
    SwipeGestures* swipe = nullptr;
    Tetromino* pieces[4] = {};
};

TEST(SwipeShape, ThresholdsByShapeAndTime) {
    struct Case {
        const char* what;
        Vec2 from;
        Vec2 to;
        float seconds;
        bool commits;
    };
    // A 960-pixel-high screen: an eighth is 120 pixels.
    const Case cases[] = {
        {"exactly an eighth down", {270, 600}, {270, 480}, 0.3f, false},
        {"a little more", {270, 600}, {270, 479}, 0.3f, true},
        {"upwards", {270, 400}, {270, 700}, 0.3f, false},
        {"0.7 s is too slow", {270, 600}, {270, 300}, 0.7f, false},
        {"just under 0.7 s", {270, 600}, {270, 300}, 0.69f, true},
        {"horizontal share 0.25", {270, 600}, {345, 309.53f}, 0.3f, false},
        {"share 0.24", {270, 600}, {342, 309.53f}, 0.3f, true},
        {"share -0.25 to the left", {270, 600}, {195, 309.53f}, 0.3f, false},
        {"a tap", {270, 600}, {270, 600}, 0.1f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SwipeGestures::isCommitSwipe(c.from, c.to, c.seconds, 960), c.commits) << c.what;
    }
    // Whole-number division: 1000 / 8 = 125.
    EXPECT_FALSE(SwipeGestures::isCommitSwipe({0, 500}, {0, 375}, 0.1f, 1000));
    EXPECT_TRUE(SwipeGestures::isCommitSwipe({0, 500}, {0, 374.5f}, 0.1f, 1005));
}

TEST_F(SwipeTest, AnEighthOfTheScreenExactlyDoesNotCommitALittleMoreDoes) {
    // 1920 / 8 = 240 pixels.
    swipeFinger({540, 1200}, {540, 960}, 10);
    EXPECT_FALSE(committed());
    swipeFinger({540, 1200}, {540, 959}, 10);
    EXPECT_TRUE(committed());
    EXPECT_NEAR(swipe->currentSwipe.y, -1.0f, 1e-6);
    EXPECT_NEAR(swipe->timePassed, 10 * kStep, 1e-6);
}

TEST_F(SwipeTest, TooSlowOrTooSlantedDoesNotCommit) {
    swipeFinger({540, 1400}, {540, 900}, 45); // 45/64 s = 0.703 s
    EXPECT_FALSE(committed());
    swipeFinger({540, 1400}, {700, 900}, 10); // share 0.305
    EXPECT_FALSE(committed());
    swipeFinger({540, 1400}, {540, 900}, 44); // 0.6875 s
    EXPECT_TRUE(committed());
}

TEST_F(SwipeTest, NotDuringASwapNorWithinAFifthOfASecondAfterOne) {
    board->isSwapActive = false;
    swipeFinger({540, 1400}, {540, 900}, 5);
    EXPECT_FALSE(committed());
    board->isSwapActive = true;

    // The swap ended just now: a swipe that ends within 0.2 s is refused.
    board->timeSinceSwapped = engine->clock().time();
    swipeFinger({540, 1400}, {540, 900}, 5); // ends 6 steps = 0.094 s later
    EXPECT_FALSE(committed());
    board->timeSinceSwapped = engine->clock().time();
    swipeFinger({540, 1400}, {540, 900}, 13); // ends 14 steps = 0.219 s later
    EXPECT_TRUE(committed());
}

TEST_F(SwipeTest, OnlyTheFirstTouchCounts) {
    // A first finger rests; a second one swipes down: nothing.
    input->injectTouchDown(1, {100, 1500});
    step(1);
    swipeFinger({540, 1400}, {540, 900}, 5, 2);
    EXPECT_FALSE(committed());
    input->injectTouchUp(1, {100, 1500});
    step(1);
    EXPECT_FALSE(committed());
}

TEST_F(SwipeTest, ASwipeWhoseStartWasNotSeenIsMeasuredFromTheLastStart) {
    swipe->setEnabled(false);
    input->injectTouchDown(1, {540, 1800});
    step(1);
    swipe->setEnabled(true);
    swipe->firstPressPos = Vec2{540, 1300};
    swipe->firstPressTime = engine->clock().time();
    step(2);
    input->injectTouchUp(1, {540, 1000});
    step(1);
    EXPECT_TRUE(committed()); // 300 pixels from the remembered start, within 0.7 s
}

TEST_F(SwipeTest, ACommitCommitsEveryPieceAtFullOpacityAndHidesTheScoreLine) {
    board->isTwoFingersSwap = true;
    struct Case {
        int subLevel;
        float speed;
    };
    for (const Case c : {Case{1, 18.0f}, Case{3, 18.0f}, Case{4, 1.0f}}) {
        SCOPED_TRACE(c.subLevel);
        uncommit();
        board->scoreLine->setActive(true);
        screen->subLevelNumber = c.subLevel;
        swipeFinger({540, 1400}, {540, 900}, 5);
        for (Tetromino* p : pieces) {
            EXPECT_TRUE(p->playerHasDecided);
            EXPECT_FLOAT_EQ(p->fallingSpeed, c.speed);
            const auto* sprite =
                p->gameObject().transform().children().front()->gameObject().getComponent<SpriteRenderer>();
            EXPECT_FLOAT_EQ(sprite->color().a, 1.0f);
            EXPECT_FLOAT_EQ(sprite->color().r, 0.2f);
        }
        EXPECT_FALSE(board->scoreLine->activeSelf());
        EXPECT_FLOAT_EQ(board->scoreLine->getComponent<SpriteRenderer>()->color().a, 0.0f);
        EXPECT_FLOAT_EQ(board->targetScoreText->transform().localScale().x, 1.0f);
        EXPECT_FALSE(board->isTwoFingersSwap);
    }
}

} // namespace
} // namespace qv::blocks::test
