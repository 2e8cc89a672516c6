// The falling-block quiz on its question and answer screens: the table read in order from the
// stored question number (and wrapped round), the right answer's place r = 1, 2, 3, ticking and
// submitting by taps, the quark reward, the answer screen's two layouts, font fitting, rows that
// cannot be asked, and the fourth tick that is never offered.

#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/quiz_manager.h"
#include "blocks/shell/ui_controller.h"
#include "blocks/shell_fixture.h"
#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "puzzle/quiz/question_table.h"

#include <set>
#include <string>

namespace qv::blocks::test {
namespace {

// Builds small CSV question tables, opens the quiz over them and checks the screen, the stored
// progress and the log after each step. The table has to be written before openQuiz(), because the
// current question is already loaded when that call returns. From there the tests drive
// QuizManager by taps on named objects or by direct calls, and follow a question through submit,
// payment, the answer screen and the next row. Question number and quarks live in
// PlayerPrefsManager, so a test that depends on a starting value sets it first.
constexpr const char* kHeader =
    "ID,board,topic,PageNumber,prot,question,correctAnswer,wrongAnswer1,wrongAnswer2,"
    "followUp,answerImage\n";

// One line in the column order of kHeader: row(1) gives id Q1, page 11 (10 + n), the right answer
// "Right 1" and two wrong ones. An empty `page` selects the computed number, so a blank page field
// cannot be asked for here. Nothing is quoted, so a comma or line break in an argument would shift
// the fields behind it.
std::string row(int n, const std::string& picture = "n/a", const std::string& page = "") {
    const std::string id = std::to_string(n);
    return "Q" + id + ",A-level,t," + (page.empty() ? std::to_string(10 + n) : page) + ",any,Question " + id +
           "?,Right " + id + ",Wrong " + id + " one,Wrong " + id + " two,Because " + id + ".," + picture +
           "\n";
}

// Rows count from 1, like the stored question number, so the text "Question n?" tells a test which
// row was asked. With 0 questions the result is the heading alone.
std::string table(int questions) {
    std::string text = kHeader;
    for (int n = 1; n <= questions; ++n) {
        text += row(n);
    }
    return text;
}

// Resolved from the path of this source file, so the source tree must still be in place when the
// test runs.
std::filesystem::path sceneFile() {
    return std::filesystem::path(__FILE__).parent_path() / "data/scenes/quiz.json";
}

class QuizTest : public ShellTest {
protected:
    QuizManager& quiz() { return the<QuizManager>(); }
    UIController& screen() { return the<UIController>(); }

