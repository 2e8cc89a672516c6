/*
 * Fills one shared record with the course of a puzzle round. StartRound clears and writes what was
 * spawned and switches touch recording on, the finger handlers and key reports then gather counts
 * in the recorder, and one of the two EndRound methods turns those into record fields and switches
 * recording off. Two flags decide which finger events count, so events may arrive at any time. Key
 * reports count only while proteinIds holds the round's ids, which is from round start until
 * UpdateGameInteractionDB empties it.
 */
#include "telemetry/collect_data.h"

#include "platform/core/log.h"
#include "telemetry/random_id.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

namespace qv::telemetry {

QV_REGISTER_COMPONENT(CollectData);

namespace {

constexpr std::size_t kSlots = 4;

// Built on first use, so installing a finder does not depend on the order in which source files
// initialise their statics.
CollectData::CountDownFinder& countDownFinder() {
    static CollectData::CountDownFinder finder;
    return finder;
}

using IntField = int Dataquarvel::*;
using FloatField = float Dataquarvel::*;

// Pointers to members let loops reach the numbered fields by index: slot 0 is key_id_1 and slot 3
// is key_id_4. The tables below keep the same order and must stay aligned, because one slot number
// is used across them.
constexpr std::array<IntField, kSlots> kKeyIds{&Dataquarvel::key_id_1, &Dataquarvel::key_id_2,
                                               &Dataquarvel::key_id_3, &Dataquarvel::key_id_4};
constexpr std::array<FloatField, kSlots> kRotations{
    &Dataquarvel::key_id_1_rot_z, &Dataquarvel::key_id_2_rot_z, &Dataquarvel::key_id_3_rot_z,
    &Dataquarvel::key_id_4_rot_z};
constexpr std::array<FloatField, kSlots> kPositions{
    &Dataquarvel::key_id_1_pos_x, &Dataquarvel::key_id_2_pos_x, &Dataquarvel::key_id_3_pos_x,
    &Dataquarvel::key_id_4_pos_x};
constexpr std::array<IntField, kSlots> kSelectedFields{
    &Dataquarvel::key_id_1_times_selected, &Dataquarvel::key_id_2_times_selected,
    &Dataquarvel::key_id_3_times_selected, &Dataquarvel::key_id_4_times_selected};
constexpr std::array<IntField, kSlots> kRotatedFields{
    &Dataquarvel::key_id_1_times_rotate, &Dataquarvel::key_id_2_times_rotate,
    &Dataquarvel::key_id_3_times_rotate, &Dataquarvel::key_id_4_times_rotate};

// These point into the recorder, not the record: counts gather here during the round and are
// copied to the fields above at its end.
constexpr std::array<int CollectData::*, kSlots> kSelectedCounters{
    &CollectData::Key_1_times_selected, &CollectData::Key_2_times_selected,
    &CollectData::Key_3_times_selected, &CollectData::Key_4_times_selected};
constexpr std::array<int CollectData::*, kSlots> kRotatedCounters{
    &CollectData::Key_1_times_rotated, &CollectData::Key_2_times_rotated, &CollectData::Key_3_times_rotated,
    &CollectData::Key_4_times_rotated};

// No keys and more than four keys both fail; callers then leave the slots as they are.
bool fitsSlots(std::size_t count) { return count >= 1 && count <= kSlots; }

} // namespace

void CollectData::setCountDownFinder(CountDownFinder finder) { countDownFinder() = std::move(finder); }

void CollectData::reflect(ComponentBuilder<CollectData>& b) {
    b.op("resetAllTimesSelectedAndRotatedAndFingerFirstTouch",
         &CollectData::resetAllTimesSelectedAndRotatedAndFingerFirstTouch)
        .op("UpdateFirstFingerPosition", &CollectData::UpdateFirstFingerPosition)
        .op("StartRecordingFramesTouchedPlayerInRound",
            &CollectData::StartRecordingFramesTouchedPlayerInRound)
        .op("UpdateTimeDoneOnDB", &CollectData::UpdateTimeDoneOnDB)
        .op("ADDtoListOfTouchingWhenFingerNotUpButDockOrLoose",
            &CollectData::ADDtoListOfTouchingWhenFingerNotUpButDockOrLoose)
        .op("STOPRecordingFramesTouchedPlayerInRound", &CollectData::STOPRecordingFramesTouchedPlayerInRound);
}

void CollectData::onStart() {
    // A reader assigned beforehand wins, and an uninstalled finder is skipped because calling an
    // empty std::function throws.
    if (!countDown && countDownFinder()) {
        countDown = countDownFinder()(*this);
    }
    dataquarvel->random_id = RandomId::currentPlayerNumber();
    proteinIds.clear();
    // An unset reader and a reader whose countdown is gone both give nullopt, so the next line
    // needs only one fallback.
    const std::optional<CountdownReading> clock = countDown ? countDown() : std::nullopt;
    dataquarvel->timer_of_level = clock ? clock->mainTimer : 0.0f;
}

// --- Round start -------------------------------------------------------------------------------

void CollectData::StartRound(const RoundStart& round) {
    m_roundInPlay.begin(engine());
    UpdateDataQuarvelProteinIDsAndDocks(round.keys, round.dock);
    resetAllTimesSelectedAndRotatedAndFingerFirstTouch();
    UpdateFirstFingerPosition();
    StartRecordingFramesTouchedPlayerInRound();
    UpdateIfDockIsMoverAndGravity(round.moverExists, round.gravityExists);
}

void CollectData::UpdateDataQuarvelProteinIDsAndDocks(std::span<const RoundKey> keys,
                                                      std::optional<RoundDock> dock) {
    Dataquarvel& record = *dataquarvel;
    // A slot this round does not fill must not show the last round's key.
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        record.*kKeyIds[slot] = 0;
        record.*kPositions[slot] = 0.0f;
        record.*kRotations[slot] = 0.0f;
    }
    record.dock_id = 0;
    proteinIds.clear();

