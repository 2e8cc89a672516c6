/*
 * Turns the shared round record into the text form that an upload posts. A table of member
 * pointers lists the record's fields in wire order, and compile-time checks hold it against the
 * schema's wire table, so one index means the same field in both. toForm walks that index range,
 * taking each name from the wire table and each text from wireValue. The form holds its own
 * strings, so later writes to the record do not reach a form already built.
 */
#include "telemetry/dataquarvel.h"

#include "telemetry/round_record_schema.h"
#include "telemetry/wire_number.h"

#include <array>

namespace qv::telemetry {
namespace {

// One record field by member pointer; exactly one of the two is set.
struct Member {
    std::string_view name;
    int Dataquarvel::*asInt = nullptr;
    float Dataquarvel::*asFloat = nullptr;
};

constexpr Member intMember(std::string_view name, int Dataquarvel::*m) { return Member{name, m, nullptr}; }
constexpr Member floatMember(std::string_view name, float Dataquarvel::*m) {
    return Member{name, nullptr, m};
}

// The member's own name is spelled once, by the macro, so a table entry cannot name one field and
// point at another.
#define QV_INT(f) intMember(#f, &Dataquarvel::f)
#define QV_FLOAT(f) floatMember(#f, &Dataquarvel::f)

// Entry i is paired with entry i of kRoundFields, so a new field must go at the same position in
// both tables, or the build stops.
constexpr std::array<Member, kRoundFieldCount> kMembers{{
    QV_INT(random_id),
    QV_INT(key_id_1),
    QV_INT(key_id_2),
    QV_INT(key_id_3),
    QV_INT(key_id_4),
    QV_INT(dock_id),
    QV_FLOAT(key_id_1_rot_z),
    QV_FLOAT(key_id_2_rot_z),
    QV_FLOAT(key_id_3_rot_z),
    QV_FLOAT(key_id_4_rot_z),
    QV_FLOAT(key_id_1_pos_x),
    QV_FLOAT(key_id_2_pos_x),
    QV_FLOAT(key_id_3_pos_x),
    QV_FLOAT(key_id_4_pos_x),
    QV_INT(current_round),
    QV_INT(docked),
    QV_FLOAT(time_completed_round),
    QV_INT(current_score),
    QV_INT(questions_on),
    QV_INT(question_type),
    QV_INT(questions_correct),
    QV_INT(attempts_dock),
    QV_FLOAT(initial_touch_pos_x),
    QV_FLOAT(initial_touch_pos_y),
    QV_INT(key_id_1_times_selected),
    QV_INT(key_id_2_times_selected),
    QV_INT(key_id_3_times_selected),
    QV_INT(key_id_4_times_selected),
    QV_INT(key_id_1_times_rotate),
    QV_INT(key_id_2_times_rotate),
    QV_INT(key_id_3_times_rotate),
    QV_INT(key_id_4_times_rotate),
    QV_INT(high_score),
    QV_FLOAT(drag_average),
    QV_FLOAT(drag_std),
    QV_FLOAT(drag_min),
    QV_FLOAT(drag_max),
    QV_INT(hint_pressed),
    QV_FLOAT(first_touch_time),
    QV_INT(isMover),
    QV_INT(how_many_drags),
    QV_FLOAT(timer_of_level),
    QV_INT(gravity),
}};

#undef QV_INT
#undef QV_FLOAT

// The record and the wire table must agree field by field: name, kind and position.
constexpr bool membersMatchWire() {
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        const Member& m = kMembers[i];
        const WireField& w = kRoundFields[i];
        if (m.name != w.recordName) {
            return false;
        }
        // An Int wire field needs asInt set and any other type needs it null, so a member of the
        // wrong kind is caught in both directions.
        if ((w.type == WireType::Int) != (m.asInt != nullptr)) {
            return false;
        }
    }
    return true;
}
static_assert(membersMatchWire(), "Dataquarvel's fields and the wire table disagree");
// Each of the 43 fields takes 4 bytes, 172 in all. A member added to the struct but not to the
// tables makes it larger, which the loop above would not notice.
static_assert(sizeof(Dataquarvel) == kRoundFieldCount * 4,
              "Dataquarvel holds a field the wire does not carry");

} // namespace

Dataquarvel& Dataquarvel::Shared() {
    static Dataquarvel record;
    return record;
}

std::string Dataquarvel::wireValue(std::size_t index) const {
    // at() throws std::out_of_range for an index of 43 or more instead of reading past the table.
    const Member& m = kMembers.at(index);
    return m.asInt != nullptr ? formatWireInt(this->*m.asInt) : formatWireFloat(this->*m.asFloat);
}

FormFields toForm(const Dataquarvel& record) {
    FormFields fields;
    fields.reserve(kRoundFieldCount);
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        fields.emplace_back(std::string(kRoundFields[i].wireName), record.wireValue(i));
    }
    return fields;
}

} // namespace qv::telemetry
