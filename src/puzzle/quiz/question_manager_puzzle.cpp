/*
 * Runs a quiz scene from a text table: it loads the questions of one school level, asks them in
 * random order, scores the answers and then loads another scene. `playQuestion` drives the flow:
 * the start delay and the continue button raise it, and `update` lowers it again once it has shown
 * a question or begun to leave. An answer passes through `UserSelection` to
 * `TransitionToNewQuestion`, which takes the question out of the pool and later reveals the
 * follow-up panel. The bank and the pool are static and outlive the scene; the bank is rebuilt at
 * each start, while the pool carries over.
 */
#include "puzzle/quiz/question_manager_puzzle.h"

#include "audio/audio_manager.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/data/assets.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/text.h"
#include "puzzle/quiz/question_table.h"
#include "puzzle/session/game_manager_puzzle.h"

#include <algorithm>
#include <string>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(QuestionManagerPuzzle);

void QuestionManagerPuzzle::reflect(ComponentBuilder<QuestionManagerPuzzle>& b) {
    b.field("correctAnswer", &QuestionManagerPuzzle::correctAnswer)
        .field("timeDelayFollowUP", &QuestionManagerPuzzle::timeDelayFollowUP)
        .field("delayToStartTheScene", &QuestionManagerPuzzle::delayToStartTheScene)
        .field("followUP", &QuestionManagerPuzzle::followUP)
        .field("NumberOfQuestionsToPlay", &QuestionManagerPuzzle::NumberOfQuestionsToPlay)
        .field("PointCorrectAnswer", &QuestionManagerPuzzle::PointCorrectAnswer)
        .field("GCSE", &QuestionManagerPuzzle::GCSE)
        .field("ALevel", &QuestionManagerPuzzle::ALevel)
        .field("questionText", &QuestionManagerPuzzle::questionText)
        .field("a1", &QuestionManagerPuzzle::a1)
        .field("a2", &QuestionManagerPuzzle::a2)
        .field("a3", &QuestionManagerPuzzle::a3)
        .field("followUp", &QuestionManagerPuzzle::followUp)
        .op("UserSelection", &QuestionManagerPuzzle::UserSelection)
        .op("ContinueNextQuestion", &QuestionManagerPuzzle::ContinueNextQuestion);
}

namespace {

// Does nothing when the reference is empty, so a missing label costs only its own text and the
// quiz goes on.
void setText(const Ref<ui::Text>& text, std::string value) {
    if (ui::Text* t = text.get()) {
        t->setText(std::move(value));
    }
}

void setActive(const Ref<GameObject>& object, bool active) {
    if (GameObject* o = object.get()) {
        o->setActive(active);
    }
}

void playQuizSound(const char* name) {
    if (AudioManager* audio = AudioManager::instance()) {
        audio->PlayAudio(name);
    }
}

} // namespace

// Empties the bank as well as the pool, so call it before a quiz scene starts. After `onStart`,
// the next refill would copy an empty bank and the quiz would end in the "no questions" message.
void QuestionManagerPuzzle::resetSharedPool() {
    questionsList.clear();
    unansweredQuestions.reset();
}