    for (const RoundKey& key : keys) {
        // Id 0 only draws a warning: the key is still stored, and its slot then reads like an
        // unused one.
        if (key.proteinKeyMatchingID == 0) {
            logWarning(
                "TELEMETRY: [round] a key has matching id 0, which the record reserves for an empty slot");
        }
        proteinIds.push_back(key.proteinKeyMatchingID);
    }
    // Ids 7 and 9 fill key_id_1 and key_id_2 and leave the other two at 0. With five keys all four
    // stay 0, though proteinIds still holds five entries, which is how addToSlots later knows to
    // count nothing.
    if (fitsSlots(proteinIds.size())) {
        for (std::size_t slot = 0; slot < proteinIds.size(); ++slot) {
            record.*kKeyIds[slot] = proteinIds[slot];
        }
    } else if (!proteinIds.empty()) {
        logWarning("TELEMETRY: [round] " + std::to_string(proteinIds.size()) +
                   " keys in the round; the record has four slots, so no key of this round is recorded");
    }
    // The dock is recorded whatever the number of keys; without one, dock_id keeps the 0 written
    // above.
    if (dock) {
        record.dock_id = dock->proteinDockMatchingID;
    }
    UpdateDataInitialPositionAndRotationKeys(keys);
}

void CollectData::UpdateDataInitialPositionAndRotationKeys(std::span<const RoundKey> keys) {
    // The same limit as for the ids, so a round has both ids and start positions in the record or
    // neither.
    if (!fitsSlots(keys.size())) {
        return;
    }
    Dataquarvel& record = *dataquarvel;
    for (std::size_t slot = 0; slot < keys.size(); ++slot) {
        record.*kPositions[slot] = keys[slot].worldPositionX;
        record.*kRotations[slot] = keys[slot].localRotationZ;
    }
}

// Leaves the touch list and the frame counter alone; STOPRecordingFramesTouchedPlayerInRound
// empties those at round end.
void CollectData::resetAllTimesSelectedAndRotatedAndFingerFirstTouch() {
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        this->*kSelectedCounters[slot] = 0;
        this->*kRotatedCounters[slot] = 0;
    }
    Dataquarvel& record = *dataquarvel;
    record.initial_touch_pos_x = 0.0f;
    record.initial_touch_pos_y = 0.0f;
    record.drag_average = 0.0f;
    record.drag_max = 0.0f;
    record.drag_min = 0.0f;
    record.drag_std = 0.0f;
    // A round without touch must not carry the last round's first touch.
    record.first_touch_time = 0.0f;
}

// Arms a one-shot flag: the first finger down clears it, or the round end does when nobody touched
// the screen.
void CollectData::UpdateFirstFingerPosition() { m_listensFirstTouch = true; }

void CollectData::StartRecordingFramesTouchedPlayerInRound() {
    m_recordsTouches = true;
    // A finger already resting on the screen is entered again by its next handle_onFingerSet call.
    m_fingersDown.clear();
}

void CollectData::UpdateIfDockIsMoverAndGravity(bool moverExists, bool gravityExists) {
    dataquarvel->isMover = moverExists ? 1 : 0;
    dataquarvel->gravity = gravityExists ? 1 : 0;
}

// --- During the round --------------------------------------------------------------------------