    /// The level screen with the quiz's question screen opened, as a finished level opens it.
    void openQuiz() {
        enter(sceneFile().string());
        // The menu is reached through the controller's own reference, since engine->find passes
        // over inactive objects and the menu may still be hidden. If no "Screen" is found, `menu`
        // stays null and the check below reports it.
        GameObject* menu = nullptr;
        for (GameObject* o : {engine->find("Screen")}) {
            menu = o ? o->getComponent<UIController>()->QuestionMenu.get() : nullptr;
        }
        // A failed ASSERT leaves this helper but not the test that called it, so the test's own
        // checks still run afterwards.
        ASSERT_NE(menu, nullptr);
        menu->setActive(true);
        frames(1);
    }
    // `i` is the place on the screen, counted from 1. Any value other than 1 and 2 reads the third
    // text, so callers must keep to 1..3.
    std::string shown(int i) {
        const Ref<ui::Text>& t = i == 1   ? quiz().option1Text
                                 : i == 2 ? quiz().option2Text
                                          : quiz().option3Text;
        return t->text();
    }
    // Being in the scene is not enough: an inactive object is not found, so a hidden panel or mark
    // counts as not shown.
    bool isShown(const std::string& name) {
        GameObject* o = engine->find(name);
        return o != nullptr;
    }
};

TEST_F(QuizTest, RightAnswerPlaceSetsTheDisplayedOrder) {
    writeTable(table(1));
    openQuiz();
    struct Case {
        int r;
        const char* first;
        const char* second;
        const char* third;
    };
    // The answers keep their cyclic order and are only rotated: the first wrong answer follows the
    // right one. For r = 2 the right answer is second, "one" third, and "two" wraps round to the
    // first place.
    for (const Case c :
         {Case{1, "Right 1", "Wrong 1 one", "Wrong 1 two"}, Case{2, "Wrong 1 two", "Right 1", "Wrong 1 one"},
          Case{3, "Wrong 1 one", "Wrong 1 two", "Right 1"}}) {
        SCOPED_TRACE(c.r);
        // The question's own place is changed together with the argument, so that the two agree
        // whichever one is read.
        quiz().currentQuestion->rightAnswer = c.r;
        quiz().AssignQuestions(c.r);
        EXPECT_EQ(shown(1), c.first);
        EXPECT_EQ(shown(2), c.second);
        EXPECT_EQ(shown(3), c.third);
    }
}

// The place is drawn, so the test checks its range and that the right text stands there, then
// collects the places. With 30 independent, even draws, one of the three places would be missing
// in about 3 * (2/3)^30, or 1.6 in 100000 runs.
TEST_F(QuizTest, EachQuestionPlacesItsRightAnswerAtItsDrawnPlace) {
    writeTable(table(30));
    PlayerPrefsManager::SetQuestionNumber(1);
    openQuiz();
    std::set<int> places;
    for (int n = 1; n <= 30; ++n) {
        ASSERT_TRUE(quiz().currentQuestion.has_value());
        const Question& q = *quiz().currentQuestion;
        ASSERT_GE(q.rightAnswer, 1);
        ASSERT_LE(q.rightAnswer, 3);
        places.insert(q.rightAnswer);
        EXPECT_EQ(q.questionText, "Question " + std::to_string(n) + "?");
        EXPECT_EQ(quiz().quesionText->text(), q.questionText);
        EXPECT_EQ(shown(q.rightAnswer), "Right " + std::to_string(n));
        EXPECT_TRUE(quiz().checkAnswer() == false);
        // The order matters: the submit advances the stored number and leaves the old question on
        // screen; takeAnotherQuestion() then loads the row of the new number.
        quiz().SubmitAnswer(); // nothing ticked: only the number moves on
        quiz().takeAnotherQuestion();
    }
    EXPECT_EQ(places, (std::set<int>{1, 2, 3}));
}

TEST_F(QuizTest, TableOrderFromTheStoredNumberWrapsToTheFirstQuestion) {
    writeTable(table(3));
    struct Case {
        int stored;
        int asked;
    };
    // Numbers past the table (4, 57) and below 1 (0, -3) all ask question 1. The asked number is
    // also written back, so a stored 57 reads 1 once the quiz is open.
    for (const Case c : {Case{2, 2}, Case{3, 3}, Case{4, 1}, Case{57, 1}, Case{0, 1}, Case{-3, 1}}) {
        SCOPED_TRACE(c.stored);
        PlayerPrefsManager::SetQuestionNumber(c.stored);
        openQuiz();
        ASSERT_TRUE(quiz().currentQuestion.has_value());
        EXPECT_EQ(quiz().currentQuestion->questionText, "Question " + std::to_string(c.asked) + "?");
        EXPECT_EQ(PlayerPrefsManager::GetQuestionNumber(), c.asked);
        // A submit moves on to the next row; past the last it is the first again.
        quiz().SubmitAnswer();
        quiz().takeAnotherQuestion();
        // With three rows the follower is asked % 3 + 1: 1 gives 2, 2 gives 3, and 3 wraps to 1.
        EXPECT_EQ(quiz().currentQuestion->questionText, "Question " + std::to_string(c.asked % 3 + 1) + "?");
    }
}

TEST_F(QuizTest, TickingTwiceClearsAndSubmitWithNothingTickedOnlyMovesOn) {
    writeTable(table(3));
    PlayerPrefsManager::SetQuestionNumber(1);
    openQuiz();
    tap("Answer2");
    EXPECT_EQ(quiz().answerSelected, 2);
    EXPECT_TRUE(quiz().a2Activated);
    EXPECT_TRUE(quiz().Answer2->isOn());
    tap("Answer2");
    // -1 stands for nothing ticked. The selection, the flag and the checkbox are three separate
    // states and must be cleared together.
    EXPECT_EQ(quiz().answerSelected, -1);
    EXPECT_FALSE(quiz().a2Activated);
    EXPECT_FALSE(quiz().Answer2->isOn());

    LogCapture log;
    tap("Submit");
    EXPECT_TRUE(log.has(LogLevel::Plain, "Question number: 1"));
    EXPECT_EQ(PlayerPrefsManager::GetQuestionNumber(), 2);
    // Longer than the 2.4 s within which an answered question gives way to the answer screen, so a
    // change still pending would show up here.
    seconds(3.0f);
    EXPECT_TRUE(isShown("QuestionMenu"));
    EXPECT_FALSE(isShown("AnswerMenu"));
    EXPECT_FALSE(isShown("Right"));
    EXPECT_FALSE(isShown("Wrong"));
    EXPECT_EQ(quiz().currentQuestion->questionText, "Question 1?"); // still on screen
}

TEST_F(QuizTest, OneTickAtATime) {
    writeTable(table(1));
    openQuiz();
    // The first tick is left on when the second is tapped; the second tap itself has to clear it
    // and its flag.
    tap("Answer1");
    tap("Answer3");
    EXPECT_EQ(quiz().answerSelected, 3);
    EXPECT_FALSE(quiz().Answer1->isOn());
    EXPECT_TRUE(quiz().Answer3->isOn());
    EXPECT_FALSE(quiz().a1Activated);
    EXPECT_TRUE(quiz().a3Activated);
}

TEST_F(QuizTest, RightAnswerPaysFiveQuarksOnceThenOpensTheAnswerScreen) {
    writeTable(table(2));
    PlayerPrefsManager::SetQuestionNumber(1);
    PlayerPrefsManager::SetQuarks(7);
    openQuiz();
    const int r = quiz().currentQuestion->rightAnswer;
    tap("Answer" + std::to_string(r));
    tap("Submit");
    tap("Submit"); // a second press while the answer shows is not paid again
    // 7 + 5 = 12; paying for both presses would give 17.
    EXPECT_EQ(PlayerPrefsManager::GetQuarks(), 12);
    EXPECT_EQ(PlayerPrefsManager::GetQuestionNumber(), 2);
    EXPECT_TRUE(isShown("Right"));
    EXPECT_FALSE(isShown("Wrong"));
    EXPECT_EQ(AudioService::recorder().countEvents("WinningSound"), 1);
    // The answer screen is due between these two waits: 2.2 s after the presses the question is
    // still up, 0.2 s later it has gone and the "Right" mark with it.
    seconds(2.2f);
    EXPECT_TRUE(isShown("QuestionMenu"));
    seconds(0.2f);
    EXPECT_FALSE(isShown("QuestionMenu"));
    EXPECT_TRUE(isShown("AnswerMenu"));
    EXPECT_FALSE(isShown("Right"));
    EXPECT_EQ(quiz().answerCorrectOptionText->text(), "Right 1");
    EXPECT_EQ(quiz().answerText->text(), "Because 1.");

    // Another question: the next row, nothing ticked.
    screen().AnswerAnotherQuestion();
    frames(1);
    EXPECT_TRUE(isShown("QuestionMenu"));
    EXPECT_FALSE(isShown("AnswerMenu"));
    EXPECT_EQ(quiz().currentQuestion->questionText, "Question 2?");
    EXPECT_EQ(quiz().answerSelected, -1);
    // The list holds pointers, because an initializer list would otherwise copy the references.
    for (const Ref<ui::Checkbox>* box : {&quiz().Answer1, &quiz().Answer2, &quiz().Answer3}) {
        EXPECT_FALSE((*box)->isOn());
    }
    screen().BackToGame();
    frames(1);
    EXPECT_TRUE(isShown("Continue"));
}

TEST_F(QuizTest, WrongAnswerPaysNothing) {
    writeTable(table(1));
    PlayerPrefsManager::SetQuarks(7);
    openQuiz();
    // Picks a place that cannot be the right one: 1 gives 2, 2 gives 3, 3 gives 1.
    const int wrong = quiz().currentQuestion->rightAnswer % 3 + 1;
    tap("Answer" + std::to_string(wrong));
    tap("Submit");
    EXPECT_EQ(PlayerPrefsManager::GetQuarks(), 7);
    EXPECT_TRUE(isShown("Wrong"));
    EXPECT_FALSE(isShown("Right"));
    EXPECT_EQ(AudioService::recorder().countEvents("RepulsionSound"), 1);
    seconds(2.4f);
    EXPECT_TRUE(isShown("AnswerMenu"));
    EXPECT_FALSE(isShown("Wrong"));
}

TEST_F(QuizTest, PageHintAndTheAnswerScreenLayoutFollowTheRow) {
    // Both "n/a" and "null" in the last column mean no picture; other text, here "peptide_bond",
    // becomes the sprite name under AnswerImages/.
    writeTable(std::string(kHeader) + row(1, "n/a", "42") + row(2, "null") + row(3, "peptide_bond"));
    struct Case {
        int number;
        bool withImage;
        const char* log;
    };
    for (const Case c : {Case{1, false, "Menu Without Image"}, Case{2, false, "Menu Without Image"},
                         Case{3, true, "Menu With Image"}}) {
        SCOPED_TRACE(c.number);
        PlayerPrefsManager::SetQuestionNumber(c.number);
        // The capture starts before the quiz opens, because the layout is logged during the
        // opening.
        LogCapture log;
        openQuiz();
        EXPECT_TRUE(log.has(LogLevel::Plain, c.log));
        EXPECT_EQ(quiz().answerMenuWithImage->activeSelf(), c.withImage);
        EXPECT_EQ(quiz().answerMenuWithoutImage->activeSelf(), !c.withImage);
        if (c.withImage) {
            EXPECT_EQ(quiz().answerImage->sprite(), "AnswerImages/peptide_bond");
        }
    }
    // The loop ended on row 3, so the quiz is opened again on row 1, the one with page 42.
    PlayerPrefsManager::SetQuestionNumber(1);
    openQuiz();
    EXPECT_EQ(quiz().pageNumText->text(), "Stuck?\nCheck page 42");
    EXPECT_EQ(quiz().currentQuestion->pageNum, 42);
}

TEST_F(QuizTest, FontCeilingFollowsTheShortestAnswer) {
    struct Case {
        float length;
        float size;
    };
    // The size is 138 up to 16 characters and 71 from 79 on, with a straight line between: 40
    // characters give 138 - 67 * (40 - 16) / 63, about 112.5.
    for (const Case c : {Case{10, 138}, Case{16, 138}, Case{40, 138.0f - 67.0f * 24.0f / 63.0f}, Case{79, 71},
                         Case{90, 71}}) {
        EXPECT_NEAR(QuizManager::autosize(c.length), c.size, 1e-3) << c.length;
    }
    // Answers of 10, 40 and 90 characters: the shortest sets one ceiling for all three, 138. Sized
    // by its own length, the third would get 71.
    writeTable(std::string(kHeader) + "Q1,A,t,3,any,Which?," + std::string(10, 'a') + "," +
               std::string(40, 'b') + "," + std::string(90, 'c') + ",Because.,n/a\n");
    openQuiz();
    for (const Ref<ui::Text>* t : {&quiz().option1Text, &quiz().option2Text, &quiz().option3Text}) {
        EXPECT_FLOAT_EQ((*t)->maxSize(), 138.0f);
    }
}

TEST_F(QuizTest, RowsThatCannotBeAskedArePassedOverWithTheirLine) {
    writeTable(std::string(kHeader) + "Q1,A,t,3,any,Too short?,a,b,c,d\n" + row(2, "n/a", "twelve") + row(3));
    PlayerPrefsManager::SetQuestionNumber(1);
    LogCapture log;
    openQuiz();
    EXPECT_TRUE(log.contains("Alevel line 2] row has 10 fields"));
    EXPECT_TRUE(log.contains("Alevel line 3] page number 'twelve'"));
    EXPECT_EQ(quiz().currentQuestion->questionText, "Question 3?");
    // The stored number moves past the rejected rows too, from 1 to 3.
    EXPECT_EQ(PlayerPrefsManager::GetQuestionNumber(), 3);
}

TEST_F(QuizTest, AnEmptyTableSaysSoAndSubmitLeadsBackToTheGame) {
    writeTable(kHeader);
    LogCapture log;
    openQuiz();
    EXPECT_FALSE(quiz().currentQuestion.has_value());
    EXPECT_EQ(quiz().quesionText->text(), QuizManager::kNoQuestionsText);
    EXPECT_TRUE(log.contains("holds no question"));
    // With no question there is no answer to show for a while, so the answer screen is up directly
    // after the tap.
    tap("Submit");
    EXPECT_TRUE(isShown("AnswerMenu"));
}

TEST_F(QuizTest, TheFourthTickIsNotOffered) {
    writeTable(table(1));
    openQuiz();
    // The fourth box is still referenced by the quiz but inactive, which is why the search by name
    // below returns null.
    EXPECT_FALSE(quiz().Answer4->gameObject().activeSelf());
    EXPECT_EQ(engine->find("Answer4"), nullptr);
}

TEST_F(QuizTest, ReadsTheShippedTableThroughThePuzzlesReader) {
    auto text = readFile(gameAssets() / "resources" / "Alevel.csv");
    ASSERT_TRUE(text.ok());
    const auto rows = puzzle::question_table::parse(text.value());
    ASSERT_GE(rows.size(), 2u);
    PlayerPrefsManager::SetQuestionNumber(1);
    LogCapture log;
    openQuiz();
    EXPECT_EQ(log.count(LogLevel::Warning), 0);
    // The repository counts the heading row as well. Index 0 is therefore the heading, and
    // question number 1 matches rows[1].
    ASSERT_EQ(quiz().questionRepository.size(), rows.size());
    // Fields count from 0: 5 is the question and 6 the right answer. option1 holds the right
    // answer whatever place was drawn for it on screen.
    EXPECT_EQ(quiz().currentQuestion->questionText, rows[1].fields[5]);
    EXPECT_EQ(quiz().currentQuestion->option1, rows[1].fields[6]);
}

} // namespace
} // namespace qv::blocks::test
