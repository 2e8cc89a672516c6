#pragma once

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/singleton.h"

#include <string_view>
#include <vector>

namespace qv::puzzle {

/// The docking puzzle's session: the state of one play-through (lives, score, high score, the
/// round, level and session counters, tutorial counters, quiz settings, attempts, the running
/// speed average, telemetry identifiers) that outlives scene loads.
///
/// Exactly one lives at a time. It sits on an object of the boot scene; the first copy created
/// keeps its object across scene loads and becomes `Instance()`, a later copy (the boot scene
/// loaded again) destroys its own object at creation and changes nothing. Scene loads never reset
/// it: only its operations do, at the moments the level flow defines.
///
/// Fields are public so that every puzzle component can read them; they are written only through
/// the operations below, except where an operation's comment says a field is written directly.
/// Operations that raise an event do so after writing the field.
class GameManagerPuzzle : public SingletonComponent<GameManagerPuzzle> {
public:
    /// The live session, or nullptr before the first one is created.
    [[nodiscard]] static GameManagerPuzzle* Instance() { return instance(); }
    /// As `Instance()`, logging an error naming `caller` when there is none (a scene started
    /// without the boot scene before it).
    [[nodiscard]] static GameManagerPuzzle* requireInstance(std::string_view caller);

    // --- State (declaration order of the design) ---------------------------------------------
    /// Lives given at creation and by `ResetLives` (authored).
    int InitialTotalLives = 3;
    int Lives = 0;
    int ScorePlayerTotal = 0;
    /// Docking percentage of the round in play, 0..100.
    float ScoreDockingPlayerPercentage = 0.0f;
    /// Rounds docked since creation or the last game over (the telemetry's round number).
    int TotalRoundsCompleted = 0;
    /// Level-completed screens passed in this play-through.
    int LevelNumber = 0;
    /// Rounds docked in the current level scene.
    int RoundCompleted = 0;
    /// Running average of (time left / time limit) at correct docks, a fraction 0..1.
    float TotalSpeedPercentage = 0.0f;
    /// Completions of the current level scene since the game last moved on to a new level.
    int SessionsCompletedForLevel = 0;
    int HighScore = 0;
    int TimeTutorialPlayedDrag = 0;
    int TimeTutorialPlayedRotate = 0;
    int TimeTutorialPlayedcharges = 0;
    /// Question set of the quiz, 0 or 1.
    int QuestionsType = 0;
    /// Quiz between levels on or off.
    bool Educational = false;
    int NumberOfCorrectAnswers = 0;
    /// Anonymous player number of the telemetry; written directly by the telemetry.
    int RandomIDplayer = 0;
    /// Total score at the last level-completed screen; written directly (that screen, replay).
    int CurrentPlayerHighScore = 0;
    /// Docking attempts in the round in play.
    int Attempts = 0;
    /// Final `Attempts` of each docked round of the current level.
    std::vector<int> AttemptsList;
    /// Hint presses since the last round record was written.
    int TimesHintsPressedByThePlayer = 0;
    /// Build index of the level scene left through the home button; written directly by it. 0:
    /// nothing to resume (also after a game over and once a new play-through began).
    int CurrentSceneID = 0;
    /// The best score when this play-through began: "NEW BEST!" is due once the total is above it.
    int HighScoreToBeat = 0;
    /// "NEW BEST!" has been shown in this play-through (it shows once, when the best is beaten).
    bool NewBestShown = false;
    /// Set by the level-completed screen when the level is done and the quiz comes first: the
    /// quiz then leads on to the next level instead of back to the same one, and clears it.
    bool QuizThenNextLevel = false;

    // --- Events (one argument each; raising without handlers does nothing) -------------------
    Event<int> OnLiveChanged;
    Event<int> OnScoreChanged;
    Event<float> OnScoreDockingPercentageChanged;
    Event<Vec2> OnDockedPosition;
    Event<int> OnRoundsGameCompleted;
    Event<float> OnTimeStopped;
    Event<int> OnHighScoreChanged;

    static void reflect(ComponentBuilder<GameManagerPuzzle>& b);
    /// Also takes the player's anonymous number into `RandomIDplayer` (now, when one was chosen
    /// already, and whenever the boot scene's `RandomId` chooses it).
    void onCreate() override;
    void onDestroy() override;