void CollectData::HandleOnFingerDown(const FingerTouch& finger) {
    if (!m_listensFirstTouch) {
        return;
    }
    Dataquarvel& record = *dataquarvel;
    // Dividing by the screen size makes the position independent of resolution: x 540 on a width
    // of 1080 gives 0.5. A size of 0 gives 0 instead of a division by zero.
    record.initial_touch_pos_x =
        finger.screenSize.x > 0.0f ? finger.screenPosition.x / finger.screenSize.x : 0.0f;
    record.initial_touch_pos_y =
        finger.screenSize.y > 0.0f ? finger.screenPosition.y / finger.screenSize.y : 0.0f;
    if (countDown) {
        if (const std::optional<CountdownReading> clock = countDown()) {
            // With a limit of 60 and 57.5 left this stores 2.5. Without a reading the field keeps
            // the 0 from round start.
            record.first_touch_time = clock->mainTimer - clock->timer;
        }
    }
    m_listensFirstTouch = false;
}

void CollectData::handle_onFingerSet(const FingerTouch& finger) {
    if (!m_recordsTouches) {
        return;
    }
    // The counter is shared by all fingers: two fingers held for 10 frames bring it to 20, and the
    // first lift stores that 20 as one entry.
    currentTimeTouchedFrame += 1.0f;
    // The event repeats for every frame a finger is held, so the search keeps each index in the
    // list once.
    if (std::find(m_fingersDown.begin(), m_fingersDown.end(), finger.index) == m_fingersDown.end()) {
        m_fingersDown.push_back(finger.index);
    }
}

void CollectData::OnFingerUp(const FingerTouch& finger) {
    if (!m_recordsTouches) {
        return;
    }
    touchingTimesList.push_back(currentTimeTouchedFrame);
    currentTimeTouchedFrame = 0.0f;
    // Forgetting the finger is what tells the round end that this touch is already in the list.
    std::erase(m_fingersDown, finger.index);
}

void CollectData::addToSlots(int keyID, int amount, bool selections) {
    // Between rounds proteinIds is empty, so late reports fail this test and change no counter.
    if (!fitsSlots(proteinIds.size())) {
        return;
    }
    const auto& counters = selections ? kSelectedCounters : kRotatedCounters;
    // Runs through every slot without stopping at a match, so with ids 7, 9, 7 a report for 7
    // raises counters 1 and 3.
    for (std::size_t slot = 0; slot < proteinIds.size(); ++slot) {
        // Two keys with the same id cannot be told apart: a report from either counts for both.
        if (proteinIds[slot] == keyID) {
            this->*counters[slot] += amount;
        }
    }
}

void CollectData::UpdateNumberOfTimeSelectedKey(int keyID, int selections) {
    addToSlots(keyID, selections, true);
}

void CollectData::UpdateNumberOfTimeRotatedKey(int keyID, int rotations) {
    addToSlots(keyID, rotations, false);
}

// --- Round end ---------------------------------------------------------------------------------

void CollectData::onDestroy() { m_roundInPlay.end(engine()); }

void CollectData::EndRoundDocked(const SessionReadings& session) {
    m_roundInPlay.end(engine());
    UpdateRoundsPlayedOnDB(session.TotalRoundsCompleted);
    dataquarvel->docked = 1;
    UpdateTimeDoneOnDB();
    UpdateScoreOnDB(session.ScorePlayerTotal);
    UpdateQuestionInfoDB(session.Educational, session.QuestionsType, session.NumberOfCorrectAnswers);
    // Has to run before the STOP call, which forgets the fingers, computes the statistics and
    // empties the list; in the other order a touch still held at docking would be lost.
    ADDtoListOfTouchingWhenFingerNotUpButDockOrLoose();
    STOPRecordingFramesTouchedPlayerInRound();
    UpdateTimeshintPressedByThePlayerToDB(session.TimesHintsPressedByThePlayer);
    UpdateGameInteractionDB(session.Attempts, session.HighScore);
}

// Leaves current_round untouched, so the record keeps the value of the last docked round. STOP may
// come last here because UpdateGameInteractionDB reads only the slot counters, which the touch
// statistics do not use.
void CollectData::EndRoundTimedOut(const SessionReadings& session) {
    m_roundInPlay.end(engine());
    dataquarvel->docked = 0;
    UpdateTimeDoneOnDB();
    UpdateScoreOnDB(session.ScorePlayerTotal);
    UpdateQuestionInfoDB(session.Educational, session.QuestionsType, session.NumberOfCorrectAnswers);
    ADDtoListOfTouchingWhenFingerNotUpButDockOrLoose();
    UpdateTimeshintPressedByThePlayerToDB(session.TimesHintsPressedByThePlayer);
    UpdateGameInteractionDB(session.Attempts, session.HighScore);
    STOPRecordingFramesTouchedPlayerInRound();
}

