#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"
#include "puzzle/quiz/question_puzzle.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
class Animator;
namespace ui {
class Text;
}
} // namespace qv

namespace qv::puzzle {

/// School level of a quiz scene.
enum class QuestionsToLoad { Alevel = 0, GCSE = 1 };

/// The quiz scene between two plays of a level: loads the question table of the session's school
/// level ("Alevel" or "GCSE"), asks `NumberOfQuestionsToPlay` + 1 questions one after another with
/// their three answers in random order, scores a right answer, shows the follow-up explanation
/// after every answer and then returns to the level scene (two build indices back).
///
/// Flow: start -> (after `delayToStartTheScene`) question shown -> one answer taken (later presses
/// ignored) -> the question leaves the pool at once; after `timeDelayFollowUP` the follow-up panel
/// shows -> its continue button (`ContinueNextQuestion`) brings the next question or the return.
///
/// Questions not yet answered are kept for the whole run in `unansweredQuestions`, shared by every
/// quiz scene and refilled from the bank only when it is empty, so later quizzes go on through the
/// bank before any question repeats (also across a change of school level).
///
/// Table rows with fewer than ten fields are skipped with a warning naming the table and line. When
/// there is nothing to ask (a missing table, a table of only its header, and an empty pool), the
/// question text says so, the answer labels are cleared and the level scene loads again after
/// `kNoQuestionsSeconds`.
class QuestionManagerPuzzle : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Animator with the trigger "correct" (the celebration of a right answer).
    Ref<Animator> correctAnswer;
    /// Wait between an answer and the follow-up panel, seconds.
    float timeDelayFollowUP = 1.0f;
    /// Wait before the first question, seconds.
    float delayToStartTheScene = 0.5f;
    /// The follow-up panel; holds the continue button. Hidden while a question waits for its answer.
    Ref<GameObject> followUP;
    /// The quiz ends once more than this many questions have been shown.
    int NumberOfQuestionsToPlay = 2;
    /// Points added to the session's score for a right answer.
    int PointCorrectAnswer = 1;
    /// Markers of the school level asked; the one of the other level is hidden.
    Ref<GameObject> GCSE;
    Ref<GameObject> ALevel;
    /// The question, the three answer buttons' labels, the follow-up text.
    Ref<ui::Text> questionText;
    Ref<ui::Text> a1;
    Ref<ui::Text> a2;
    Ref<ui::Text> a3;
    Ref<ui::Text> followUp;

    // --- State ---------------------------------------------------------------------------------
    /// School level of this quiz, chosen at start from the session's `QuestionsType`.
    QuestionsToLoad questionsToLoad = QuestionsToLoad::Alevel;
    /// Text resource of the table: "Alevel" or "GCSE".
    std::string FileToLoad;
    /// Questions shown so far in this scene.
    int numOfQuestionPlayed = 0;
    /// The rows of the table, header first.
    std::vector<std::vector<std::string>> questionRepository;
    /// The question on screen.
    QuestionPuzzle currentQuestion;
    /// The current question has been answered.
    bool PressedOnce = false;
    /// The next question (or the return) is due.
    bool playQuestion = false;

    // --- Shared by every quiz scene of the run -------------------------------------------------
    /// The whole bank, rebuilt when a quiz scene starts.
    inline static std::vector<QuestionPuzzle> questionsList;
    /// Questions not answered yet; absent until the first question is due.
    inline static std::optional<std::vector<QuestionPuzzle>> unansweredQuestions;

    /// Shown in the question text when there is no question to ask.
    static constexpr std::string_view kNoQuestionsText =
        "No questions are available right now.\nBack to the level!";
    /// How long that message shows before the level scene loads, seconds.
    static constexpr float kNoQuestionsSeconds = 3.0f;

    static void reflect(ComponentBuilder<QuestionManagerPuzzle>& b);
    void onStart() override;
    void update() override;

    /// Bindable (each answer button, passing its own label): takes the first answer to the current
    /// question; a press with no question on screen, or after the first answer, does nothing.
    void UserSelection(ui::Text* label);
    /// Bindable (the follow-up panel's continue button): the next question or the return is due.
    void ContinueNextQuestion();
    /// The rows of the table named by `FileToLoad` (header first); none when it cannot be read or
    /// holds fewer than two lines.
    [[nodiscard]] std::vector<std::vector<std::string>> CSVRead();

    /// The 1-based table line of each row of `questionRepository`.
    [[nodiscard]] const std::vector<int>& repositoryLines() const { return m_rowLines; }
    /// True while the "no questions" message shows.
    [[nodiscard]] bool isShowingNoQuestions() const { return m_noQuestions; }

    /// Forgets the pool and the bank shared by the quiz scenes: a fresh run of the game (tests).
    static void resetSharedPool();

private:
    void SetCurrentQuestion();
    void setCurrentAnswers();
    Routine startQuestionGame();
    Routine TransitionToNewQuestion();
    /// The empty-bank mend: the message, then back to the level.
    Routine ReturnWithoutQuestions();
    void showNoQuestions();
    void loadLevelScene();

    std::vector<int> m_rowLines;
    bool m_questionShown = false;
    bool m_noQuestions = false;
};

} // namespace qv::puzzle
