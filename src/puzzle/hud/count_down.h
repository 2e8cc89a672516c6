#pragma once

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"
#include "telemetry/collect_data.h"
#include "telemetry/send_db.h"

namespace qv::puzzle {

class LevelManagerPuzzle;
class SpawnManager;

/// The round countdown of a level scene: owns the time left, decides when it has run out and
/// carries out the time-out. It knows nothing of the display; it reports the time left every
/// frame through `OnTimerChanged`.
///
/// States, from `canCount`, `doOnce` and the sign of `timer`:
///   Idle      canCount false, doOnce false, timer = mainTimer  (start)     -> ResetTimer -> Counting
///   Counting  canCount true                                   (ResetTimer) -> StopTimer -> Stopped;
///                                                                             timer < 0 -> Timed out
///   Stopped   canCount false, timer >= 0 frozen               (StopTimer)  -> ResetTimer -> Counting
///   Timed out canCount false, doOnce true                     (time-out)   -> scene reload or "zEnd"
///
/// Time-out, once per round: a life lost, the session's docking percentage set to 0 without an
/// event, touch input off; with no life left the stored score is cleared, the game-over animation
/// plays and "zEnd" loads after the spawner's `timeDelayAfterSessionEnded`, otherwise the level
/// scene reloads after it; the round record (when the telemetry is present) is completed as not
/// docked and uploaded at once.
class CountDown : public Component {
public:
    /// The round's time limit, seconds; copied at start from the level's `mainTimerOfThisLevel`.
    float mainTimer = 0.0f;
    /// Time left in the round, seconds; may go below 0 for the frame before the time-out.
    float timer = 0.0f;
    /// Share of the time limit that is the final stretch; copied at start from the level.
    float PercentageWhenRunOutOfTime = 0.2f;
    /// The countdown is running.
    bool canCount = false;
    /// This round's time-out has been handled.
    bool doOnce = false;
    /// Found by type on creation.
    Ref<LevelManagerPuzzle> levelManagerPuzzle;
    Ref<SpawnManager> spawnManager;
    /// The scene's round recorder and its uploader (telemetry), found at start; none when absent.
    Ref<telemetry::CollectData> collectdata;
    Ref<telemetry::SendDB> sendDB;
    /// The time left, fired once every frame (also while idle, stopped or timed out).
    Event<float> OnTimerChanged;

    static void reflect(ComponentBuilder<CountDown>& b);
    void onCreate() override;
    void onStart() override;
    void update() override;

    /// Starts the round's countdown: `timer` = `mainTimer`, counting, time-out not handled.
    void ResetTimer();
    /// Reports the time left to the session (`TimeStoppedForWinningDock`, raising
    /// `OnTimeStopped`), then freezes. `timer` keeps its value until the next `ResetTimer`.
    void StopTimer();
    /// Fires `OnTimerChanged` with `timer`; the argument is not used.
    void UpdateTimerGamePlay(float unused);
    /// Timed routines of the time-out: wait `timeDelayAfterSessionEnded`, then reload the level
    /// scene / load "zEnd".
    Routine StartTheGameAgain();
    Routine GameOver();

    /// Counting, stopped, timed out or idle, for tests and tools.
    enum class State { Idle, Counting, Stopped, TimedOut };
    [[nodiscard]] State state() const;

private:
    void handleTimeOut();
    [[nodiscard]] float delayAfterSessionEnded() const;
};

} // namespace qv::puzzle
