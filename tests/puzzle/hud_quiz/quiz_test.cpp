// The quiz scene (the game's quiz template): the school-level choice, a whole quiz played with
// injected touches, the pool of unanswered questions across quiz scenes, rows too short to be
// questions, and a bank with nothing to ask.

#include "hud_quiz_fixture.h"

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/input/input_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_rect.h"
#include "puzzle/quiz/question_manager_puzzle.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace qv::puzzle::test {
namespace {

constexpr const char* kHeader =
    "ID,board,topic,PageNumber,prot,question,correctAnswer,wrongAnswer1,wrongAnswer2,followUp\n";

// One complete row of ten fields, with no commas inside a value and so no quoting. The texts are
// built from `id`, which keeps them distinct: row("Q1") has "Right Q1" as its answer and "Wrong Q1
// one" and "Wrong Q1 two" beside it. The label lookups below compare texts and depend on that.
std::string row(const std::string& id) {
    return id + ",test,t,1,any,Question " + id + "?,Right " + id + ",Wrong " + id + " one,Wrong " + id +
           " two,Because " + id + ".\n";
}

class QuizTest : public HudQuizTest {
protected:
    QuestionManagerPuzzle& quiz() { return the<QuestionManagerPuzzle>(); }

    /// Enters the quiz scene and waits for its first question.
    void enterQuiz(const std::string& scene = "Level1Quiz") {
        enter(scene);
        seconds(0.75f);
    }

    /// The label of the answer button showing the right answer / a wrong one.
    ui::Text* rightLabel() {
        // The match is by text, so it works only while the question is open: the pressed button's
        // label changes to the verdict. Fetch the label before pressing anything.
        for (ui::Text* label : labels()) {
            if (label->text() == quiz().currentQuestion.correctAnswer1) {
                return label;
            }
        }
        ADD_FAILURE() << "no button shows the right answer";
        return nullptr;
    }
    // Returns the first label in button order that is not the right answer: a1, or a2 when a1
    // holds the right one. Like rightLabel(), it has to be called before the answer is given.
    ui::Text* wrongLabel() {
        for (ui::Text* label : labels()) {
            if (label->text() != quiz().currentQuestion.correctAnswer1) {
                return label;
            }
        }
        return nullptr;
    }
    // The order a1, a2, a3 is fixed, so an index into this list stands for a button;
    // AnswersComeInRandomOrder counts on it.
    std::vector<ui::Text*> labels() { return {quiz().a1.get(), quiz().a2.get(), quiz().a3.get()}; }

    /// The answer button whose label is `label`.
    static GameObject& buttonObject(ui::Text* label) {
        // The label sits on a child of the button's object, so the button is one step up. The
        // label must not be null.
        return label->gameObject().transform().parent()->gameObject();
    }
    static ui::Button& buttonOf(ui::Text* label) { return *buttonObject(label).getComponent<ui::Button>(); }
    /// Presses the button as its binding would be fired by a click, then lets the follow-up come.
    void answerWith(ui::Text* label) {
        buttonOf(label).press();
        // The wait has to outlast the pause before the follow-up panel, because pressContinue()
        // looks for its button by name straight afterwards.
        seconds(1.25f);
    }
    void pressContinue() {
        GameObject* button = engine->find("Continue");
        // A failed ASSERT leaves only this helper; the calling test carries on with its next
        // statement.
        ASSERT_NE(button, nullptr) << "the follow-up panel is not shown";
        button->getComponent<ui::Button>()->press();
        frames(1);
    }

