/*
 * Runs the quiz: it loads the question table, shows one question with three shuffled answers,
 * judges the ticked one and then opens the answer screen. `onStart` reads the table and calls
 * `takeAnotherQuestion`, which clears the ticks and has `getNewQuestion` pick the row and fill in
 * the texts. The row number lives in the preference store, not in this object, and row 0 is not
 * asked. `ToggleCheck` keeps `answerSelected` in step with the boxes, and `SubmitAnswer` compares
 * it with the place drawn for the right answer. After a judged answer, `m_judging` blocks further
 * submits until `showAnswerScreen` has waited and handed over to the `uiManager`.
 */
#include "blocks/shell/quiz_manager.h"

#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/ui_controller.h"
#include "platform/anim/animator.h"
#include "platform/audio/sound_player.h"
#include "platform/core/log.h"
#include "platform/data/assets.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "puzzle/quiz/question_table.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace qv::blocks {

QV_REGISTER_COMPONENT(QuizManager);

// `audioData` is not registered, because `onStart` looks it up on the same game object.
void QuizManager::reflect(ComponentBuilder<QuizManager>& b) {
    b.field("Answer1", &QuizManager::Answer1)
        .field("Answer2", &QuizManager::Answer2)
        .field("Answer3", &QuizManager::Answer3)
        .field("Answer4", &QuizManager::Answer4)
        .field("quesionText", &QuizManager::quesionText)
        .field("option1Text", &QuizManager::option1Text)
        .field("option2Text", &QuizManager::option2Text)
        .field("option3Text", &QuizManager::option3Text)
        .field("answerText", &QuizManager::answerText)
        .field("answerTextImage", &QuizManager::answerTextImage)
        .field("answerCorrectOptionText", &QuizManager::answerCorrectOptionText)
        .field("pageNumText", &QuizManager::pageNumText)
        .field("answerMenuWithImage", &QuizManager::answerMenuWithImage)
        .field("answerMenuWithoutImage", &QuizManager::answerMenuWithoutImage)
        .field("answerImage", &QuizManager::answerImage)
        .field("rightImage", &QuizManager::rightImage)
        .field("wrongImage", &QuizManager::wrongImage)
        .field("rightAnimator", &QuizManager::rightAnimator)
        .field("wrongAnimator", &QuizManager::wrongAnimator)
        .field("rightSound", &QuizManager::rightSound)
        .field("wrongSound", &QuizManager::wrongSound)
        .field("uiManager", &QuizManager::uiManager)
        .field("maxFontSize", &QuizManager::maxFontSize)
        .op("ToggleCheck", &QuizManager::ToggleCheck)
        .op("SubmitAnswer", &QuizManager::SubmitAnswer)
        .op("takeAnotherQuestion", &QuizManager::takeAnotherQuestion);
}

namespace {

void quizSetText(const Ref<ui::Text>& text, std::string value) {
    if (ui::Text* t = text.get()) {
        t->setText(std::move(value));
    }
}

void quizSetActive(const Ref<GameObject>& object, bool active) {
    if (GameObject* o = object.get()) {
        o->setActive(active);
    }
}

/// Columns of a question row.
constexpr size_t kPageColumn = 3;
constexpr size_t kQuestionColumn = 5;
constexpr size_t kRightColumn = 6;
constexpr size_t kWrong1Column = 7;
constexpr size_t kWrong2Column = 8;
constexpr size_t kSolutionColumn = 9;
constexpr size_t kPictureColumn = 10;
// One more than the highest column used, so a row of this size can be indexed at each column
// above. Reading a column beyond 10 means raising this too.
constexpr size_t kQuizRowFields = 11;

// The whole text must be a number: "12" gives 12, while "12a", " 12", an empty text or a number
// too large for int give no value. `from_chars` stops at the first character it cannot use, hence
// the comparison of `ptr` with `end`.
std::optional<int> parsePage(const std::string& text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) {
        return std::nullopt;
    }
    return value;
}

} // namespace

void QuizManager::onDisable() {
    // Leaving the question screen ends the wait for the answer screen with it.
    m_judging = false;
}

