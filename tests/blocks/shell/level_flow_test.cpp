// The level flow of the shipped level scene "02 Level_01", screen by screen: which panel a level
// opens with (start panel, tutorial by level, riddle), what each button leads to, the end of a level
// (drug card or straight to the quiz, the bonus it unlocks), sub-levels, game over and restart, the
// level after 16, and the demo, partner-demo and no-science variants. Buttons are pressed by taps
// through the input service; the end of a sub-level is reached by setting the counters the board
// raises on a correct docking (the board's own play is proved by the bot test).

#include "blocks/board/game.h"
#include "blocks/piece/tetromino.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/quiz_manager.h"
#include "blocks/shell/riddles.h"
#include "blocks/shell/score_manager.h"
#include "blocks/shell/ui_controller.h"
#include "blocks/shell_fixture.h"
#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "platform/ui/text.h"

#include <nlohmann/json.hpp>

#include <fstream>
#include <string>

namespace qv::blocks::test {
namespace {

using Bonus = PlayerPrefsManager::bonusTypes;

// Walks the level scene from panel to panel and checks after each step which screens are up and
// what was stored. A test sets the saved progress and the mode flags first, then enters the scene,
// because the controller takes its level and opening panel from them. Step d and group g give
// level d + 4 * (g - 1), so step 3 of group 2 is level 7. flow() and board() look their objects up
// at each call, which keeps them usable after a button has loaded another scene. Rounds are not
// played: finishSubLevel() sets the end state and runs the frame that reacts to it.
class LevelFlowTest : public ShellTest {
protected:
    /// The level scene at step d of group g, started (one frame run).
    void enterLevel(int d, int g) {
        // Both values are stored before the scene is entered; set afterwards, they would miss the
        // start that derives the level number from them.
        PlayerPrefsManager::SetDifficulty(static_cast<float>(d));
        PlayerPrefsManager::SetPiecesTypes(static_cast<float>(g));
        enter(UIController::kLevelScene);
    }
    UIController& flow() { return the<UIController>(); }
    Game& board() { return the<Game>(); }
    bool shown(const std::string& name) { return engine->find(name) != nullptr; }
    // A reference that is not set gives "<unset>", so a missing text fails the comparison instead
    // of crashing the test.
    std::string textOf(const Ref<ui::Text>& t) { return t ? t->text() : std::string("<unset>"); }

