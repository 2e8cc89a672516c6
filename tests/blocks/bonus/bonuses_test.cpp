// The four bonuses on a real drop of the board (their guards, their effect, the use they take),
// buying uses with quarks, and developer mode.

#include "blocks/shell/bonus_manager.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/ui_controller.h"
#include "blocks/support/blocks_fixture.h"
#include "platform/scene/game_object.h"
#include "platform/ui/text.h"

#include <cmath>
#include <functional>
#include <string>

namespace qv::blocks::test {
namespace {

using Kind = PlayerPrefsManager::bonusTypes;

class BonusTest : public BlocksTest {
protected:
    void TearDown() override {
        Game::isDebug = false;
        BlocksTest::TearDown();
    }
    /// The board at step `difficulty` of `group`, every stock at `stock`, `quarks` stored.
    void start(int difficulty, int group, int stock = 1, int quarks = 0) {
        setLevel(difficulty, group);
        for (Kind kind : {Kind::slow, Kind::noLine, Kind::easier, Kind::autodock}) {
            PlayerPrefsManager::UnlockBonus(kind, 1);
            PlayerPrefsManager::SetBonusAmount(kind, stock);
        }
        PlayerPrefsManager::SetQuarks(quarks);
        startBoard({}, {{"piecesType", group}});
    }
    BonusManager& bonus() { return *engine->findObjectOfType<BonusManager>(); }
    UIController& flow() { return *engine->findObjectOfType<UIController>(); }
    static int stock(Kind kind) { return PlayerPrefsManager::GetBonusAmount(kind); }

