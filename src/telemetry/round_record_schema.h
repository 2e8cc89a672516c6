#pragma once

// The research server's view of one round: the 43 form fields in wire order, their types, the path
// they are posted to and the version of this layout. Header-only and free of the engine, so that the
// collector tool checks incoming forms against the very table the game sends from.

#include <array>
#include <cstddef>
#include <string_view>

namespace qv::telemetry {

/// How a field's value is written on the wire.
enum class WireType {
    Int,   ///< a 32-bit integer as plain decimal text: optional '-', digits
    Float, ///< a 32-bit float in the short general form: up to 7 significant digits, '.' always
};

/// One form field: its name on the wire and the name of the `Dataquarvel` field it carries. The two
/// differ only for field 19 ("question_on" carries `questions_on`).
struct WireField {
    std::string_view wireName;
    std::string_view recordName;
    WireType type;
};

/// Number of fields in a round's form.
inline constexpr std::size_t kRoundFieldCount = 43;

/// Version of the round layout below. Bumped whenever a field is added, removed, renamed, retyped
/// or moved; the collector stores it with its database and reports it.
inline constexpr int kRoundSchemaVersion = 1;

/// Path of the research endpoint that takes one round per POST (appended to the endpoint's base).
inline constexpr std::string_view kResearchEndpointPath = "quarvel2halfD/AddToDB.php";

/// The fields in the order they are added to the form (which is also the record's declaration order).
inline constexpr std::array<WireField, kRoundFieldCount> kRoundFields{{
    {"random_id", "random_id", WireType::Int},
    {"key_id_1", "key_id_1", WireType::Int},
    {"key_id_2", "key_id_2", WireType::Int},
    {"key_id_3", "key_id_3", WireType::Int},
    {"key_id_4", "key_id_4", WireType::Int},
    {"dock_id", "dock_id", WireType::Int},
    {"key_id_1_rot_z", "key_id_1_rot_z", WireType::Float},
    {"key_id_2_rot_z", "key_id_2_rot_z", WireType::Float},
    {"key_id_3_rot_z", "key_id_3_rot_z", WireType::Float},
    {"key_id_4_rot_z", "key_id_4_rot_z", WireType::Float},
    {"key_id_1_pos_x", "key_id_1_pos_x", WireType::Float},
    {"key_id_2_pos_x", "key_id_2_pos_x", WireType::Float},
    {"key_id_3_pos_x", "key_id_3_pos_x", WireType::Float},
    {"key_id_4_pos_x", "key_id_4_pos_x", WireType::Float},
    {"current_round", "current_round", WireType::Int},
    {"docked", "docked", WireType::Int},
    {"time_completed_round", "time_completed_round", WireType::Float},
    {"current_score", "current_score", WireType::Int},
    {"question_on", "questions_on", WireType::Int},
    {"question_type", "question_type", WireType::Int},
    {"questions_correct", "questions_correct", WireType::Int},
    {"attempts_dock", "attempts_dock", WireType::Int},
    {"initial_touch_pos_x", "initial_touch_pos_x", WireType::Float},
    {"initial_touch_pos_y", "initial_touch_pos_y", WireType::Float},
    {"key_id_1_times_selected", "key_id_1_times_selected", WireType::Int},
    {"key_id_2_times_selected", "key_id_2_times_selected", WireType::Int},
    {"key_id_3_times_selected", "key_id_3_times_selected", WireType::Int},
    {"key_id_4_times_selected", "key_id_4_times_selected", WireType::Int},
    {"key_id_1_times_rotate", "key_id_1_times_rotate", WireType::Int},
    {"key_id_2_times_rotate", "key_id_2_times_rotate", WireType::Int},
    {"key_id_3_times_rotate", "key_id_3_times_rotate", WireType::Int},
    {"key_id_4_times_rotate", "key_id_4_times_rotate", WireType::Int},
    {"high_score", "high_score", WireType::Int},
    {"drag_average", "drag_average", WireType::Float},
    {"drag_std", "drag_std", WireType::Float},
    {"drag_min", "drag_min", WireType::Float},
    {"drag_max", "drag_max", WireType::Float},
    {"hint_pressed", "hint_pressed", WireType::Int},
    {"first_touch_time", "first_touch_time", WireType::Float},
    {"isMover", "isMover", WireType::Int},
    {"how_many_drags", "how_many_drags", WireType::Int},
    {"timer_of_level", "timer_of_level", WireType::Float},
    {"gravity", "gravity", WireType::Int},
}};

/// Name of the request header that carries a record's idempotency key on every send of it.
inline constexpr std::string_view kIdempotencyKeyHeader = "Idempotency-Key";

} // namespace qv::telemetry