    /// The board raises these on the last correct docking of a sub-level.
    void finishSubLevel() {
        // The count and the finished animation are both set before the frame runs, so that one
        // frame sees the round as complete. The target is read from the controller because it
        // varies: the partner demo asks for one protein.
        flow().proteinsDocked = flow().numProteinsToDock;
        board().isAnimationDone = true;
        frames(1);
    }
    /// The screens that can be up, named as in the scene.
    std::string screens() {
        // Names come out in the order of this list, not in drawing order, joined by single spaces;
        // an empty string means plain play. "DrugOk" is the button that goes with a drug card, so
        // the card itself is checked by its own name.
        std::string out;
        for (const char* name :
             {"StartPanel", "BasicTutorial", "TwoFingersTutorial", "ChargesTutorial", "RiddleSystem",
              "QuestionMenu", "AnswerMenu", "ContinuePanel", "GameOverPanel", "BonusUnlock", "DrugOk"}) {
            if (shown(name)) {
                out += out.empty() ? name : std::string(" ") + name;
            }
        }
        return out;
    }
};

TEST_F(LevelFlowTest, FreshInstallLevelOneTutorialThenRiddleThenPlay) {
    // No step or group is stored here, unlike in enterLevel(), so that the scene has to supply the
    // defaults itself.
    enter(UIController::kLevelScene);
    // Defaults of a fresh install, written by the level screen.
    EXPECT_EQ(PlayerPrefsManager::GetDifficulty(), 1.0f);
    EXPECT_EQ(PlayerPrefsManager::GetSpeed(), 1.0f);
    EXPECT_EQ(PlayerPrefsManager::GetPiecesTypes(), 1.0f);
    EXPECT_EQ(flow().LevelNumber, 1);
    EXPECT_EQ(textOf(flow().level_description), "Level 1");
    EXPECT_EQ(screens(), "StartPanel");
    EXPECT_FALSE(board().enabled());

    tap("StartButton");
    EXPECT_EQ(screens(), "BasicTutorial");
    EXPECT_FALSE(board().enabled()) << "no drop falls behind a tutorial page";
    tap("BasicTutorialClose");
    EXPECT_EQ(screens(), "RiddleSystem");
    EXPECT_EQ(textOf(flow().riddleText), riddleTextFor(1));
    EXPECT_TRUE(PlayerPrefsManager::GetUnlockedTutorial(1));
    tap("RiddleClose");
    EXPECT_EQ(screens(), "");
    EXPECT_TRUE(board().enabled());
    // The board was enabled only by closing the riddle, and its first pieces need frames to
    // appear.
    frames(2);
    EXPECT_NE(board().kinoAt(0), nullptr) << "the first drop falls";

    // The next start of level 1 goes straight to the riddle.
    enter(UIController::kLevelScene);
    // The tutorial mark survives entering the scene again, while the riddle returns because drug 1
    // is still locked.
    tap("StartButton");
    EXPECT_EQ(screens(), "RiddleSystem");
}

TEST_F(LevelFlowTest, TheTutorialDueAtEachLevel) {
    struct Case {
        int d;
        int g;
        int level;
        const char* first;
        int marks;
    };
    // `marks` is the tutorial number stored as seen, 0 for none. It does not follow from the page
    // shown: levels 2 and 6 open the same two-finger page, but only level 2 marks it.
    const Case cases[] = {{1, 1, 1, "BasicTutorial", 1},      {2, 1, 2, "TwoFingersTutorial", 2},
                          {3, 1, 3, "RiddleSystem", 0},       {1, 2, 5, "ChargesTutorial", 3},
                          {2, 2, 6, "TwoFingersTutorial", 0}, {4, 4, 16, "RiddleSystem", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Marks left by the case before would hide a page or break the check that exactly one is
        // set.
        PlayerPrefsManager::ReSetUnlockedTutorials();
        enterLevel(c.d, c.g);
        EXPECT_EQ(flow().LevelNumber, c.level);
        tap("StartButton");
        EXPECT_EQ(screens(), c.first);
        // The std::string makes this compare the text; two char pointers would compare addresses.
        // A level without a tutorial is already on its riddle.
        if (std::string(c.first) != "RiddleSystem") {
            tap(std::string(c.first) + "Close");
            EXPECT_EQ(screens(), "RiddleSystem");
        }
        EXPECT_EQ(textOf(flow().riddleText), riddleTextFor(c.level));
        // With `marks` 0 the comparison is false for all three, so none may be set.
        for (int t = 1; t <= 3; ++t) {
            EXPECT_EQ(PlayerPrefsManager::GetUnlockedTutorial(t), t == c.marks) << "tutorial " << t;
        }
    }
    // Level 6 marks nothing, so its two-finger page shows again next time.
    enterLevel(2, 2);
    tap("StartButton");
    EXPECT_EQ(screens(), "TwoFingersTutorial");
}

TEST_F(LevelFlowTest, SubLevelsRaiseTheScoreLineAndStartTheNextRound) {
    // Drug 1 belongs to level 1; having it already removes the pages between the start button and
    // play.
    PlayerPrefsManager::SetUnlockedLigand(1);
    enterLevel(1, 1);
    tap("StartButton");
    EXPECT_EQ(screens(), "") << "an unlocked drug: no tutorial, no riddle";
    frames(2);
    GameObject& line = *board().scoreLine;
    // Measured once before the loop, so the rises add up: 4 units at sub-level 2 and 8 at
    // sub-level 3.
    const float y0 = line.transform().position().y;
    for (int sub = 2; sub <= 3; ++sub) {
        SCOPED_TRACE(sub);
        // The reference becomes empty when its object is destroyed, so it can prove that the old
        // piece is gone even after a new one has taken slot 0.
        Ref<GameObject> before(&board().kinoAt(0)->gameObject());
        finishSubLevel();
        EXPECT_EQ(flow().subLevelNumber, sub);
        EXPECT_EQ(flow().proteinsDocked, 0);
        EXPECT_FALSE(before) << "the drop is cleared";
        // The next drop comes at the end of the line's rise, so the wait has to outlast it before
        // slot 0 is read.
        seconds(1.1f);
        EXPECT_NEAR(line.transform().position().y, y0 + 4.0f * static_cast<float>(sub - 1), 1e-3);
        EXPECT_TRUE(line.activeSelf());
        ASSERT_NE(board().kinoAt(0), nullptr) << "the next round spawned at the end of the rise";
    }
}

TEST_F(LevelFlowTest, AnUnlockedDrugGoesStraightToTheQuiz) {
    PlayerPrefsManager::SetUnlockedLigand(3);
    enterLevel(3, 1);
    tap("StartButton");
    frames(2);
    // Skips the first two rounds: finishing the third is what ends the level.
    flow().subLevelNumber = 3;
    finishSubLevel();
    EXPECT_EQ(screens(), "QuestionMenu");
    EXPECT_FALSE(PlayerPrefsManager::IsBonusUnlocked(Bonus::easier)) << "no bonus without the drug card";
    EXPECT_FALSE(board().enabled());
}

TEST_F(LevelFlowTest, DrugCardThenQuizThenNextLevel) {
    LogCapture log;
    enterLevel(1, 1);
    tap("StartButton");
    tap("BasicTutorialClose");
    tap("RiddleClose");
    frames(2);
    // A score that can be recognised later: it must come through the quiz and the change of level
    // as 4500.
    board().protein_score = 4500;
    flow().subLevelNumber = 3;
    finishSubLevel();
    EXPECT_TRUE(log.has(LogLevel::Plain, "Unlocked Drug Number: 1"));
    EXPECT_TRUE(PlayerPrefsManager::GetUnlockedLigand(1));
    EXPECT_EQ(screens(), "DrugOk");
    ASSERT_TRUE(shown("DrugCard01"));
    EXPECT_FALSE(shown("DrugCard02"));

    tap("DrugOk");
    // The quiz is already open behind the bonus notice, so both names appear until the notice is
    // closed.
    EXPECT_EQ(screens(), "QuestionMenu BonusUnlock");
    EXPECT_TRUE(PlayerPrefsManager::IsBonusUnlocked(Bonus::slow));
    EXPECT_TRUE(shown("slowNotice"));
    EXPECT_FALSE(shown("DrugCard01"));
    tap("BonusOk");
    EXPECT_EQ(screens(), "QuestionMenu");

    // One question answered right, then back to the game and on to level 2.
    QuizManager& quiz = the<QuizManager>();
    ASSERT_TRUE(quiz.currentQuestion.has_value());
    // The right answer's place is drawn, so the button name is built from it.
    tap("Answer" + std::to_string(quiz.currentQuestion->rightAnswer));
    tap("Submit");
    EXPECT_EQ(PlayerPrefsManager::GetQuarks(), 5);
    // The answer screen follows the submit after a delay of a little over two seconds.
    seconds(2.4f);
    EXPECT_EQ(screens(), "AnswerMenu");
    tap("BackToGame");
    EXPECT_EQ(screens(), "ContinuePanel");
    tap("NextLevel");
    // The change of scene needs a frame; read before it, the level number would still be the old
    // one.
    frames(1);
    EXPECT_EQ(engine->activeSceneName(), UIController::kLevelScene);
    EXPECT_EQ(flow().LevelNumber, 2);
    EXPECT_EQ(PlayerPrefsManager::GetTempScore(), 4500.0f);
    EXPECT_EQ(ScoreManager::PlayerScore, 4500);
    EXPECT_EQ(screens(), "StartPanel");
}

TEST_F(LevelFlowTest, BonusUnlockedByEachLevel) {
    struct Case {
        int d;
        int g;
        bool demo;
        int bonus; // -1: none
        bool notice;
    };
    // Level 4 gives autodock without a notice, and levels 5 and 7 give nothing in the normal game.
    // In demo mode level 5 gives noLine and level 7 autodock, both with a notice.
    const Case cases[] = {{1, 1, false, Bonus::slow, true},   {2, 1, false, Bonus::noLine, true},
                          {3, 1, false, Bonus::easier, true}, {4, 1, false, Bonus::autodock, false},
                          {1, 2, false, -1, false},           {3, 2, false, -1, false},
                          {1, 2, true, Bonus::noLine, true},  {3, 2, true, Bonus::autodock, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d + 4 * (c.g - 1));
        for (Bonus b : {Bonus::autodock, Bonus::noLine, Bonus::easier, Bonus::slow}) {
            // An amount of 0 locks the bonus again, so that a bonus from the case before is not
            // taken for this one's.
            PlayerPrefsManager::UnlockBonus(b, 0);
        }
        // The drugs are cleared too, because a level whose drug is already unlocked gives no
        // bonus.
        PlayerPrefsManager::ReSetUnlockedLigand();
        Game::isDemo = c.demo;
        enterLevel(c.d, c.g);
        flow().AcceptAndContinue();
        frames(1);
        for (Bonus b : {Bonus::autodock, Bonus::noLine, Bonus::easier, Bonus::slow}) {
            // Checks all four bonuses, so an extra one fails as well as a missing one; -1 equals
            // none of them.
            EXPECT_EQ(PlayerPrefsManager::IsBonusUnlocked(b), b == c.bonus)
                << PlayerPrefsManager::bonusName(b);
        }
        EXPECT_EQ(shown("BonusUnlock"), c.notice);
    }
}

TEST_F(LevelFlowTest, LevelSixteenEndsInTheEndSceneWithTheScoresStored) {
    PlayerPrefsManager::SetUnlockedLigand(16);
    enterLevel(4, 4);
    EXPECT_EQ(flow().LevelNumber, 16);
    tap("StartButton");
    frames(2);
    board().protein_score = 98765;
    flow().subLevelNumber = 3;
    // The level scene is asked for, but after level 16 the end scene is loaded instead.
    flow().ContinueGame(UIController::kLevelScene);
    frames(2);
    EXPECT_EQ(engine->activeSceneName(), UIController::kEndScene);
    EXPECT_EQ(PlayerPrefsManager::GetFinalScore(), 98765.0f);
    // The score has moved to the final score, and step and group are back at 1, so the next start
    // begins a new game at level 1.
    EXPECT_EQ(PlayerPrefsManager::GetTempScore(), 0.0f);
    EXPECT_EQ(PlayerPrefsManager::GetDifficulty(), 1.0f);
    EXPECT_EQ(PlayerPrefsManager::GetPiecesTypes(), 1.0f);
    EXPECT_EQ(PlayerPrefsManager::GetFinishedGame(), 1);
    GameObject* score = engine->find("FinalScore");
    ASSERT_NE(score, nullptr);
    EXPECT_EQ(score->getComponent<ui::Text>()->text(), "98765");
}

TEST_F(LevelFlowTest, LevelChangesByStepAndGroup) {
    struct Case {
        int d;
        int g;
        bool demo;
        int next;
    };
    // After step 4 the step returns to 1 and the group goes up: level 4 is step 4 of group 1, and
    // the next is 1 + 4 * (2 - 1) = 5. Demo mode jumps from level 1 to 5 and then goes on by one.
    for (const Case c : {Case{1, 1, false, 2}, Case{4, 1, false, 5}, Case{4, 3, false, 13},
                         Case{1, 1, true, 5}, Case{1, 2, true, 6}}) {
        SCOPED_TRACE(c.d + 4 * (c.g - 1));
        Game::isDemo = c.demo;
        enterLevel(c.d, c.g);
        flow().subLevelNumber = 3;
        flow().ContinueGame(UIController::kLevelScene);
        frames(2);
        EXPECT_EQ(flow().LevelNumber, c.next);
        EXPECT_EQ(flow().subLevelNumber, 1);
    }
}

TEST_F(LevelFlowTest, GameOverRepeatsHarmlesslyAndRestartBeginsAtLevelOne) {
    // Step 3 of group 2 is level 7, so with drug 7 unlocked the start button leads directly to
    // play.
    PlayerPrefsManager::SetUnlockedLigand(7);
    enterLevel(3, 2);
    tap("StartButton");
    frames(2);
    board().lives = 0;
    // Lives stay at 0, so the game-over state is met again in later frames. Running several of
    // them shows that the repeated handling neither changes the panel nor trips over the cleared
    // board.
    frames(3);
    EXPECT_EQ(screens(), "GameOverPanel");
    EXPECT_EQ(textOf(flow().end_level_score), textOf(flow().current_score));
    EXPECT_EQ(board().kinoAt(0), nullptr);
    EXPECT_FALSE(board().proteinParent);
    frames(3);
    EXPECT_EQ(screens(), "GameOverPanel");
    tap("PlayAgain");
    frames(1);
    // Play again returns to level 1 although the game was lost on level 7.
    EXPECT_EQ(flow().LevelNumber, 1);
    EXPECT_EQ(PlayerPrefsManager::GetTempScore(), 0.0f);
    EXPECT_EQ(ScoreManager::PlayerScore, 0);
    EXPECT_EQ(screens(), "StartPanel");
    EXPECT_TRUE(PlayerPrefsManager::GetUnlockedLigand(7)) << "outside demo mode a restart keeps the drugs";
}

TEST_F(LevelFlowTest, DemoModeSkipsPagesAndItsRestartClearsProgress) {
    Game::isDemo = true;
    PlayerPrefsManager::SetDemo(1);
    // Drug 2, not drug 1: the pages of level 1 are then skipped because of the demo mode and not
    // because its drug is known.
    PlayerPrefsManager::SetUnlockedLigand(2);
    PlayerPrefsManager::UnlockBonus(Bonus::slow, 1);
    PlayerPrefsManager::SetBonusAmount(Bonus::slow, 4);
    enterLevel(1, 1);
    tap("StartButton");
    EXPECT_EQ(screens(), "");
    EXPECT_TRUE(board().enabled());
    // Called directly, since no game over has brought up a restart button.
    flow().RestartGame();
    frames(1);
    EXPECT_FALSE(PlayerPrefsManager::GetUnlockedLigand(2));
    EXPECT_FALSE(PlayerPrefsManager::IsBonusUnlocked(Bonus::slow));
    EXPECT_EQ(PlayerPrefsManager::GetBonusAmount(Bonus::slow), 0);
}

TEST_F(LevelFlowTest, PartnerDemoScreensRiddlesAndCards) {
    Game::isDemo = Game::isDemoTamrix = true;
    struct Case {
        int d;
        int g;
        int level;
        const char* intro;
        int riddle;
    };
    // The riddle runs three ahead of the level: 1 shows riddle 4, and 7 shows 10. Level 7 must
    // stay last, because the checks after the loop go on in its scene.
    for (const Case c : {Case{1, 1, 1, "DemoIntroScreen", 4}, Case{1, 2, 5, "Demo3Screen", 8},
                         Case{2, 2, 6, "DemosScreenExplanation2", 9}, Case{3, 2, 7, "DemoPowerUps", 10}}) {
        SCOPED_TRACE(c.level);
        enterLevel(c.d, c.g);
        EXPECT_EQ(flow().numProteinsToDock, 1);
        EXPECT_TRUE(shown(c.intro));
        EXPECT_FALSE(shown("StartPanel"));
        EXPECT_EQ(flow().GetRiddle(), riddleTextFor(c.riddle));
    }
    // Level 7's start gave every bonus and 100 quarks.
    for (Bonus b : {Bonus::autodock, Bonus::noLine, Bonus::easier, Bonus::slow}) {
        EXPECT_TRUE(PlayerPrefsManager::IsBonusUnlocked(b));
    }
    EXPECT_EQ(PlayerPrefsManager::GetQuarks(), 100);
    // Its solved level stores drug 7 and shows card 10; OK leads to the end of the demo.
    tap("DemoPowerUpsButton");
    frames(2);
    flow().subLevelNumber = 3;
    finishSubLevel();
    EXPECT_TRUE(PlayerPrefsManager::GetUnlockedLigand(7));
    EXPECT_TRUE(shown("DrugCard10"));
    tap("DrugOkDemo");
    EXPECT_TRUE(shown("EndDemoScreen"));
    EXPECT_FALSE(shown("DrugCard10"));
}

TEST_F(LevelFlowTest, NoScienceModeSkipsPagesAndDrugs) {
    Game::isNoScience = true;
    enterLevel(1, 1);
    tap("StartButton");
    EXPECT_EQ(screens(), "");
    frames(2);
    flow().subLevelNumber = 3;
    finishSubLevel();
    EXPECT_FALSE(PlayerPrefsManager::GetUnlockedLigand(1));
    // The drug card is left out but the bonus is still given, unlike on a level whose drug was
    // unlocked before.
    EXPECT_EQ(screens(), "QuestionMenu BonusUnlock");
}

TEST_F(LevelFlowTest, AShortDrugCardListIsReportedAndTheLevelStillReachesTheQuiz) {
    // The shipped scene with its sixteenth card left out of the list.
    auto text = readFile(assets / "scenes" / "02 Level_01.json");
    ASSERT_TRUE(text.ok());
    nlohmann::json scene = nlohmann::json::parse(text.value());
    for (auto& object : scene["objects"]) {
        // Indexing a missing key in a non-const json object would insert a null there, so objects
        // without components are passed over first.
        if (!object.contains("components")) {
            continue;
        }
        for (auto& component : object["components"]) {
            if (component.value("type", "") == "UIController") {
                // Index 15 is the sixteenth entry, the card of level 16; fifteen remain, and
                // levels 1 to 15 keep their places.
                component["UnlockedLigands"].erase(15);
            }
        }
    }
    const auto file = assets / "short_cards.json";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before the scene is loaded from it.
    std::ofstream(file) << scene.dump();
    // Step and group are set by hand because enterLevel() would load the shipped scene instead of
    // the shortened one.
    PlayerPrefsManager::SetDifficulty(4.0f);
    PlayerPrefsManager::SetPiecesTypes(4.0f);
    // Opened before the scene is entered, because the short list is reported while the scene
    // starts.
    LogCapture log;
    enter(file.string());
    EXPECT_TRUE(log.contains("UnlockedLigands holds 15 drug cards"));
    flow().StartLevel();
    tap("RiddleClose");
    frames(2);
    flow().subLevelNumber = 3;
    finishSubLevel();
    // The drug is stored even though there is no card to show. The flow then goes on to the quiz
    // by itself, as there is no OK button to press.
    EXPECT_TRUE(PlayerPrefsManager::GetUnlockedLigand(16));
    EXPECT_TRUE(log.contains("no drug card for level 16"));
    EXPECT_EQ(screens(), "QuestionMenu");
}

} // namespace
} // namespace qv::blocks::test