    /// Runs until the current drop has been judged: true when it docked.
    bool judged() {
        const int lives = board().lives;
        const int docked = flow().proteinsDocked;
        EXPECT_TRUE(
            runUntil([&] { return board().lives != lives || flow().proteinsDocked != docked; }, 20.0f));
        return flow().proteinsDocked != docked;
    }
    /// Every piece of the drop shuffled one lane on and turned: nothing stands where it belongs.
    void scramble() {
        for (int i = 0; i < 4; ++i) {
            Tetromino* piece = kino(i);
            ASSERT_NE(piece, nullptr);
            const Vec3 p = piece->transform().position();
            const int lane = board().proteinPositions[static_cast<size_t>((i + 1) % 4)];
            piece->transform().setPosition(Vec3{static_cast<float>(lane), p.y, 0.0f});
            piece->transform().setRotation(-90.0f);
        }
    }
    /// Lets the drop fail: one key turned over, the drop committed fast.
    void failDrop() {
        Tetromino* key = nullptr;
        for (int i = 0; i < 4 && !key; ++i) {
            if (kino(i) && kino(i)->isCorrect) {
                key = kino(i);
            }
        }
        ASSERT_NE(key, nullptr);
        const Vec3 p = key->transform().position();
        const int wrong = p.x == 17.0f ? 2 : static_cast<int>(p.x) + 5; // into another piece's lane
        for (int i = 0; i < 4; ++i) {
            if (Tetromino* piece = kino(i);
                piece && piece != key && piece->transform().position().x == wrong) {
                piece->transform().setPosition(Vec3{p.x, piece->transform().position().y, 0.0f});
            }
        }
        key->transform().setPosition(Vec3{static_cast<float>(wrong), p.y, 0.0f});
        for (int i = 0; i < 4; ++i) {
            if (Tetromino* piece = kino(i)) {
                piece->playerHasDecided = true;
                piece->fallingSpeed = 18.0f;
            }
        }
        EXPECT_FALSE(judged());
        frames(2); // the new drop starts
    }
};

TEST_F(BonusTest, AutodockPutsEveryPieceUprightOverItsLaneAndTheDropDocks) {
    struct Case {
        int difficulty, group;
    };
    for (const Case& c : {Case{1, 1}, Case{2, 2}, Case{3, 4}, Case{4, 3}}) {
        SCOPED_TRACE("difficulty " + std::to_string(c.difficulty) + " group " + std::to_string(c.group));
        start(c.difficulty, c.group, 2);
        scramble();
        bonus().Autodock();
        for (int i = 0; i < 4; ++i) {
            const Tetromino* piece = kino(i);
            ASSERT_NE(piece, nullptr);
            EXPECT_EQ(piece->transform().position().x, board().proteinPositions[static_cast<size_t>(i)]) << i;
            EXPECT_EQ(piece->angle(), 0) << i;
            EXPECT_TRUE(piece->playerHasDecided) << i;
            EXPECT_EQ(piece->fallingSpeed, Game::kCommittedSpeed) << i;
            // The keys of slots 0..L-1 are the keys of proteins 0..L-1.
            EXPECT_EQ(piece->isCorrect, i < c.difficulty) << i;
        }
        ASSERT_NE(board().scoreLine.get(), nullptr);
        EXPECT_FALSE(board().scoreLine->activeSelf());
        EXPECT_EQ(stock(Kind::autodock), 1);
        EXPECT_EQ(bonus().numAutodock, 1);
        EXPECT_TRUE(log.has(LogLevel::Plain, "Autodock Done"));
        // A second press on the same drop does nothing and costs nothing.
        bonus().Autodock();
        EXPECT_EQ(stock(Kind::autodock), 1);
        EXPECT_TRUE(judged());
        EXPECT_EQ(board().lives, 3);
    }
}

TEST_F(BonusTest, AutodockEndsATurnOrASwapInMotion) {
    start(2, 2);
    holdDropAt(20.0f);
    // Keys in each other's lanes, the first one turning after a tap.
    Tetromino* first = kino(0);
    Tetromino* second = kino(1);
    const float lane0 = static_cast<float>(board().proteinPositions[0]);
    const float lane1 = static_cast<float>(board().proteinPositions[1]);
    for (int i = 2; i < 4; ++i) {
        kino(i)->transform().setPosition(
            Vec3{static_cast<float>(board().proteinPositions[static_cast<size_t>(i)]), 20.0f, 0.0f});
    }
    first->transform().setPosition(Vec3{lane1, 20.0f, 0.0f});
    second->transform().setPosition(Vec3{lane0, 20.0f, 0.0f});
    first->transform().setRotation(0.0f);
    second->transform().setRotation(0.0f);
    seconds(0.3f); // clear of the start's swap time
    tap(Vec2{lane1, 21.0f}, 0.1f);
    ASSERT_TRUE(first->Rotating);
    bonus().Autodock();
    EXPECT_FALSE(first->Rotating);
    frames(10); // the cancelled turn does not come back
    EXPECT_EQ(first->angle(), 0);
    EXPECT_EQ(first->transform().position().x, lane0);
    EXPECT_TRUE(judged());

    // A swap half way through its motion.
    start(2, 2);
    holdDropAt(20.0f);
    for (int i = 0; i < 4; ++i) {
        kino(i)->transform().setRotation(0.0f);
    }
    frames(1);
    Tetromino* key = kino(0);
    const Vec2 at{key->transform().position().x, 21.0f};
    const float to = at.x == 17.0f ? 12.0f : at.x + 5.0f;
    press(at);
    slideTo(Vec2{to, 21.0f});
    ASSERT_FALSE(board().isSwapActive) << "the swap is moving";
    bonus().Autodock();
    release();
    frames(5);
    EXPECT_TRUE(board().isSwapActive);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(kino(i)->transform().position().x, board().proteinPositions[static_cast<size_t>(i)]) << i;
    }
    EXPECT_TRUE(judged());
}

TEST_F(BonusTest, NoLineHidesTheScoreLineAndStopsTheDrainForOneDrop) {
    start(1, 2, 2);
    const Ref<GameObject> line = board().scoreLine;
    ASSERT_TRUE(line);
    bonus().GetRidOfLine();
    EXPECT_TRUE(bonus().isDeletedLine);
    EXPECT_FALSE(line->activeSelf());
    EXPECT_TRUE(log.has(LogLevel::Plain, "Line Deleted"));
    EXPECT_EQ(stock(Kind::noLine), 1);
    bonus().GetRidOfLine(); // the same drop: nothing
    EXPECT_EQ(stock(Kind::noLine), 1);

    // The drop sinks below where the line was: the target keeps its value.
    holdDropAt(10.0f);
    const int target = board().targetScore;
    frames(20);
    EXPECT_TRUE(board().isMinoBelowLine);
    EXPECT_EQ(board().targetScore, target);

    // A failed drop brings the line back for the next drop, and the bonus may be used again.
    failDrop();
    EXPECT_FALSE(bonus().isDeletedLine);
    EXPECT_TRUE(line->activeSelf());
    holdDropAt(10.0f);
    frames(20);
    EXPECT_LT(board().targetScore, target / 2) << "the line drains again";
    bonus().GetRidOfLine();
    EXPECT_TRUE(bonus().isDeletedLine);
    EXPECT_EQ(stock(Kind::noLine), 0);
}

TEST_F(BonusTest, SlowDownSlowsTheDropAndThePiecesThatStartMeanwhile) {
    start(3, 1, 3);
    bonus().SlowDown();
    EXPECT_TRUE(bonus().isSlowedDown);
    EXPECT_EQ(stock(Kind::slow), 2);
    const float y0 = kino(0)->transform().position().y;
    seconds(2.0f);
    EXPECT_NEAR(y0 - kino(0)->transform().position().y, 1.0f, 0.05f) << "0.5 cells a second";
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(kino(i)->fallingSpeed, BonusManager::kSlowSpeed) << i;
    }
    bonus().SlowDown(); // the same drop: nothing
    EXPECT_EQ(stock(Kind::slow), 2);