void QuizManager::onStart() {
    audioData = Ref<SoundPlayer>(gameObject().getComponent<SoundPlayer>());
    if (!uiManager) {
        logError("QUIZ: [QuizManager] uiManager is not set; a judged answer cannot open the answer screen");
    }
    // Three answers are shown, so the fourth tick could only ever be wrong: it is not offered.
    if (ui::Checkbox* fourth = Answer4.get()) {
        fourth->gameObject().setActive(false);
    }
    // The table has to be in place before the first question is taken. If it could not be read it
    // is empty, and `takeAnotherQuestion` ends in `showNoQuestion`.
    questionRepository = CSVRead();
    takeAnotherQuestion();
}

std::vector<std::vector<std::string>> QuizManager::CSVRead() {
    m_rowLines.clear();
    Result<std::string> text = readTextResource(std::string(kTable));
    if (!text) {
        logWarning("QUIZ: [" + std::string(kTable) + "] question table could not be read: " + text.error());
        return {};
    }
    std::vector<std::vector<std::string>> rows;
    for (puzzle::question_table::Row& row : puzzle::question_table::parse(text.value())) {
        // `m_rowLines` and the returned rows grow together, so one index serves both.
        // `getNewQuestion` relies on this to name the table line of a skipped row.
        m_rowLines.push_back(row.line);
        rows.push_back(std::move(row.fields));
    }
    return rows;
}

// Any number other than 1 to 3 yields the fourth box, so callers must keep to 1 to 4. `tick` maps
// its numbers the same way.
Ref<ui::Checkbox>& QuizManager::checkbox(int i) {
    switch (i) {
    case 1:
        return Answer1;
    case 2:
        return Answer2;
    case 3:
        return Answer3;
    default:
        return Answer4;
    }
}

bool& QuizManager::tick(int i) {
    switch (i) {
    case 1:
        return a1Activated;
    case 2:
        return a2Activated;
    case 3:
        return a3Activated;
    default:
        return a4Activated;
    }
}

// Ticks, boxes and `answerSelected` are reset together, since a leftover choice could be judged
// against the new question. The fourth box is left out because `onStart` hides it.
void QuizManager::takeAnotherQuestion() {
    for (int i = 1; i <= 4; ++i) {
        tick(i) = false;
    }
    answerSelected = -1;
    for (int i = 1; i <= 3; ++i) {
        if (ui::Checkbox* box = checkbox(i).get()) {
            box->switchOffWithoutNotify();
        }
    }
    currentQuestion = getNewQuestion();
}

// Returns an empty text for a row that can be asked. The field count is tested first, because the
// page check already indexes into the row.
std::string QuizManager::rowProblem(size_t index) const {
    const std::vector<std::string>& row = questionRepository[index];
    if (row.size() < kQuizRowFields) {
        return "row has " + std::to_string(row.size()) + " fields, a question needs " +
               std::to_string(kQuizRowFields);
    }
    if (!parsePage(row[kPageColumn])) {
        return "page number '" + row[kPageColumn] + "' is not a whole number";
    }
    return {};
}

