#pragma once

#include "blocks/shell/question.h"
#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {
class Animator;
class GameObject;
class SoundPlayer;
namespace ui {
class Checkbox;
class Image;
class Text;
} // namespace ui
} // namespace qv

namespace qv::blocks {

class UIController;

/// The falling-block game's quiz on the level screen's `QuestionMenu`: one science question of the
/// "Alevel" table at a time, read with the puzzle's table reader, in table order from the stored
/// "questionNumber" (kept across runs), its right answer at a random place 1 to 3 and the two wrong
/// ones after it in table order, wrapping round. The player ticks one answer and submits; a right
/// answer earns 5 quarks. 2.3 s after a judged answer the level screen (`uiManager`) turns to the
/// answer screen: the solution, the right answer, and the answer picture when the row names one.
///
/// Rows: row 0 is the table's header, rows 1 onward are questions, so "questionNumber" indexes the
/// row list. A stored number outside the question rows (past the last row, or 0 and below) starts
/// again at the first question, row 1, and is stored so. A row of fewer than 11 fields or with a
/// page number that is not a decimal integer is skipped with a warning naming the table's line.
/// With no usable row at all the question text says so and a submit goes on to the answer screen,
/// so the player can always get back to the game.
///
/// Only three answers are ever shown, so the fourth checkbox (`Answer4`) is hidden when the
/// component starts: it could never be the right one.
///
/// Collaborators: the level screen (`uiManager`, required for the answer screen; without it the
/// quiz logs an error at start and a judged answer stays on the question screen); the sound player
/// on its own object (`audioData`, optional); marks, animators, texts and panels are optional and
/// skipped when not set.
class QuizManager : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// The four answer ticks; `Answer4` is hidden (see the class comment).
    Ref<ui::Checkbox> Answer1;
    Ref<ui::Checkbox> Answer2;
    Ref<ui::Checkbox> Answer3;
    Ref<ui::Checkbox> Answer4;
    /// The question and the three displayed answers.
    Ref<ui::Text> quesionText;
    Ref<ui::Text> option1Text;
    Ref<ui::Text> option2Text;
    Ref<ui::Text> option3Text;
    /// The solution on the answer screen, in the layout without and with a picture.
    Ref<ui::Text> answerText;
    Ref<ui::Text> answerTextImage;
    /// The right answer on the answer screen.
    Ref<ui::Text> answerCorrectOptionText;
    /// "Stuck?\nCheck page N".
    Ref<ui::Text> pageNumText;
    /// The two layouts of the answer screen.
    Ref<GameObject> answerMenuWithImage;
    Ref<GameObject> answerMenuWithoutImage;
    /// Shows the answer picture (sprite "AnswerImages/<name>").
    Ref<ui::Image> answerImage;
    /// Right / wrong marks, shown for 2.3 s after a judged answer.
    Ref<GameObject> rightImage;
    Ref<GameObject> wrongImage;
    /// Play "GreatAnimation" / "WrongAnimation".
    Ref<Animator> rightAnimator;
    Ref<Animator> wrongAnimator;
    /// Sound clips (asset names) played on `audioData` for a right / wrong answer.
    std::string rightSound;
    std::string wrongSound;
    /// The level screen.
    Ref<UIController> uiManager;
    /// Largest font size of the answer texts before fitting, canvas units.
    float maxFontSize = 138.4f;

    // --- State ---------------------------------------------------------------------------------
    /// The parsed "Alevel" table, header first.
    std::vector<std::vector<std::string>> questionRepository;
    /// The question on screen; none before the first and when the table has no usable row.
    std::optional<Question> currentQuestion;
    /// The ticked answer 1 to 4, -1 for none.
    int answerSelected = -1;
    bool a1Activated = false;
    bool a2Activated = false;
    bool a3Activated = false;
    bool a4Activated = false;
    /// The quiz's own sound player, taken from its object when it starts; none: silent.
    Ref<SoundPlayer> audioData;

    /// The table this quiz reads.
    static constexpr std::string_view kTable = "Alevel";
    /// Quarks for a right answer.
    static constexpr int kQuarksPerRightAnswer = 5;
    /// Wait between a judged answer and the answer screen, seconds.
    static constexpr float kAnswerDelay = 2.3f;
    /// Shown instead of a question when the table has none.
    static constexpr std::string_view kNoQuestionsText = "No questions are available right now.";

    static void reflect(ComponentBuilder<QuizManager>& b);
    void onStart() override;
    void onDisable() override;

    /// The table's rows, header first; none when it cannot be read or has fewer than two lines.
    [[nodiscard]] std::vector<std::vector<std::string>> CSVRead();
    /// Clears the ticks (checkboxes 1 to 3 off without notifying) and shows the next question.
    void takeAnotherQuestion();
    /// The question of the stored row, its right answer placed at random 1 to 3, put on screen;
    /// none when the table has no usable row.
    std::optional<Question> getNewQuestion();
    /// Puts the current question's answers on screen with the right one at place `rightAnsw`
    /// (1 to 3) and fits their font size to the shortest.
    void AssignQuestions(int rightAnsw);
    /// Font-size ceiling for an answer of `textLength` characters: 138 down to 71, linear between
    /// 16 and 79 characters.
    [[nodiscard]] static float autosize(float textLength);
    /// Bindable (the answer checkboxes, each with its number 1 to 4): ticks answer i alone, or
    /// clears it when it was ticked.
    void ToggleCheck(int i);
    /// Bindable (the submit button): moves the stored question number on, then judges the ticked
    /// answer (nothing ticked: nothing else happens). While a judged answer waits for the answer
    /// screen, further presses do nothing, so one answer is paid once.
    void SubmitAnswer();
    /// True when the ticked answer is the right one.
    [[nodiscard]] bool checkAnswer() const;

    /// The 1-based table line of each row of `questionRepository`.
    [[nodiscard]] const std::vector<int>& repositoryLines() const { return m_rowLines; }

private:
    [[nodiscard]] Ref<ui::Checkbox>& checkbox(int i);
    [[nodiscard]] bool& tick(int i);
    /// The reason row `index` cannot be asked, or empty when it can.
    [[nodiscard]] std::string rowProblem(size_t index) const;
    void showNoQuestion();
    void playSound(const std::string& clip);
    Routine showAnswerScreen();

    std::vector<int> m_rowLines;
    bool m_judging = false;
};

} // namespace qv::blocks