    /// A finger down and up on the centre of `object`, through the input service.
    void tap(GameObject& object) {
        const auto placement = ui::placementOf(object, PixelSize{1080, 1920});
        ASSERT_TRUE(placement.has_value());
        const Rect r = placement->canvasRect();
        const Vec2 centre{r.x + r.w / 2, r.y + r.h / 2}; // the canvas is the screen at 1080 x 1920
        // Down and up carry the same finger id, 7, which makes them one touch, and a frame runs
        // after each so that press and release arrive in separate frames.
        input->injectTouchDown(7, centre);
        frames(1);
        input->injectTouchUp(7, centre);
        frames(1);
    }
};

TEST_F(QuizTest, TheSessionsQuestionTypeChoosesTableAndMarker) {
    struct Choice {
        int questionsType;
        const char* file;
        QuestionsToLoad level;
        const char* shown;
        const char* hidden;
        char idPrefix;
    };
    for (const Choice c : {Choice{0, "Alevel", QuestionsToLoad::Alevel, "ALevelMarker", "GCSEMarker", 'A'},
                           Choice{1, "GCSE", QuestionsToLoad::GCSE, "GCSEMarker", "ALevelMarker", 'G'}}) {
        SCOPED_TRACE(c.file);
        // The pool is static and outlives a scene and a boot. Without the reset, the second pass
        // could draw questions left over from the first pass's table.
        QuestionManagerPuzzle::resetSharedPool();
        boot();
        // The type has to be set between boot and entering the scene, since the quiz picks its
        // table from the session as it starts.
        session().SetQuestionsType(c.questionsType);
        enterQuiz();
        EXPECT_EQ(quiz().FileToLoad, c.file);
        EXPECT_EQ(quiz().questionsToLoad, c.level);
        EXPECT_NE(engine->find(c.shown), nullptr);
        EXPECT_EQ(engine->find(c.hidden), nullptr);
        // The first letter of the ID shows that the question really came from the chosen table,
        // not merely that the file name was set.
        EXPECT_EQ(quiz().currentQuestion.ID.front(), c.idPrefix);
        EXPECT_EQ(quiz().questionText->text(), quiz().currentQuestion.question);
    }
}

TEST_F(QuizTest, GameTablesLoadWithoutAWarning) {
    for (int type : {0, 1}) {
        QuestionManagerPuzzle::resetSharedPool();
        boot();
        session().SetQuestionsType(type);
        // Capturing begins after the boot, so only messages from entering the quiz are counted.
        LogCapture log;
        enterQuiz();
        EXPECT_EQ(log.count(LogLevel::Warning), 0) << quiz().FileToLoad;
        EXPECT_EQ(log.count(LogLevel::Error), 0) << quiz().FileToLoad;
        EXPECT_GE(QuestionManagerPuzzle::questionsList.size(), 40u);
        // The repository is expected to hold one entry more than the list of questions, for
        // example 41 entries for 40 questions.
        EXPECT_EQ(quiz().questionRepository.size(), QuestionManagerPuzzle::questionsList.size() + 1);
    }
}

TEST_F(QuizTest, AWholeQuizPlayedWithTouches) {
    boot();
    GameManagerPuzzle& s = session();
    // Starting from 10 shows that a right answer adds a point to the existing total; a quiz that
    // set the score afresh would not reach 11.
    s.IncreasePlayerScore(10);
    enterQuiz();
    // One manager serves all three questions, so the reference stays good until the last Continue
    // leaves the scene. Nothing after that tap may use it.
    QuestionManagerPuzzle& q = quiz();
    std::set<std::string> asked;

    // 1: the right answer, then a second press on another answer.
    asked.insert(q.currentQuestion.ID);
    // A copy, because currentQuestion is replaced when the next question comes up.
    const QuestionPuzzle first = q.currentQuestion;
    std::vector<std::string> shown;
    for (ui::Text* label : labels()) {
        shown.push_back(label->text());
    }
    std::vector<std::string> answers{first.correctAnswer1, first.a2, first.a3};
    // Both lists are sorted because the answers are shuffled over the buttons; only the set of
    // texts is compared here.
    std::sort(shown.begin(), shown.end());
    std::sort(answers.begin(), answers.end());
    EXPECT_EQ(shown, answers) << "the three answers, one on each button";

    // Both labels are picked before the first tap. Afterwards the right button no longer shows the
    // answer's text and could not be told from the others.
    ui::Text* right = rightLabel();
    ui::Text* other = wrongLabel();
    const std::string otherText = other->text();
    tap(buttonObject(right));
    EXPECT_EQ(right->text(), "CORRECT !");
    EXPECT_EQ(s.ScorePlayerTotal, 11);
    EXPECT_EQ(s.NumberOfCorrectAnswers, 1);
    EXPECT_EQ(sounds("WinningSound"), 1);
    EXPECT_TRUE(q.correctAnswer->isInState("Celebrate"));
    EXPECT_EQ(q.followUp->text(), first.followUp);
    tap(buttonObject(other));
    EXPECT_EQ(other->text(), otherText) << "one answer per question";
    EXPECT_EQ(s.ScorePlayerTotal, 11);

    // The follow-up panel comes 1.2 s after the answer.
    EXPECT_EQ(engine->find("Continue"), nullptr);
    seconds(0.5f);
    EXPECT_EQ(engine->find("Continue"), nullptr);
    seconds(0.25f);
    ASSERT_NE(engine->find("Continue"), nullptr);
    tap(*engine->find("Continue"));
    EXPECT_EQ(engine->find("Continue"), nullptr);

    // 2: a wrong answer.
    ASSERT_EQ(asked.count(q.currentQuestion.ID), 0u) << "answered questions leave the pool";
    asked.insert(q.currentQuestion.ID);
    // Fetched again for the second question, as the right answer may now be on another button.
    ui::Text* wrong = wrongLabel();
    tap(buttonObject(wrong));
    EXPECT_EQ(wrong->text(), "NOT CORRECT");
    EXPECT_EQ(s.ScorePlayerTotal, 11);
    EXPECT_EQ(s.NumberOfCorrectAnswers, 1);
    seconds(1.25f);
    tap(*engine->find("Continue"));

    // 3, then back to the level, two build indices before the quiz.
    ASSERT_EQ(asked.count(q.currentQuestion.ID), 0u);
    tap(buttonObject(rightLabel()));
    // 10 at the start, plus one for each of the two right answers; the wrong one in between added
    // nothing.
    EXPECT_EQ(s.ScorePlayerTotal, 12);
    seconds(1.25f);
    // Wrong answers count as played too. With the third question done, Continue leads to the level
    // instead of a fourth question.
    EXPECT_EQ(q.numOfQuestionPlayed, 3);
    tap(*engine->find("Continue"));
    EXPECT_EQ(engine->activeSceneName(), "Level1");
}

TEST_F(QuizTest, TwoQuizzesOverFourQuestions) {
    // Four questions against three per quiz leave exactly one over, which is what the second quiz
    // has to begin with.
    writeTable("Alevel", std::string(kHeader) + row("Q1") + row("Q2") + row("Q3") + row("Q4"));
    boot();
    std::vector<std::string> firstQuiz;
    enterQuiz();
    for (int i = 0; i < 3; ++i) {
        firstQuiz.push_back(quiz().currentQuestion.ID);
        answerWith(wrongLabel()); // a wrong answer takes the question out of the pool too
        pressContinue();
    }
    EXPECT_EQ(engine->activeSceneName(), "Level1");
    // Three distinct IDs mean that no question was repeated within the quiz.
    ASSERT_EQ((std::set<std::string>(firstQuiz.begin(), firstQuiz.end())).size(), 3u);
    // The pool is an optional, so it must be known to hold a value before it is dereferenced. It
    // is read here after the quiz scene has gone.
    ASSERT_TRUE(QuestionManagerPuzzle::unansweredQuestions.has_value());
    ASSERT_EQ(QuestionManagerPuzzle::unansweredQuestions->size(), 1u);
    // Copied out, because answering this question in the next quiz removes it from the pool.
    const std::string left = QuestionManagerPuzzle::unansweredQuestions->front().ID;

    // The next quiz asks the one left first; the pool then refills from the whole bank.
    enterQuiz("Level2Quiz");
    EXPECT_EQ(quiz().currentQuestion.ID, left);
    answerWith(rightLabel());
    // Answering empties the pool but does not refill it; that happens when Continue asks for
    // another question.
    EXPECT_TRUE(QuestionManagerPuzzle::unansweredQuestions->empty());
    pressContinue();
    // A drawn question stays in the pool until it is answered: 4 while it is on screen, 3 after
    // the answer below.
    EXPECT_EQ(QuestionManagerPuzzle::unansweredQuestions->size(), 4u)
        << "refilled, the one on screen included";
    answerWith(rightLabel());
    EXPECT_EQ(QuestionManagerPuzzle::unansweredQuestions->size(), 3u);
}

TEST_F(QuizTest, AnswersComeInRandomOrder) {
    writeTable("Alevel", std::string(kHeader) + row("Q1") + row("Q2") + row("Q3") + row("Q4"));
    boot();
    std::set<int> rightPositions;
    // Eight quizzes of three questions give 24 draws. If the three places were equally likely and
    // independent, one would stay unused with a chance of about 3 x (2/3)^24, or 0.0002.
    for (int quizzes = 0; quizzes < 8; ++quizzes) {
        enterQuiz();
        for (int i = 0; i < 3; ++i) {
            const std::vector<ui::Text*> l = labels();
            // The position is taken before the answer, while the label still shows the right text.
            // It is 0, 1 or 2 for a1, a2 or a3.
            rightPositions.insert(static_cast<int>(std::find(l.begin(), l.end(), rightLabel()) - l.begin()));
            answerWith(rightLabel());
            pressContinue();
        }
    }
    EXPECT_EQ(rightPositions.size(), 3u) << "the right answer was on every button at some point";
}

TEST_F(QuizTest, RowsTooShortForAQuestionAreSkippedWithAWarning) {
    writeTable("Alevel", std::string(kHeader) + row("Q1") + "Q2,test,t,1,any,Cut short?\n" + row("Q3") +
                             "\"Q4,quoted\",only,three\n" + row("Q5"));
    boot();
    LogCapture log;
    enterQuiz();
    EXPECT_TRUE(log.has(LogLevel::Warning,
                        "QUIZ: [Alevel line 3] row has 6 fields, a question needs 10; row skipped"));
    EXPECT_TRUE(log.has(LogLevel::Warning,
                        "QUIZ: [Alevel line 5] row has 3 fields, a question needs 10; row skipped"));
    std::vector<std::string> ids;
    for (const QuestionPuzzle& q : QuestionManagerPuzzle::questionsList) {
        ids.push_back(q.ID);
    }
    // The good rows around the skipped ones are kept, in the order of the table.
    EXPECT_EQ(ids, (std::vector<std::string>{"Q1", "Q3", "Q5"}));
}

// One way for a bank to have no questions. When `present` is false the table is removed and `text`
// is not used.
struct EmptyBank {
    const char* what;
    bool present;
    const char* text;
};

class EmptyBankTest : public QuizTest, public ::testing::WithParamInterface<EmptyBank> {};

TEST_P(EmptyBankTest, SaysSoAndReturnsToTheLevel) {
    if (GetParam().present) {
        writeTable("Alevel", GetParam().text);
    } else {
        removeTable("Alevel");
    }
    boot();
    LogCapture log;
    enterQuiz();
    QuestionManagerPuzzle& q = quiz();
    EXPECT_TRUE(q.isShowingNoQuestions());
    EXPECT_EQ(q.questionText->text(), QuestionManagerPuzzle::kNoQuestionsText);
    for (ui::Text* label : labels()) {
        EXPECT_EQ(label->text(), "");
    }
    EXPECT_TRUE(log.contains("QUIZ: [Alevel] no questions to ask"));
    buttonOf(q.a1.get()).press();
    EXPECT_EQ(engine->find("Continue"), nullptr);
    // Together with the 0.75 s in enterQuiz() the message is still up 3.5 s after entering, and
    // the level is back by 3.75 s.
    seconds(2.75f);
    EXPECT_EQ(engine->activeSceneName(), "Level1Quiz");
    seconds(0.25f);
    EXPECT_EQ(engine->activeSceneName(), "Level1") << "back to the level after the message";
}

INSTANTIATE_TEST_SUITE_P(Banks, EmptyBankTest,
                         ::testing::Values(EmptyBank{"missing", false, ""}, EmptyBank{"empty", true, ""},
                                           EmptyBank{"header only", true, kHeader},
                                           EmptyBank{
                                               "header only without a line break", true,
                                               "ID,board,topic,PageNumber,prot,question,a,b,c,followUp"},
                                           EmptyBank{"only rows too short", true, "ID,q\nA1,short\n\n"}),
                         [](const ::testing::TestParamInfo<EmptyBank>& info) {
                             // GoogleTest does not accept spaces in test names, so "header only"
                             // becomes "header_only".
                             std::string name = info.param.what;
                             std::replace(name.begin(), name.end(), ' ', '_');
                             return name;
                         });

} // namespace
} // namespace qv::puzzle::test