    // The empty piece the easier bonus puts in meanwhile falls as slowly.
    bonus().ReduceComplexity();
    frames(1);
    EXPECT_EQ(kino(0)->fallingSpeed, BonusManager::kSlowSpeed);

    // The next drop falls at the normal speed, and may be slowed again.
    failDrop();
    EXPECT_FALSE(bonus().isSlowedDown);
    EXPECT_EQ(kino(1)->fallingSpeed, 1.0f);
    bonus().SlowDown();
    EXPECT_EQ(stock(Kind::slow), 1);
}

TEST_F(BonusTest, EasierTurnsProteinsIntoFillersFromTheFirstOnAndLeavesOneToDock) {
    // At difficulty d, d - 1 removals per round: proteins 0, 1, 2 in turn; never at difficulty 1.
    for (int d = 1; d <= 4; ++d) {
        SCOPED_TRACE("difficulty " + std::to_string(d));
        start(d, 2, 5);
        for (int press = 0; press < 4; ++press) {
            bonus().ReduceComplexity();
        }
        frames(1);
        EXPECT_EQ(bonus().numProteinsDeleted, d - 1);
        EXPECT_EQ(bonus().deletedProteinIndex, 3 - (d - 1));
        EXPECT_EQ(stock(Kind::easier), 5 - (d - 1));
        int keys = 0;
        for (int i = 0; i < 4; ++i) {
            const GameObject* protein = board().ProteinPieces[static_cast<size_t>(i)].get();
            ASSERT_NE(protein, nullptr) << i;
            const Tetromino* piece = kino(i);
            ASSERT_NE(piece, nullptr) << i;
            if (i < d - 1) {
                EXPECT_EQ(protein->name(), "Protein_Full(Clone)") << i;
                EXPECT_EQ(board().proteinTypes[static_cast<size_t>(i)], 0) << i;
                EXPECT_EQ(piece->gameObject().name(), "Empty(Clone)") << i;
                EXPECT_TRUE(piece->gameObject().compareTag("WrongKino")) << i;
                EXPECT_EQ(board().WrongKinos[static_cast<size_t>(4 - d + i)].get(), &piece->gameObject())
                    << i;
            }
            keys += piece->gameObject().compareTag("CorrectKino") ? 1 : 0;
        }
        EXPECT_EQ(keys, 1);
        // The one key left and the empty pieces in their lanes: the drop docks.
        bonus().Autodock();
        EXPECT_TRUE(judged());
    }
}

