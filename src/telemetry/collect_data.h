#pragma once

// The round recorder of a level scene.
//
// What the round-play code hands the recorder. The recorder does not include the keys, the dock,
// the countdown, the session or the touch package; their code fills in these small structs:
//
//   * At round start the spawner passes the round's keys (`RoundKey`: the matching id of the key's
//     `CheckToPoint`, its world x, its local rotation about z; in the order its scene search returns
//     them), the dock's matching id (`RoundDock`: `proteinDockMatchingID` of the dock's `CheckPoint`,
//     nullopt when there is no dock), and whether a `Mover` and a `GravityTag` exist in the scene.
//     `StartRound(RoundStart)` runs the five round-start operations in their order.
//   * The countdown is read through `countDown`, a function that returns the countdown's
//     `mainTimer` and `timer` (nullopt when it is gone). The countdown's chapter installs a finder
//     once (`CollectData::setCountDownFinder`) that the recorder calls when it starts.
//   * The touch package's events are forwarded as `FingerTouch` (finger index, screen position in
//     pixels with the origin at the bottom left, screen size in pixels) to `HandleOnFingerDown`,
//     `handle_onFingerSet` and `OnFingerUp`, for every finger event of the scene's finger manager.
//     The recorder itself decides which of them count (its "subscriptions" below), so nothing has
//     to be unsubscribed from an event that may already be gone.
//   * At round end the caller passes the session's values (`SessionReadings`, named after the
//     session's fields) and calls `EndRoundDocked` or `EndRoundTimedOut`, which run the round-end
//     operations in their orders. Afterwards the caller sets the session's
//     `TimesHintsPressedByThePlayer` to 0 and hands the round to the uploader
//     (`DBManager::waitAndSend()` after a correct dock, `SendDB::SendToDataBase()` after a
//     time-out); the uploader snapshots the record at that moment.
//
// Mended against the first version of this recorder (the form and its meanings stay):
//   * a selection or rotation adds one to its slot (it added the key's running count, so three
//     selections read 6);
//   * the touch in progress is appended at round end only when a finger is down (it appended a
//     0-frame touch otherwise), and the frame counter is cleared at round end so that no frames
//     carry into the next round;
//   * round start clears what a round might not write: all four key slots (ids, positions,
//     rotations: 0 for unused slots), the dock id, `first_touch_time` and the key id list;
//   * the first-touch subscription of a round without touch is removed at round end (it piled up).

#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"
#include "telemetry/dataquarvel.h"
#include "telemetry/round_in_play.h"

#include <functional>
#include <optional>
#include <span>
#include <vector>

namespace qv::telemetry {

/// One key of the round as the spawner placed it.
struct RoundKey {
    /// `proteinKeyMatchingID` of the key's `CheckToPoint`. 0 is reserved for "no key in this slot".
    int proteinKeyMatchingID = 0;
    /// World x position, world units.
    float worldPositionX = 0.0f;
    /// Local rotation about z, degrees.
    float localRotationZ = 0.0f;
};

/// The round's dock.
struct RoundDock {
    /// `proteinDockMatchingID` of the dock's `CheckPoint`.
    int proteinDockMatchingID = 0;
};

/// Everything the five round-start operations need.
struct RoundStart {
    std::vector<RoundKey> keys;
    std::optional<RoundDock> dock;
    bool moverExists = false;
    bool gravityExists = false;
};

/// The countdown's two times, seconds.
struct CountdownReading {
    /// The round's time limit.
    float mainTimer = 0.0f;
    /// Time left (below 0 once it ran out).
    float timer = 0.0f;
};
/// Reads the countdown now; nullopt when there is none (any more).
using CountdownReader = std::function<std::optional<CountdownReading>()>;

/// One finger event of the touch package.
struct FingerTouch {
    int index = 0;
    /// Pixels, origin at the bottom left, y up.
    Vec2 screenPosition;
    /// Pixels.
    Vec2 screenSize;
};

/// The session's values the round end records, named after `GameManagerPuzzle`'s fields.
struct SessionReadings {
    int TotalRoundsCompleted = 0;
    int ScorePlayerTotal = 0;
    bool Educational = false;
    int QuestionsType = 0;
    int NumberOfCorrectAnswers = 0;
    int Attempts = 0;
    int HighScore = 0;
    int TimesHintsPressedByThePlayer = 0;
};

/// The recorder: one per level scene. Fills the shared round record (`dataquarvel`) at the start of
/// a round with what was spawned, during the round with what the fingers do, and at its end with the
/// outcome. Main thread only.
class CollectData : public Component {
public:
    /// Finds the scene's countdown for a recorder that starts; installed once by the countdown's code.
    using CountDownFinder = std::function<CountdownReader(CollectData&)>;
    static void setCountDownFinder(CountDownFinder finder);

    /// The shared round record (never null).
    Dataquarvel* dataquarvel = &Dataquarvel::Shared();
    /// The scene's countdown; set by the finder when the recorder starts, unless already set.
    CountdownReader countDown;
    /// Matching ids of the current round's keys, in the order found.
    std::vector<int> proteinIds;
    int Key_1_times_selected = 0;
    int Key_2_times_selected = 0;
    int Key_3_times_selected = 0;
    int Key_4_times_selected = 0;
    int Key_1_times_rotated = 0;
    int Key_2_times_rotated = 0;
    int Key_3_times_rotated = 0;
    int Key_4_times_rotated = 0;
    /// One entry per touch: the frames it lasted.
    std::vector<float> touchingTimesList;
    /// Frames the current touch has lasted (every held finger adds one per frame).
    float currentTimeTouchedFrame = 0.0f;

    static void reflect(ComponentBuilder<CollectData>& b);