    // --- Lives --------------------------------------------------------------------------------
    /// `Lives` -= 1 (no lower bound), raises `OnLiveChanged`.
    void TimeOverCountDownKillPlayer();
    /// `Lives` = `InitialTotalLives`, raises `OnLiveChanged` even when unchanged.
    void ResetLives();
    /// A new play-through (the menu's play and continue, the replay button): full lives, nothing
    /// left to resume, and the best as it stands now is the one to beat for "NEW BEST!".
    void BeginPlayThrough();

    // --- Score and high score -----------------------------------------------------------------
    /// Adds to the total, raises `OnScoreChanged`, then raises the high score when the total
    /// is strictly above it.
    void IncreasePlayerScore(int score);
    /// Adds the level bonus without `OnScoreChanged`, then the same high-score step.
    void UpdateScoreWithBonusPoints(int ExtraPointsGained);
    /// Sets the total from the stored record, raises `OnScoreChanged`; the high score stays.
    void UpdatePlayerScoreOnContinue(int ScoreFromMemoryPrefs);
    /// Total = 0, raises `OnScoreChanged`(0).
    void ResetScore();
    /// Raises `OnHighScoreChanged` only; `HighScore` is not written.
    void UpdateHighScore(int Highscore);
    /// `HighScore` = the stored value, no event.
    void UpdateHighScoreFromPreviousGame(int HighscoreFromPreviousGame);
    /// `HighScore` = 0, no event.
    void ResetHighScore();

    // --- Docking percentage -------------------------------------------------------------------
    void UpdateScoreDockingGamePlay(float DockingScorePercentage);
    /// Percentage = 0 without an event.
    void ResetScoreDockingToZero();
    /// Raises `OnDockedPosition`; stores nothing.
    void CommunicateDockedPositionToSpawnPoints(Vec2 DockedPosition);

    // --- Rounds, levels and sessions ----------------------------------------------------------
    /// Both round counters += 1, raises `OnRoundsGameCompleted`(`RoundCompleted`).
    void UpdateRoundsCompleted();
    void ResetRoundsCompleted();
    void ResetTotalRoundCompletedForDB();
    /// `LevelNumber` += 1 (the level-completed screen).
    void SetCurrentLevelNumber();
    void UpdateNumberOfSessionsCompletedForLevel();
    void ResetNumberOfSessionsCompletedForLevel();

    // --- Attempts -----------------------------------------------------------------------------
    void UpdatedAttemptsDone();
    void ResetAttempts();
    void PopulateListOfAttempts(int attemptsOfRound);
    void ClearListOfAttempts();

    // --- Countdown and speed ------------------------------------------------------------------
    /// Raises `OnTimeStopped` with the time left, seconds.
    void TimeStoppedForWinningDock(float currentTimer);
    /// Averages (time left / time limit) into `TotalSpeedPercentage`, the newest value weighing
    /// half; an average of exactly 0 restarts from the new value. `TimeLimitOfCurrentLevel` must
    /// be above 0 (a non-positive limit is logged as an error and changes nothing).
    void CalculateTotalCompletedInTimePercentage(float TimeLimitOfCurrentLevel, float CurrentSpeedUpdate);

    // --- Tutorials ----------------------------------------------------------------------------
    void IncreaseTimeTutorialPlayedDrag();
    void IncreaseTimeTutorialPlayedRotate();
    void IncreaseTimeTutorialPlayedCharges();
    void resetTutorialPlayed();

    // --- Quiz and telemetry settings ----------------------------------------------------------
    /// Bindable (the question-set drop-down): 0 or 1; any other value is ignored.
    void SetQuestionsType(int indexOfDropDown);
    /// Bindable: flips `Educational`.
    void SetEducational();
    /// Bindable: sets `Educational`.
    void SetEducationalBool(bool onOff);
    void UpdatedNumberOfCorrectAnswer();
    void ResetNuberOfCorrectAnswer();

    // --- Hints --------------------------------------------------------------------------------
    void IncreaseTimesHintPressedByThePlayer();
    void ResetTimesHintPressedByThePlayer();

    // --- Scenes (requests; the change happens at the end of the frame) -------------------------
    /// Bindable: loads the scene at build index `sceneNameID`.
    void LoadScene(int sceneNameID);
    /// Bindable: loads the end scene "zEnd".
    void GoToEndScene();
    /// Bindable: loads the active scene again.
    void ReloadTheCurrentScene();

private:
    /// The high-score step shared by the two ways points are added.
    void raiseHighScoreIfBeaten();

    EventToken m_playerNumberToken;
};

} // namespace qv::puzzle