TEST_F(BonusTest, RemovalsLastTheRoundWhileTheDropBonusesComeBackAfterAFailedDrop) {
    start(2, 2, 3);
    bonus().ReduceComplexity();
    bonus().SlowDown();
    bonus().GetRidOfLine();
    frames(1); // the empty piece put in starts
    failDrop();
    // The same proteins: the filler stays, the new drop has one key and three empty pieces.
    EXPECT_EQ(bonus().numProteinsDeleted, 1);
    EXPECT_EQ(board().ProteinPieces[0]->name(), "Protein_Full(Clone)");
    int keys = 0;
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(kino(i), nullptr) << i;
        keys += kino(i)->isCorrect ? 1 : 0;
    }
    EXPECT_EQ(keys, 1);
    EXPECT_FALSE(kino(0)->isCorrect);
    bonus().ReduceComplexity(); // d - 1 = 1 removal per round at difficulty 2
    EXPECT_EQ(stock(Kind::easier), 2);
    bonus().SlowDown();
    bonus().GetRidOfLine();
    EXPECT_EQ(stock(Kind::slow), 1);
    EXPECT_EQ(stock(Kind::noLine), 1);
    bonus().Autodock();
    EXPECT_TRUE(judged());
}

TEST_F(BonusTest, AGuardThatFailsDoesNothingAndCostsNothing) {
    const std::function<void(BonusManager&)> uses[] = {
        [](BonusManager& b) { b.SlowDown(); }, [](BonusManager& b) { b.GetRidOfLine(); },
        [](BonusManager& b) { b.ReduceComplexity(); }, [](BonusManager& b) { b.Autodock(); }};
    const Kind kinds[] = {Kind::slow, Kind::noLine, Kind::easier, Kind::autodock};

    // No stock left: nothing applies.
    start(2, 2, 0);
    for (int i = 0; i < 4; ++i) {
        uses[i](bonus());
        EXPECT_EQ(stock(kinds[i]), 0) << i;
    }
    EXPECT_FALSE(bonus().isSlowedDown || bonus().isDeletedLine || bonus().autoDockInProgress);
    EXPECT_EQ(bonus().numProteinsDeleted, 0);

    // A committed drop: every bonus needs a drop still open (a committed one drains nothing, so
    // the line would go for nothing).
    start(2, 2, 1);
    for (int i = 0; i < 4; ++i) {
        kino(i)->playerHasDecided = true;
    }
    for (int i = 0; i < 4; ++i) {
        uses[i](bonus());
        EXPECT_EQ(stock(kinds[i]), 1) << i;
    }
    EXPECT_FALSE(bonus().isDeletedLine);

    // After an autodock nothing else applies to the drop.
    start(2, 2, 1);
    bonus().Autodock();
    for (int i = 0; i < 3; ++i) {
        uses[i](bonus());
        EXPECT_EQ(stock(kinds[i]), 1) << i;
    }

    // Between rounds (the docked set sliding away) there is no drop to act on.
    EXPECT_TRUE(judged());
    frames(1);
    ASSERT_EQ(kino(0), nullptr);
    bonus().SlowDown();
    bonus().ReduceComplexity();
    bonus().GetRidOfLine();
    EXPECT_EQ(stock(Kind::slow), 1);
    EXPECT_EQ(stock(Kind::easier), 1);
    EXPECT_EQ(stock(Kind::noLine), 1);
}

