/*
 * Holds the state of a play-through and tells listeners when parts of it change. Other components
 * call small operations that write a field and, where listeners need to know, raise an event with
 * the new value. Points take the longest path: the total is raised, compared with the best, and a
 * beaten best is announced through `OnHighScoreChanged`, which `GameData` answers by storing it.
 * Values coming back from the store enter through separate setters that skip the high-score step.
 * Scene changes are handed on to the engine.
 */
#include "puzzle/session/game_manager_puzzle.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "telemetry/random_id.h"

#include <string>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(GameManagerPuzzle);

void GameManagerPuzzle::reflect(ComponentBuilder<GameManagerPuzzle>& b) {
    b.field("InitialTotalLives", &GameManagerPuzzle::InitialTotalLives)
        .op("SetQuestionsType", &GameManagerPuzzle::SetQuestionsType)
        .op("SetEducational", &GameManagerPuzzle::SetEducational)
        .op("SetEducationalBool", &GameManagerPuzzle::SetEducationalBool)
        .op("LoadScene", &GameManagerPuzzle::LoadScene)
        .op("GoToEndScene", &GameManagerPuzzle::GoToEndScene)
        .op("ReloadTheCurrentScene", &GameManagerPuzzle::ReloadTheCurrentScene);
}

// Only logs and returns null, so each caller must still test the result. The caller's name ends up
// in the message: "GameData" gives "PUZZLE: [GameData] no GameManagerPuzzle is alive...".
GameManagerPuzzle* GameManagerPuzzle::requireInstance(std::string_view caller) {
    GameManagerPuzzle* session = Instance();
    if (!session) {
        logError("PUZZLE: [" + std::string(caller) +
                 "] no GameManagerPuzzle is alive; the boot scene must run before this scene");
    }
    return session;
}

void GameManagerPuzzle::onCreate() {
    // A copy that arrives with a later load of the boot scene leaves the live session alone.
    if (!claimInstance()) {
        return;
    }
    ScorePlayerTotal = 0;
    TimeTutorialPlayedDrag = 0;
    TimeTutorialPlayedRotate = 0;
    TimeTutorialPlayedcharges = 0;
    LevelNumber = 0;
    TotalRoundsCompleted = 0;
    NumberOfCorrectAnswers = 0;
    CurrentPlayerHighScore = 0;
    Attempts = 0;
    TimesHintsPressedByThePlayer = 0;
    // Written directly and not through `ResetLives`, so creation raises no `OnLiveChanged`.
    Lives = InitialTotalLives;
    AttemptsList = {};
    // Reading the current number and then subscribing covers both orders: a number chosen before
    // this object existed and one chosen later.
    RandomIDplayer = telemetry::RandomId::currentPlayerNumber();
    m_playerNumberToken =
        telemetry::RandomId::OnPlayerNumberChosen().add([this](int number) { RandomIDplayer = number; });
}

void GameManagerPuzzle::onDestroy() {
    // The handler captures `this` and the event does not belong to this object, so it has to be
    // removed before the object goes.
    telemetry::RandomId::OnPlayerNumberChosen().remove(m_playerNumberToken);
    m_playerNumberToken = {};
    SingletonComponent::onDestroy();
}

// --- Lives ------------------------------------------------------------------------------------

void GameManagerPuzzle::TimeOverCountDownKillPlayer() {
    Lives -= 1;
    OnLiveChanged.raise(Lives);
}

void GameManagerPuzzle::ResetLives() {
    Lives = InitialTotalLives;
    OnLiveChanged.raise(Lives);
}

void GameManagerPuzzle::BeginPlayThrough() {
    // Without this a game started after a game over would begin with the lives the last game left
    // (0, then -1 at the next time-out).
    ResetLives();
    // Only the lives and the fields below are reset. Score, level number and the round and attempt
    // counters keep their values; they have their own operations.
    CurrentSceneID = 0;
    // A copy is needed because `HighScore` climbs along with the total. With a best of 100, a
    // total of 110 lifts `HighScore` to 110, and the total is then no longer above it; compared
    // with the copied 100 it still is.
    HighScoreToBeat = HighScore;
    NewBestShown = false;
    QuizThenNextLevel = false;
}

// --- Score and high score ---------------------------------------------------------------------

