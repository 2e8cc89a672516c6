/*
 * Runs a level round's clock and carries out what follows when it reaches the end. ResetTimer arms
 * it, update subtracts frame time and publishes the value, and StopTimer freezes it after
 * reporting to the session. If the time runs out first, handleTimeOut charges the session,
 * switches touch off and starts one of two delayed routines, a scene reload or the end scene,
 * depending on the lives left. The flags canCount and doOnce steer all of this, and doOnce keeps
 * the time-out from repeating until the next ResetTimer. Telemetry reads the clock through a
 * finder registered here.
 */
#include "puzzle/hud/count_down.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/session/game_manager_puzzle.h"
#include "puzzle/session/level_manager_puzzle.h"
#include "puzzle/session/player_persistence.h"

#include <optional>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(CountDown);

namespace {

/// The recorder reads the scene's countdown through this finder; it looks the countdown up again
/// on every reading, so a recorder never holds a countdown that has gone.
void installCountDownFinder() {
    // The finder is set on the recorder class, not on one countdown, so a single registration
    // serves the countdowns of later scenes too.
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    telemetry::CollectData::setCountDownFinder(
        [](telemetry::CollectData& recorder) -> telemetry::CountdownReader {
            Ref<CountDown> found(recorder.engine().findObjectOfType<CountDown>());
            // The reader captures a Ref and resolves it on each call, so once that no longer
            // yields a countdown the reading is empty.
            return [found]() -> std::optional<telemetry::CountdownReading> {
                if (CountDown* countDown = found.get()) {
                    return telemetry::CountdownReading{countDown->mainTimer, countDown->timer};
                }
                return std::nullopt;
            };
        });
}

// Copies the values at the moment of the call; later changes to the session do not reach the
// returned readings.
telemetry::SessionReadings readingsOf(const GameManagerPuzzle& session) {
    telemetry::SessionReadings r;
    r.TotalRoundsCompleted = session.TotalRoundsCompleted;
    r.ScorePlayerTotal = session.ScorePlayerTotal;
    r.Educational = session.Educational;
    r.QuestionsType = session.QuestionsType;
    r.NumberOfCorrectAnswers = session.NumberOfCorrectAnswers;
    r.Attempts = session.Attempts;
    r.HighScore = session.HighScore;
    r.TimesHintsPressedByThePlayer = session.TimesHintsPressedByThePlayer;
    return r;
}

} // namespace

void CountDown::reflect(ComponentBuilder<CountDown>& b) {
    b.field("mainTimer", &CountDown::mainTimer)
        .field("timer", &CountDown::timer)
        .field("PercentageWhenRunOutOfTime", &CountDown::PercentageWhenRunOutOfTime)
        .op("ResetTimer", &CountDown::ResetTimer)
        .op("StopTimer", &CountDown::StopTimer)
        .op("UpdateTimerGamePlay", &CountDown::UpdateTimerGamePlay);
}

void CountDown::onCreate() {
    installCountDownFinder();
    levelManagerPuzzle = Ref<LevelManagerPuzzle>(engine().findObjectOfType<LevelManagerPuzzle>());
    spawnManager = Ref<SpawnManager>(engine().findObjectOfType<SpawnManager>());
}

void CountDown::onStart() {
    if (LevelManagerPuzzle* level = levelManagerPuzzle.get()) {
        mainTimer = level->mainTimerOfThisLevel;
        PercentageWhenRunOutOfTime = level->PercentageWhenRunOutOfTime;
    } else {
        logError("PUZZLE: [CountDown] no LevelManagerPuzzle in the scene; the countdown keeps its authored "
                 "time limit of " +
                 std::to_string(mainTimer) + " s");
    }
    // Must follow the copy of the limit: with timer still at its default 0 and doOnce false, the
    // first update would take the time-out branch.
    timer = mainTimer;
    collectdata = Ref<telemetry::CollectData>(engine().findObjectOfType<telemetry::CollectData>());
    sendDB = Ref<telemetry::SendDB>(engine().findObjectOfType<telemetry::SendDB>());
}