void CollectData::UpdateRoundsPlayedOnDB(int totalRoundsCompleted) {
    dataquarvel->current_round = totalRoundsCompleted;
}

// A countdown that has run past zero gives more than the limit: 60 with -0.5 left stores 60.5.
// Without a reading both fields keep their earlier values.
void CollectData::UpdateTimeDoneOnDB() {
    if (!countDown) {
        return;
    }
    if (const std::optional<CountdownReading> clock = countDown()) {
        dataquarvel->time_completed_round = clock->mainTimer - clock->timer;
        dataquarvel->timer_of_level = clock->mainTimer;
    }
}

void CollectData::UpdateScoreOnDB(int scorePlayerTotal) { dataquarvel->current_score = scorePlayerTotal; }

void CollectData::UpdateQuestionInfoDB(bool educational, int questionsType, int numberOfCorrectAnswers) {
    dataquarvel->questions_on = educational ? 1 : 0;
    dataquarvel->question_type = questionsType;
    dataquarvel->questions_correct = numberOfCorrectAnswers;
}

void CollectData::ADDtoListOfTouchingWhenFingerNotUpButDockOrLoose() {
    // Once recording is off nothing is appended, so a call after the STOP operation adds no entry.
    // The frame counter is not cleared here; STOP does that.
    if (m_recordsTouches && !m_fingersDown.empty()) {
        touchingTimesList.push_back(currentTimeTouchedFrame);
    }
}

void CollectData::STOPRecordingFramesTouchedPlayerInRound() {
    m_recordsTouches = false;
    m_listensFirstTouch = false;
    m_fingersDown.clear();
    // Must stand between the last append and the clear below, as the statistics are read from the
    // list itself.
    UpdateDataForFramesTouchedPlayer();
    touchingTimesList.clear();
    // The touch in progress was counted with this round; its frames must not open the next one.
    currentTimeTouchedFrame = 0.0f;
}

void CollectData::UpdateTimeshintPressedByThePlayerToDB(int timesHintsPressed) {
    dataquarvel->hint_pressed = timesHintsPressed;
}

void CollectData::UpdateGameInteractionDB(int attempts, int highScore) {
    // Closes the round for key reports. The counters themselves survive until the next round
    // start, so the loop below still copies this round's totals.
    proteinIds.clear();
    Dataquarvel& record = *dataquarvel;
    record.attempts_dock = attempts;
    record.high_score = highScore;
    for (std::size_t slot = 0; slot < kSlots; ++slot) {
        record.*kSelectedFields[slot] = this->*kSelectedCounters[slot];
        record.*kRotatedFields[slot] = this->*kRotatedCounters[slot];
    }
}

void CollectData::UpdateDataForFramesTouchedPlayer() {
    Dataquarvel& record = *dataquarvel;
    // Written ahead of the early return, so a round without touches records 0 drags rather than
    // the previous count.
    record.how_many_drags = static_cast<int>(touchingTimesList.size());
    if (touchingTimesList.empty()) {
        record.drag_average = 0.0f;
        record.drag_max = 0.0f;
        record.drag_min = 0.0f;
        record.drag_std = 0.0f;
        return;
    }
    // Copied to double so the sum loses less precision and the values fit the span CalculateStdDev
    // takes.
    std::vector<double> values(touchingTimesList.begin(), touchingTimesList.end());
    const double sum = std::accumulate(values.begin(), values.end(), 0.0);
    record.drag_average = static_cast<float>(sum / static_cast<double>(values.size()));
    // Yields iterators into the list, which may be dereferenced because the empty case has already
    // returned.
    const auto [lowest, highest] = std::minmax_element(touchingTimesList.begin(), touchingTimesList.end());
    record.drag_min = *lowest;
    record.drag_max = *highest;
    record.drag_std = values.size() >= 2 ? static_cast<float>(CalculateStdDev(values)) : 0.0f;
}

double CollectData::CalculateStdDev(std::span<const double> values) {
    // Keeps the divisor below, count - 1, from being 0 for one value, or wrapping around for none
    // since the count is unsigned.
    if (values.size() < 2) {
        return 0.0;
    }
    const double mean =
        std::accumulate(values.begin(), values.end(), 0.0) / static_cast<double>(values.size());
    double squares = 0.0;
    for (double v : values) {
        squares += (v - mean) * (v - mean);
    }
    // For 2, 4 and 6 the mean is 4 and the squares add up to 8; 8 / 2 is 4, so the result is 2.
    return std::sqrt(squares / static_cast<double>(values.size() - 1));
}

} // namespace qv::telemetry
