#pragma once

#include "platform/net/http_client.h"

#include <cstddef>
#include <string>

namespace qv::telemetry {

/// The shared round record: what one round of the docking puzzle measured, in the order (and with
/// the names) the research form carries it. One record serves the whole run (`Shared()`); the
/// recorder (`CollectData`) writes it during a round, and a round's upload takes a copy of all 43
/// values (`toForm`) at the moment the round ends. Nothing in it names the player.
///
/// Units: positions in world units, rotations in degrees about z, times in seconds, touch lengths
/// in frames, touch positions as fractions of the screen's width and height.
struct Dataquarvel {
    int random_id = 0;
    int key_id_1 = 0;
    int key_id_2 = 0;
    int key_id_3 = 0;
    int key_id_4 = 0;
    int dock_id = 0;
    float key_id_1_rot_z = 0.0f;
    float key_id_2_rot_z = 0.0f;
    float key_id_3_rot_z = 0.0f;
    float key_id_4_rot_z = 0.0f;
    float key_id_1_pos_x = 0.0f;
    float key_id_2_pos_x = 0.0f;
    float key_id_3_pos_x = 0.0f;
    float key_id_4_pos_x = 0.0f;
    int current_round = 0;
    int docked = 0;
    float time_completed_round = 0.0f;
    int current_score = 0;
    /// Sent as "question_on".
    int questions_on = 0;
    int question_type = 0;
    int questions_correct = 0;
    int attempts_dock = 0;
    float initial_touch_pos_x = 0.0f;
    float initial_touch_pos_y = 0.0f;
    int key_id_1_times_selected = 0;
    int key_id_2_times_selected = 0;
    int key_id_3_times_selected = 0;
    int key_id_4_times_selected = 0;
    int key_id_1_times_rotate = 0;
    int key_id_2_times_rotate = 0;
    int key_id_3_times_rotate = 0;
    int key_id_4_times_rotate = 0;
    int high_score = 0;
    float drag_average = 0.0f;
    float drag_std = 0.0f;
    float drag_min = 0.0f;
    float drag_max = 0.0f;
    int hint_pressed = 0;
    float first_touch_time = 0.0f;
    int isMover = 0;
    int how_many_drags = 0;
    float timer_of_level = 0.0f;
    int gravity = 0;

    /// The one record of the run, referenced by every level scene. It is never cleared as a whole
    /// by the game; tests reset it with `Dataquarvel::Shared() = {}`.
    [[nodiscard]] static Dataquarvel& Shared();

    /// The value of form field `index` (0-based, wire order) as wire text; see `wire_number.h`.
    [[nodiscard]] std::string wireValue(std::size_t index) const;

    bool operator==(const Dataquarvel&) const = default;
};

/// The 43 form fields of `record`, in wire order, with their wire names ("question_on" for
/// `questions_on`) and wire texts. This is the snapshot a round's upload carries.
[[nodiscard]] FormFields toForm(const Dataquarvel& record);

} // namespace qv::telemetry