std::optional<Question> QuizManager::getNewQuestion() {
    const size_t rowCount = questionRepository.size();
    // Asking starts at row 1, so a table with a single row has nothing to ask.
    if (rowCount < 2) {
        showNoQuestion();
        return std::nullopt;
    }
    int n = PlayerPrefsManager::GetQuestionNumber();
    // Past the last row (or before the first question, a store that never had a game started)
    // the quiz starts again at the first question, where a new game starts it too.
    if (n < 1 || static_cast<size_t>(n) >= rowCount) {
        n = 1;
        PlayerPrefsManager::SetQuestionNumber(n);
    }
    // A row that cannot be asked is passed over, in table order, at most once round the table.
    for (size_t checked = 0;; ++checked) {
        // With 5 rows there are 4 candidates, 1 to 4. They are tested while `checked` is 0 to 3,
        // and at 4 the search gives up, which keeps a table of unusable rows from looping forever.
        if (checked + 1 >= rowCount) {
            showNoQuestion();
            return std::nullopt;
        }
        const std::string problem = rowProblem(static_cast<size_t>(n));
        if (problem.empty()) {
            break;
        }
        logWarning("QUIZ: [" + std::string(kTable) + " line " +
                   std::to_string(m_rowLines[static_cast<size_t>(n)]) + "] " + problem + "; row skipped");
        // With 5 rows, 4 is followed by 1. The new position is stored at once, so the skipped row
        // is not tried again on the next call.
        n = static_cast<size_t>(n) + 1 >= rowCount ? 1 : n + 1;
        PlayerPrefsManager::SetQuestionNumber(n);
    }
    const std::vector<std::string>& row = questionRepository[static_cast<size_t>(n)];
    const int r = engine().random().range(1, 4);

    Question q;
    q.questionText = row[kQuestionColumn];
    q.solutionText = row[kSolutionColumn];
    q.option1 = row[kRightColumn];
    q.option2 = row[kWrong1Column];
    q.option3 = row[kWrong2Column];
    q.answerImagePath = row[kPictureColumn];
    q.rightAnswer = r;
    q.pageNum = parsePage(row[kPageColumn]).value_or(0);
    // Must be set before `AssignQuestions`, which reads the answers from this member and does
    // nothing while it is empty.
    currentQuestion = q;

    quizSetText(pageNumText, "Stuck?\nCheck page " + std::to_string(q.pageNum));
    quizSetText(quesionText, q.questionText);
    AssignQuestions(r);
    // The solution goes to the text fields of both answer menus; the picture column then decides
    // which menu is active.
    quizSetText(answerText, q.solutionText);
    quizSetText(answerTextImage, q.solutionText);
    quizSetText(answerCorrectOptionText, q.option1);
    // Only these two exact spellings mean "no picture". Other text is taken as a picture name and
    // appended to "AnswerImages/".
    if (q.answerImagePath == "null" || q.answerImagePath == "n/a") {
        logInfo("Menu Without Image");
        quizSetActive(answerMenuWithoutImage, true);
        quizSetActive(answerMenuWithImage, false);
    } else {
        logInfo("Menu With Image");
        if (ui::Image* image = answerImage.get()) {
            image->setSprite("AnswerImages/" + q.answerImagePath);
        }
        quizSetActive(answerMenuWithoutImage, false);
        quizSetActive(answerMenuWithImage, true);
    }
    return q;
}

void QuizManager::showNoQuestion() {
    logWarning("QUIZ: [" + std::string(kTable) + "] the question table holds no question to ask");
    // With no current question, `checkAnswer` is false and `SubmitAnswer` goes straight to the
    // answer screen without judging.
    currentQuestion.reset();
    quizSetText(quesionText, std::string(kNoQuestionsText));
    quizSetText(pageNumText, "");
    for (const Ref<ui::Text>* option : {&option1Text, &option2Text, &option3Text}) {
        quizSetText(*option, "");
    }
    quizSetText(answerText, "");
    quizSetText(answerTextImage, "");
    quizSetText(answerCorrectOptionText, "");
    quizSetActive(answerMenuWithoutImage, true);
    quizSetActive(answerMenuWithImage, false);
}

void QuizManager::AssignQuestions(int rightAnsw) {
    if (!currentQuestion) {
        return;
    }
    ui::Text* texts[] = {option1Text.get(), option2Text.get(), option3Text.get()};
    for (ui::Text* t : texts) {
        if (t) {
            t->setMaxSize(maxFontSize);
        }
    }
    const Question& q = *currentQuestion;
    // The right answer at its place, the two wrong ones after it in table order, wrapping round.
    std::string shown[3];
    // For place 2 the order is `option3`, `option1`, `option2`. The right answer must land at
    // index `rightAnsw` - 1, because `checkAnswer` compares the box number with that place.
    switch (rightAnsw) {
    case 2:
        shown[0] = q.option3;
        shown[1] = q.option1;
        shown[2] = q.option2;
        break;
    case 3:
        shown[0] = q.option2;
        shown[1] = q.option3;
        shown[2] = q.option1;
        break;
    default:
        shown[0] = q.option1;
        shown[1] = q.option2;
        shown[2] = q.option3;
        break;
    }
    for (int i = 0; i < 3; ++i) {
        if (texts[i]) {
            texts[i]->setText(shown[i]);
        }
    }
    // Logs 16 whatever the question, which is the length up to which `autosize` returns its
    // largest size.
    logInfo(std::to_string(std::string_view("shape and charge").size()));
    size_t shortest = shown[0].size();
    for (const std::string& s : shown) {
        shortest = std::min(shortest, s.size());
    }
    // All three answers get the same size limit, worked out from the shortest of them. Lengths are
    // in bytes, so an accented letter in UTF-8 counts more than once.
    const float ceiling = autosize(static_cast<float>(shortest));
    for (ui::Text* t : texts) {
        if (t) {
            t->setMaxSize(ceiling);
        }
    }
}