    /// Recorder start: finds the countdown; `random_id` = the player's number; `timer_of_level` = the
    /// countdown's `mainTimer` (0 without a countdown).
    void onStart() override;
    /// A round still in play when the recorder goes (the player went home) ends its note in the
    /// outbox: it was left, not interrupted.
    void onDestroy() override;

    // --- Round start (the spawner, right after the countdown's ResetTimer) -----------------------
    /// The five round-start operations below, in order; the round is noted as in play in the
    /// outbox until it ends (a round the app is killed in is counted as interrupted at the next
    /// start, never sent).
    void StartRound(const RoundStart& round);
    /// Clears the four key slots, the dock id and `proteinIds`, then records the keys' matching ids
    /// (1 to 4 keys fill slots 1..count; more write none) and the dock's, then their start positions.
    void UpdateDataQuarvelProteinIDsAndDocks(std::span<const RoundKey> keys, std::optional<RoundDock> dock);
    /// World x and local z rotation of keys 1..count (count 1 to 4; more write none).
    void UpdateDataInitialPositionAndRotationKeys(std::span<const RoundKey> keys);
    /// The eight slot counters, the initial touch position, the touch statistics and the first touch
    /// time = 0.
    void resetAllTimesSelectedAndRotatedAndFingerFirstTouch();
    /// Starts listening for the round's first finger down.
    void UpdateFirstFingerPosition();
    /// Starts counting held frames and finger lifts.
    void StartRecordingFramesTouchedPlayerInRound();
    /// `isMover` and `gravity` as 1 or 0.
    void UpdateIfDockIsMoverAndGravity(bool moverExists, bool gravityExists);

    // --- During the round ------------------------------------------------------------------------
    /// First finger down of the round: the initial touch position (fractions of the screen) and, with
    /// a countdown, `first_touch_time` = mainTimer - timer; then stops listening for finger downs.
    void HandleOnFingerDown(const FingerTouch& finger);
    /// A finger held this frame: `currentTimeTouchedFrame` += 1.
    void handle_onFingerSet(const FingerTouch& finger);
    /// A finger lifted: appends `currentTimeTouchedFrame` to the list and sets it to 0.
    void OnFingerUp(const FingerTouch& finger);
    /// Adds `selections` to the selection counter of every slot 1..count whose key has `keyID`
    /// (count = keys of the round, 1 to 4; with more nothing is counted).
    void UpdateNumberOfTimeSelectedKey(int keyID, int selections);
    /// As `UpdateNumberOfTimeSelectedKey`, for rotations.
    void UpdateNumberOfTimeRotatedKey(int keyID, int rotations);

    // --- Round end -------------------------------------------------------------------------------
    /// Correct dock: UpdateRoundsPlayedOnDB, docked = 1, UpdateTimeDoneOnDB, UpdateScoreOnDB,
    /// UpdateQuestionInfoDB, ADDtoListOfTouchingWhenFingerNotUpButDockOrLoose,
    /// STOPRecordingFramesTouchedPlayerInRound, UpdateTimeshintPressedByThePlayerToDB,
    /// UpdateGameInteractionDB.
    void EndRoundDocked(const SessionReadings& session);
    /// Time-out: docked = 0, UpdateTimeDoneOnDB, UpdateScoreOnDB, UpdateQuestionInfoDB,
    /// ADDtoListOfTouchingWhenFingerNotUpButDockOrLoose, UpdateTimeshintPressedByThePlayerToDB,
    /// UpdateGameInteractionDB, STOPRecordingFramesTouchedPlayerInRound.
    void EndRoundTimedOut(const SessionReadings& session);

    /// `current_round` = the session's TotalRoundsCompleted (docked rounds only).
    void UpdateRoundsPlayedOnDB(int totalRoundsCompleted);
    /// With a countdown: `time_completed_round` = mainTimer - timer, `timer_of_level` = mainTimer.
    void UpdateTimeDoneOnDB();
    void UpdateScoreOnDB(int scorePlayerTotal);
    void UpdateQuestionInfoDB(bool educational, int questionsType, int numberOfCorrectAnswers);
    /// Appends the touch in progress when a finger is down.
    void ADDtoListOfTouchingWhenFingerNotUpButDockOrLoose();
    /// Stops listening to every finger event, computes the touch statistics, clears the list and
    /// the frame counter.
    void STOPRecordingFramesTouchedPlayerInRound();
    /// `hint_pressed` = the session's TimesHintsPressedByThePlayer (which the caller then zeroes).
    void UpdateTimeshintPressedByThePlayerToDB(int timesHintsPressed);
    /// Clears `proteinIds`; `attempts_dock`, `high_score`; the eight selection and rotation fields
    /// from the slot counters.
    void UpdateGameInteractionDB(int attempts, int highScore);

    /// Touch statistics over `touchingTimesList`: mean, min, max, sample standard deviation (0 below
    /// two touches) and count; all 0 for an empty list.
    void UpdateDataForFramesTouchedPlayer();
    /// Sample standard deviation (divided by count - 1); 0 for fewer than two values.
    [[nodiscard]] static double CalculateStdDev(std::span<const double> values);

    /// What the recorder listens to now (tests, developer overlays).
    [[nodiscard]] bool isListeningForFirstTouch() const { return m_listensFirstTouch; }
    [[nodiscard]] bool isRecordingTouches() const { return m_recordsTouches; }

private:
    void addToSlots(int keyID, int amount, bool selections);

    bool m_listensFirstTouch = false;
    bool m_recordsTouches = false;
    // The outbox's note of the round in play (see RoundInPlay): from StartRound to a round end.
    RoundInPlay m_roundInPlay;
    // Fingers seen held and not yet lifted while touches are recorded.
    std::vector<int> m_fingersDown;
};

} // namespace qv::telemetry