TEST_F(BonusTest, DeveloperModeAppliesEveryBonusWithoutTakingAUse) {
    Game::isDebug = true;
    start(3, 2, 0); // empty stocks are topped up to one
    EXPECT_EQ(bonus().numSlow, 1);
    bonus().SlowDown();
    bonus().GetRidOfLine();
    bonus().ReduceComplexity();
    bonus().ReduceComplexity();
    frames(1); // the empty pieces put in start
    EXPECT_TRUE(bonus().isSlowedDown);
    EXPECT_TRUE(bonus().isDeletedLine);
    EXPECT_EQ(bonus().numProteinsDeleted, 2);
    bonus().Autodock();
    EXPECT_TRUE(bonus().autoDockInProgress);
    for (Kind kind : {Kind::slow, Kind::noLine, Kind::easier, Kind::autodock}) {
        EXPECT_EQ(stock(kind), 1) << PlayerPrefsManager::bonusName(kind);
    }
    EXPECT_EQ(bonus().numEasier, 1);
    EXPECT_TRUE(judged());
}

TEST_F(BonusTest, APurchaseTakesThePriceOnlyWhenTheBalancePaysAndTheAmountIsAPrice) {
    struct Case {
        int quarks, amount;
        int left;   // quarks afterwards
        int bought; // bonus code bought, 0 for none
        const char* says;
    };
    const Case cases[] = {
        {10, 10, 0, 10, "You bought 1 Slow down"}, {9, 10, 9, 0, "Not enough quarks"},
        {20, 20, 0, 20, "You bought 1 No line"},   {19, 20, 19, 0, "Not enough quarks"},
        {30, 30, 0, 30, "You bought 1 Easier"},    {29, 30, 29, 0, "Not enough quarks"},
        {40, 40, 0, 40, "You bought 1 Autodock"},  {39, 40, 39, 0, "Not enough quarks"},
        {100, 15, 100, 0, "Nothing bought"},       {100, 0, 100, 0, "Nothing bought"},
        {100, -10, 100, 0, "Nothing bought"},      {57, 20, 37, 20, "You bought 1 No line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.quarks) + " quarks, " + std::to_string(c.amount));
        start(1, 1, 0, c.quarks);
        BonusManager& b = bonus();
        GameObject* text = engine->createObject("ShopMessage");
        b.shopMessage = text->addComponent<ui::Text>();
        b.DepleteQuarks(c.amount);
        EXPECT_EQ(PlayerPrefsManager::GetQuarks(), c.left);
        EXPECT_EQ(board().quarks, c.left);
        for (Kind kind : {Kind::slow, Kind::noLine, Kind::easier, Kind::autodock}) {
            const int expected = BonusManager::codeOf(kind) == c.bought ? 1 : 0;
            EXPECT_EQ(stock(kind), expected) << PlayerPrefsManager::bonusName(kind);
        }
        const int counters[] = {b.numSlow, b.numNoLine, b.numEasier, b.numAutodock};
        EXPECT_EQ(counters[0] + counters[1] + counters[2] + counters[3], c.bought ? 1 : 0);
        EXPECT_NE(b.shopMessage->text().find(c.says), std::string::npos) << b.shopMessage->text();
    }
}

TEST_F(BonusTest, QuarksSpentStaySpentWhenTheBoardPaysItsNextQuark) {
    // Four proteins of group 1 at sub-level 1: the target is 1000, one quark.
    start(4, 1, 0, 40);
    bonus().DepleteQuarks(40);
    EXPECT_EQ(PlayerPrefsManager::GetQuarks(), 0);
    bonus().Autodock();
    EXPECT_TRUE(judged());
    EXPECT_EQ(board().protein_score, 1000);
    EXPECT_EQ(PlayerPrefsManager::GetQuarks(), 1);
}

} // namespace
} // namespace qv::blocks::test