void QuestionManagerPuzzle::onStart() {
    // The pairs hold the addresses of the members, so the loop tests the references themselves and
    // can name each missing one. A missing text is only logged.
    for (const auto& [field, text] :
         {std::pair{"questionText", &questionText}, std::pair{"a1", &a1}, std::pair{"a2", &a2},
          std::pair{"a3", &a3}, std::pair{"followUp", &followUp}}) {
        if (!*text) {
            logError(std::string("QUIZ: [QuestionManagerPuzzle] ") + field +
                     " is not set; that text is not shown");
        }
    }
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("QuestionManagerPuzzle");
    // Only the value 1 selects GCSE; any other value, or no session at all, falls back to the
    // Alevel table.
    if (session && session->QuestionsType == 1) {
        questionsToLoad = QuestionsToLoad::GCSE;
        FileToLoad = "GCSE";
        setActive(GCSE, true);
        setActive(ALevel, false);
    } else {
        questionsToLoad = QuestionsToLoad::Alevel;
        FileToLoad = "Alevel";
        setActive(ALevel, true);
        setActive(GCSE, false);
    }

    // The static bank may still hold the previous quiz's rows, which would otherwise be mixed with
    // this table's. `unansweredQuestions` is deliberately not touched here, so a partly used pool
    // continues.
    questionsList = {};
    questionRepository = CSVRead();
    // Starts at 1 to skip the header. An empty result from `CSVRead` runs the loop zero times, and
    // `m_rowLines` shares this index because `CSVRead` fills both lists together.
    for (size_t i = 1; i < questionRepository.size(); ++i) {
        const std::vector<std::string>& row = questionRepository[i];
        if (row.size() < QuestionPuzzle::kFieldCount) {
            logWarning("QUIZ: [" + FileToLoad + " line " + std::to_string(m_rowLines[i]) + "] row has " +
                       std::to_string(row.size()) + " fields, a question needs " +
                       std::to_string(QuestionPuzzle::kFieldCount) + "; row skipped");
            continue;
        }
        questionsList.push_back(QuestionPuzzle::fromRow(row));
    }
    if (questionsList.empty()) {
        logWarning("QUIZ: [" + FileToLoad + "] the question table holds no questions");
    }
    startRoutine(startQuestionGame());
}

// Reads and splits the table, recording each row's source line in `m_rowLines` at the same
// position. The lines are cleared first, so a failed read leaves both lists empty. `FileToLoad`
// must be set before the call.
std::vector<std::vector<std::string>> QuestionManagerPuzzle::CSVRead() {
    m_rowLines.clear();
    Result<std::string> text = readTextResource(FileToLoad);
    if (!text) {
        logWarning("QUIZ: [" + FileToLoad + "] question table could not be read: " + text.error());
        return {};
    }
    std::vector<std::vector<std::string>> rows;
    for (question_table::Row& row : question_table::parse(text.value())) {
        m_rowLines.push_back(row.line);
        rows.push_back(std::move(row.fields));
    }
    return rows;
}

Routine QuestionManagerPuzzle::startQuestionGame() {
    co_await wait(delayToStartTheScene);
    playQuestion = true;
}

// Acts only on frames where `playQuestion` is set, then does one thing: leaves the scene, shows a
// question or reports that there is none.
void QuestionManagerPuzzle::update() {
    if (!playQuestion) {
        return;
    }
    // Tested before the count goes up. With `NumberOfQuestionsToPlay` at 2, counts 0, 1 and 2 each
    // show a question, and the fourth pass, at count 3, leaves.
    if (numOfQuestionPlayed > NumberOfQuestionsToPlay) {
        playQuestion = false;
        loadLevelScene();
        return;
    }
    numOfQuestionPlayed += 1;
    setActive(followUP, false);
    PressedOnce = false;
    if (!unansweredQuestions || unansweredQuestions->empty()) {
        // Copies the bank, so that removing answered questions from the pool leaves the bank whole
        // for the next refill.
        unansweredQuestions = questionsList;
    }
    if (unansweredQuestions->empty()) {
        // Nothing to ask at all: say so and go back rather than wait for an answer that cannot come.
        playQuestion = false;
        showNoQuestions();
        return;
    }
    // The question has to be chosen first, as `setCurrentAnswers` reads its texts from
    // `currentQuestion`.
    SetCurrentQuestion();
    setCurrentAnswers();
    playQuestion = false;
}

// Needs a non-empty pool, which `update` ensures. The drawn question is copied and stays in the
// pool until it is answered, so a quiz left before then does not use it up.
void QuestionManagerPuzzle::SetCurrentQuestion() {
    const std::vector<QuestionPuzzle>& pool = *unansweredQuestions;
    // The result is used directly as an index, so the upper bound has to be exclusive.
    const int index = engine().random().range(0, static_cast<int>(pool.size()));
    currentQuestion = pool[static_cast<size_t>(index)];
    setText(questionText, currentQuestion.question);
    m_questionShown = true;
}