void CountDown::update() {
    // The time-out comes one frame after the crossing. With 0.010 s left and a 0.016 s frame,
    // timer becomes -0.006 and is published; the next update fails this test and enters the branch
    // below.
    if (timer >= 0.0f && canCount) {
        timer -= engine().clock().deltaTime();
    } else if (timer <= 0.0f && !doOnce) {
        handleTimeOut();
    }
    UpdateTimerGamePlay(timer);
}

void CountDown::ResetTimer() {
    timer = mainTimer;
    canCount = true;
    doOnce = false;
}

// The session is told while canCount is still true, so code it calls sees the countdown as
// Counting. Without a session the clock still freezes.
void CountDown::StopTimer() {
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("CountDown")) {
        session->TimeStoppedForWinningDock(timer);
    }
    canCount = false;
}

void CountDown::UpdateTimerGamePlay(float /*unused*/) { OnTimerChanged.raise(timer); }

CountDown::State CountDown::state() const {
    if (doOnce) {
        return State::TimedOut;
    }
    if (canCount) {
        return State::Counting;
    }
    // Exact float comparison works because timer is assigned from mainTimer; a clock stopped
    // before its first tick therefore also reads as Idle.
    return timer == mainTimer ? State::Idle : State::Stopped;
}

float CountDown::delayAfterSessionEnded() const {
    if (const SpawnManager* spawner = spawnManager.get()) {
        return spawner->timeDelayAfterSessionEnded;
    }
    logWarning("PUZZLE: [CountDown] no SpawnManager in the scene; the time-out moves on at once");
    return 0.0f;
}

void CountDown::handleTimeOut() {
    // Both flags are set before the session lookup, so a missing session ends the handling here
    // instead of retrying it every frame.
    canCount = false;
    doOnce = true;
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("CountDown");
    if (!session) {
        return;
    }
    session->TimeOverCountDownKillPlayer();
    session->ScoreDockingPlayerPercentage = 0.0f;
    if (LevelManagerPuzzle* level = levelManagerPuzzle.get()) {
        level->DisableTouchInput();
    }
    // Lives is read after the call above has taken a life: a player entering with 1 life has 0
    // here and the game ends, while one with 2 replays the level.
    if (session->Lives < 1) {
        // Loading the record first and changing one field keeps the rest of the stored player
        // data.
        PlayerData record = PlayerPersistence::LoadData();
        record.ScorePlayerTotal = 0;
        PlayerPersistence::SaveData(record);
        if (LevelManagerPuzzle* level = levelManagerPuzzle.get()) {
            level->PlayGameOverAnimation();
        }
        session->TotalRoundsCompleted = 0;
        session->NumberOfCorrectAnswers = 0;
        // The game is over: a level left through home earlier is no longer there to resume.
        session->CurrentSceneID = 0;
        startRoutine(GameOver());
    } else {
        startRoutine(StartTheGameAgain());
    }
    if (telemetry::CollectData* recorder = collectdata.get()) {
        // Readings are taken before the hint count is cleared, so the record keeps this round's
        // hints. They come after the game-over branch, so on the last life the completed rounds
        // and correct answers are recorded as 0.
        recorder->EndRoundTimedOut(readingsOf(*session));
        session->ResetTimesHintPressedByThePlayer();
    }
    if (telemetry::SendDB* uploader = sendDB.get()) {
        uploader->SendToDataBase();
    }
}

Routine CountDown::StartTheGameAgain() {
    co_await wait(delayAfterSessionEnded());
    // The session is looked up again after the wait rather than held as a pointer across it.
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("CountDown")) {
        session->ReloadTheCurrentScene();
    }
}

Routine CountDown::GameOver() {
    co_await wait(delayAfterSessionEnded());
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("CountDown")) {
        session->GoToEndScene();
    }
}

} // namespace qv::puzzle