void GameManagerPuzzle::raiseHighScoreIfBeaten() {
    // Equalling the best is not beating it: 100 against 100 does nothing. The field is written
    // before the event, so a handler that reads `HighScore` sees the new best.
    if (ScorePlayerTotal > HighScore) {
        HighScore = ScorePlayerTotal;
        UpdateHighScore(ScorePlayerTotal);
    }
}

void GameManagerPuzzle::IncreasePlayerScore(int score) {
    ScorePlayerTotal += score;
    // Handlers of this event run before the high-score step, so for a moment they may see a total
    // above `HighScore`.
    OnScoreChanged.raise(ScorePlayerTotal);
    raiseHighScoreIfBeaten();
}

// Listeners to `OnScoreChanged` do not hear of the bonus until that event is next raised, but a
// beaten best is announced and stored at once.
void GameManagerPuzzle::UpdateScoreWithBonusPoints(int ExtraPointsGained) {
    ScorePlayerTotal += ExtraPointsGained;
    raiseHighScoreIfBeaten();
}

// Replaces the total, it does not add to it. Should the restored total exceed the best, the best
// catches up when points are next added: best 100, restored 120, then 5 points make it 125.
void GameManagerPuzzle::UpdatePlayerScoreOnContinue(int ScoreFromMemoryPrefs) {
    ScorePlayerTotal = ScoreFromMemoryPrefs;
    OnScoreChanged.raise(ScorePlayerTotal);
}

void GameManagerPuzzle::ResetScore() {
    ScorePlayerTotal = 0;
    OnScoreChanged.raise(0);
}

// Announces only. A caller must have set `HighScore` itself first, as `raiseHighScoreIfBeaten`
// does.
void GameManagerPuzzle::UpdateHighScore(int Highscore) { OnHighScoreChanged.raise(Highscore); }

// Overwrites without comparing, so it can also lower the best. `GameData` checks beforehand that
// the session's value is not the higher one.
void GameManagerPuzzle::UpdateHighScoreFromPreviousGame(int HighscoreFromPreviousGame) {
    HighScore = HighscoreFromPreviousGame;
}

void GameManagerPuzzle::ResetHighScore() { HighScore = 0; }

// --- Docking percentage -----------------------------------------------------------------------

void GameManagerPuzzle::UpdateScoreDockingGamePlay(float DockingScorePercentage) {
    ScoreDockingPlayerPercentage = DockingScorePercentage;
    OnScoreDockingPercentageChanged.raise(DockingScorePercentage);
}

void GameManagerPuzzle::ResetScoreDockingToZero() { ScoreDockingPlayerPercentage = 0.0f; }

void GameManagerPuzzle::CommunicateDockedPositionToSpawnPoints(Vec2 DockedPosition) {
    OnDockedPosition.raise(DockedPosition);
}

// --- Rounds, levels and sessions --------------------------------------------------------------

void GameManagerPuzzle::UpdateRoundsCompleted() {
    // Both counters move before the event, but they are reset separately. After four rounds in
    // earlier levels and three here, the total is 7, while `RoundCompleted` and the event's
    // argument are 3.
    TotalRoundsCompleted += 1;
    RoundCompleted += 1;
    OnRoundsGameCompleted.raise(RoundCompleted);
}

void GameManagerPuzzle::ResetRoundsCompleted() { RoundCompleted = 0; }

void GameManagerPuzzle::ResetTotalRoundCompletedForDB() { TotalRoundsCompleted = 0; }

// Takes no number, it advances by one. `GameData` compares this value with the stored level, so
// the step is what makes the next dock save progress.
void GameManagerPuzzle::SetCurrentLevelNumber() { LevelNumber += 1; }

void GameManagerPuzzle::UpdateNumberOfSessionsCompletedForLevel() { SessionsCompletedForLevel += 1; }

void GameManagerPuzzle::ResetNumberOfSessionsCompletedForLevel() { SessionsCompletedForLevel = 0; }

// --- Attempts ---------------------------------------------------------------------------------

void GameManagerPuzzle::UpdatedAttemptsDone() { Attempts += 1; }

void GameManagerPuzzle::ResetAttempts() { Attempts = 0; }

// Neither reads nor clears `Attempts`; the caller passes the final count and resets the counter
// separately.
void GameManagerPuzzle::PopulateListOfAttempts(int attemptsOfRound) {
    AttemptsList.push_back(attemptsOfRound);
}