// Deals the answers without repeats by erasing each one once it is placed, so the draws are from
// 3, then 2, then 1. Drawing index 1 first puts `a2` on the first label and leaves the right
// answer and `a3` for the others. The right answer's position is not recorded, because
// `UserSelection` compares texts.
void QuestionManagerPuzzle::setCurrentAnswers() {
    std::vector<std::string> answers{currentQuestion.correctAnswer1, currentQuestion.a2, currentQuestion.a3};
    for (const Ref<ui::Text>* label : {&a1, &a2, &a3}) {
        const int index = engine().random().range(0, static_cast<int>(answers.size()));
        setText(*label, answers[static_cast<size_t>(index)]);
        answers.erase(answers.begin() + index);
    }
}

void QuestionManagerPuzzle::UserSelection(ui::Text* label) {
    // Blocks second answers and presses before the first question or during the "no questions"
    // message.
    if (PressedOnce || !m_questionShown) {
        return;
    }
    if (!label) {
        logError("QUIZ: [QuestionManagerPuzzle] UserSelection needs the pressed button's label text");
        return;
    }
    // The label's text identifies the answer, so this comparison must come before the label is
    // overwritten with the verdict.
    if (label->text() == currentQuestion.correctAnswer1) {
        label->setText("CORRECT !");
        if (Animator* animator = correctAnswer.get()) {
            animator->setTrigger("correct");
        }
        playQuizSound("WinningSound");
        if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("QuestionManagerPuzzle")) {
            session->IncreasePlayerScore(PointCorrectAnswer);
            session->UpdatedNumberOfCorrectAnswer();
        }
    } else {
        label->setText("NOT CORRECT");
    }
    setText(followUp, currentQuestion.followUp);
    // Set only after the label check, so a press without a label does not use up the question's
    // one answer.
    PressedOnce = true;
    startRoutine(TransitionToNewQuestion());
}

// Removes the question before the wait, whether the answer was right or wrong, so it is already
// gone from the pool when the panel offers the next one. Only the first equal entry goes; a row
// listed twice in the table can be asked again.
Routine QuestionManagerPuzzle::TransitionToNewQuestion() {
    if (unansweredQuestions) {
        auto& pool = *unansweredQuestions;
        if (auto it = std::find(pool.begin(), pool.end(), currentQuestion); it != pool.end()) {
            pool.erase(it);
        }
    }
    co_await wait(timeDelayFollowUP);
    setActive(followUP, true);
}

// Only raises the flag; `update` then hides the panel, reopens answering and either shows a
// question or leaves.
void QuestionManagerPuzzle::ContinueNextQuestion() { playQuestion = true; }

void QuestionManagerPuzzle::showNoQuestions() {
    m_noQuestions = true;
    // Makes `UserSelection` ignore the answer buttons while the message is up.
    m_questionShown = false;
    setText(questionText, std::string(kNoQuestionsText));
    for (const Ref<ui::Text>* label : {&a1, &a2, &a3}) {
        setText(*label, "");
    }
    logWarning("QUIZ: [" + FileToLoad + "] no questions to ask; back to the level in " +
               std::to_string(static_cast<int>(kNoQuestionsSeconds)) + " s");
    startRoutine(ReturnWithoutQuestions());
}

Routine QuestionManagerPuzzle::ReturnWithoutQuestions() {
    co_await wait(kNoQuestionsSeconds);
    loadLevelScene();
}

// Shared by the normal end of the quiz and the empty-bank return, so both honour
// `QuizThenNextLevel`. From a quiz at index 4, the flag leads to scene 5, and without it, or
// without a session, to scene 2.
void QuestionManagerPuzzle::loadLevelScene() {
    // The level scene sits two build indices before its quiz (level, level-completed, quiz), the
    // next level (or the end scene) right after it.
    GameManagerPuzzle* session = GameManagerPuzzle::Instance();
    if (session && session->QuizThenNextLevel) {
        // Cleared before leaving so that it applies to this quiz only; left set, it would also
        // send a later quiz on to the next level.
        session->QuizThenNextLevel = false;
        engine().loadScene(engine().activeSceneIndex() + 1);
        return;
    }
    engine().loadScene(engine().activeSceneIndex() - 2);
}

} // namespace qv::puzzle