// Falls in a straight line from 138 at 16 characters or fewer to 71 at 79 or more. For 48, t is
// 32/63, about 0.51, giving about 104.
float QuizManager::autosize(float textLength) {
    const float t = std::clamp((textLength - 16.0f) / 63.0f, 0.0f, 1.0f);
    return 138.0f + (71.0f - 138.0f) * t;
}

void QuizManager::ToggleCheck(int i) {
    if (i < 1 || i > 4) {
        logWarning("QUIZ: [QuizManager] ToggleCheck takes 1 to 4, not " + std::to_string(i));
        return;
    }
    // The other boxes change silently: their own change handlers call back here.
    if (tick(i)) {
        if (ui::Checkbox* box = checkbox(i).get()) {
            box->setIsOnWithoutNotify(false);
        }
        tick(i) = false;
        answerSelected = -1;
        return;
    }
    for (int j = 1; j <= 4; ++j) {
        if (ui::Checkbox* box = checkbox(j).get()) {
            box->setIsOnWithoutNotify(j == i);
        }
        tick(j) = j == i;
    }
    answerSelected = i;
}

bool QuizManager::checkAnswer() const {
    return currentQuestion && answerSelected == currentQuestion->rightAnswer;
}

void QuizManager::playSound(const std::string& clip) {
    SoundPlayer* player = audioData.get();
    if (!player || clip.empty()) {
        return;
    }
    // Right and wrong answers share one player, so the clip has to be set before each play.
    player->setClip(clip);
    player->play();
}

void QuizManager::SubmitAnswer() {
    if (m_judging) {
        return;
    }
    const int n = PlayerPrefsManager::GetQuestionNumber();
    // No wrap is needed here: when n + 1 passes the last row, `getNewQuestion` goes back to 1.
    PlayerPrefsManager::SetQuestionNumber(n + 1);
    logInfo("Question number: " + std::to_string(n));
    if (!currentQuestion) {
        // Nothing to ask: go on to the answer screen, whose buttons lead back to the game.
        if (UIController* screen = uiManager.get()) {
            screen->SubmitAnswer();
        }
        return;
    }
    if (answerSelected == -1) {
        return;
    }
    if (checkAnswer()) {
        quizSetActive(rightImage, true);
        if (Animator* a = rightAnimator.get()) {
            a->play("GreatAnimation");
        }
        playSound(rightSound);
        // Quarks are added to the stored total right away, before the answer screen opens. A wrong
        // answer takes none away.
        PlayerPrefsManager::SetQuarks(PlayerPrefsManager::GetQuarks() + kQuarksPerRightAnswer);
    } else {
        quizSetActive(wrongImage, true);
        if (Animator* a = wrongAnimator.get()) {
            a->play("WrongAnimation");
        }
        playSound(wrongSound);
    }
    // Set before the routine starts, so that the reset inside `showAnswerScreen` comes after it.
    m_judging = true;
    startRoutine(showAnswerScreen());
}

Routine QuizManager::showAnswerScreen() {
    co_await wait(kAnswerDelay);
    m_judging = false;
    // Both marks are hidden, whichever was shown, so neither is still active when the next
    // question appears.
    quizSetActive(rightImage, false);
    quizSetActive(wrongImage, false);
    if (UIController* screen = uiManager.get()) {
        screen->SubmitAnswer();
    }
}

} // namespace qv::blocks