void GameManagerPuzzle::ClearListOfAttempts() { AttemptsList.clear(); }

// --- Countdown and speed ----------------------------------------------------------------------

void GameManagerPuzzle::TimeStoppedForWinningDock(float currentTimer) { OnTimeStopped.raise(currentTimer); }

void GameManagerPuzzle::CalculateTotalCompletedInTimePercentage(float TimeLimitOfCurrentLevel,
                                                                float CurrentSpeedUpdate) {
    // Written as a negated "above 0" so that a NaN limit is refused too: every comparison with NaN
    // is false, so `<= 0` would let it through.
    if (!(TimeLimitOfCurrentLevel > 0.0f)) {
        // The fraction divides by the limit; a level authored without one would poison the
        // average for the rest of the run with an infinity or NaN.
        logError("PUZZLE: [GameManagerPuzzle] time limit " + std::to_string(TimeLimitOfCurrentLevel) +
                 " is not above 0; speed average left at " + std::to_string(TotalSpeedPercentage));
        return;
    }
    const float fraction = CurrentSpeedUpdate / TimeLimitOfCurrentLevel;
    // Exactly 0 stands for "no value yet", so the first fraction is taken whole and not halved.
    // With a limit of 60, 30 left gives 0.5; then 15 left gives (0.25 + 0.5) / 2 = 0.375; then 45
    // left gives (0.75 + 0.375) / 2 = 0.5625. A plain mean of the three would be 0.5, so later
    // docks count more.
    if (TotalSpeedPercentage == 0.0f) {
        TotalSpeedPercentage = fraction;
    } else {
        TotalSpeedPercentage = (fraction + TotalSpeedPercentage) * 0.5f;
    }
}

// --- Tutorials --------------------------------------------------------------------------------

void GameManagerPuzzle::IncreaseTimeTutorialPlayedDrag() { TimeTutorialPlayedDrag += 1; }

void GameManagerPuzzle::IncreaseTimeTutorialPlayedRotate() { TimeTutorialPlayedRotate += 1; }

void GameManagerPuzzle::IncreaseTimeTutorialPlayedCharges() { TimeTutorialPlayedcharges += 1; }

void GameManagerPuzzle::resetTutorialPlayed() {
    TimeTutorialPlayedDrag = 0;
    TimeTutorialPlayedRotate = 0;
    TimeTutorialPlayedcharges = 0;
}

// --- Quiz and telemetry settings --------------------------------------------------------------

void GameManagerPuzzle::SetQuestionsType(int indexOfDropDown) {
    // A refused value keeps the previous question set and logs nothing. Stored records pass
    // through here as well as the drop-down.
    if (indexOfDropDown == 0 || indexOfDropDown == 1) {
        QuestionsType = indexOfDropDown;
    }
}

// No event is raised, so a caller that needs the outcome reads `Educational` afterwards, as
// `GameData::ToggleEducational` does.
void GameManagerPuzzle::SetEducational() { Educational = !Educational; }

void GameManagerPuzzle::SetEducationalBool(bool onOff) { Educational = onOff; }

void GameManagerPuzzle::UpdatedNumberOfCorrectAnswer() { NumberOfCorrectAnswers += 1; }

void GameManagerPuzzle::ResetNuberOfCorrectAnswer() { NumberOfCorrectAnswers = 0; }

// --- Hints ------------------------------------------------------------------------------------

void GameManagerPuzzle::IncreaseTimesHintPressedByThePlayer() { TimesHintsPressedByThePlayer += 1; }

void GameManagerPuzzle::ResetTimesHintPressedByThePlayer() { TimesHintsPressedByThePlayer = 0; }

// --- Scenes -----------------------------------------------------------------------------------

void GameManagerPuzzle::LoadScene(int sceneNameID) { engine().loadScene(sceneNameID); }

// Found by name, not by build index, so reordering the scenes does not affect it but renaming the
// end scene does.
void GameManagerPuzzle::GoToEndScene() { engine().loadScene(std::string("zEnd")); }

// The session survives the reload with its counters as they stand; a caller that wants a fresh
// round resets them itself.
void GameManagerPuzzle::ReloadTheCurrentScene() { engine().reloadActiveScene(); }

} // namespace qv::puzzle
