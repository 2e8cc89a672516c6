/*
 * Counts one key's selections and rotations and passes each on to the recorder under the key's
 * matching id. onStart must run first: it finds the recorder, zeroes the tallies and settles the
 * id. After that, each Send call raises the local tally and reports an increment of 1, not the
 * running total.
 */
#include "telemetry/info_touch_db.h"

#include "platform/data/registry.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/scene/transform.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace qv::telemetry {

QV_REGISTER_COMPONENT(InfoTouchDB);

namespace {

constexpr std::string_view kMarkerType = "CheckToPoint";
constexpr std::string_view kMarkerField = "proteinKeyMatchingID";

// Depth-first search: the object's own components come before its children, and the first integer
// id found ends it. A marker whose field is missing or not an integer is passed over and the
// search goes on.
std::optional<int> markerIdOn(const GameObject& object) {
    for (Component* c : object.getComponents<Component>()) {
        const ComponentType* type = c->type();
        if (type == nullptr || type->name != kMarkerType) {
            continue;
        }
        if (const FieldInfo* field = type->findField(kMarkerField)) {
            const nlohmann::json value = field->write(*c);
            if (value.is_number_integer()) {
                return value.get<int>();
            }
        }
    }
    for (Transform* child : object.transform().children()) {
        if (auto id = markerIdOn(child->gameObject())) {
            return id;
        }
    }
    return std::nullopt;
}

} // namespace

void InfoTouchDB::reflect(ComponentBuilder<InfoTouchDB>& b) {
    b.field("KeyID", &InfoTouchDB::KeyID)
        .op("SendSelectedKey", &InfoTouchDB::SendSelectedKey)
        .op("SendRotatedKey", &InfoTouchDB::SendRotatedKey);
}

void InfoTouchDB::onStart() {
    collectdata = Ref<CollectData>(engine().findObjectOfType<CollectData>());
    NumberOfTimeSelected = 0;
    NumberOfTimeRotated = 0;
    if (auto id = markerIdOn(gameObject())) {
        KeyID = *id;
    }
}

void InfoTouchDB::SendSelectedKey() {
    NumberOfTimeSelected += 1;
    if (CollectData* recorder = collectdata.get()) {
        recorder->UpdateNumberOfTimeSelectedKey(KeyID, 1);
    }
}

void InfoTouchDB::SendRotatedKey() {
    NumberOfTimeRotated += 1;
    if (CollectData* recorder = collectdata.get()) {
        recorder->UpdateNumberOfTimeRotatedKey(KeyID, 1);
    }
}

} // namespace qv::telemetry
