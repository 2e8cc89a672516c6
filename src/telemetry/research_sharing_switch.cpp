/*
 * Shows the sharing choice through a toggle, a label and a note, and stores a new choice. onStart
 * sets all three once from the availability and the stored value; SetSharing is the way back,
 * writing through setResearchSharingEnabled. The toggle is reached by operation name, so this code
 * needs no toggle type.
 */
#include "telemetry/research_sharing_switch.h"

#include "platform/core/log.h"
#include "platform/data/binding.h"
#include "platform/scene/game_object.h"
#include "telemetry/research_sharing.h"

namespace qv::telemetry {

QV_REGISTER_COMPONENT(ResearchSharingSwitch);

void ResearchSharingSwitch::reflect(ComponentBuilder<ResearchSharingSwitch>& b) {
    b.field("toggle", &ResearchSharingSwitch::toggle)
        .field("label", &ResearchSharingSwitch::label)
        .field("unavailableNote", &ResearchSharingSwitch::unavailableNote)
        .op("SetSharing", &ResearchSharingSwitch::SetSharing);
}

namespace {

/// Calls the bool operation `name` on the first component of `object` that has one.
bool callBoolOperation(GameObject& object, const char* name, bool value) {
    for (const auto& c : object.components()) {
        const ComponentType* type = c->type();
        const OperationInfo* op = type ? type->findOperation(name) : nullptr;
        // An operation of that name with another argument kind is passed over, and later
        // components are still tried.
        if (op && op->argKind == ArgKind::Bool) {
            op->call(*c, ArgValue{value});
            return true;
        }
    }
    return false;
}

} // namespace

void ResearchSharingSwitch::onStart() {
    const bool available = isResearchSharingAvailable();
    if (GameObject* words = label.get()) {
        // The label is hidden only when the note can take its place; without a note it stays
        // visible even if sharing is unavailable.
        words->setActive(available || !unavailableNote);
    }
    if (GameObject* note = unavailableNote.get()) {
        note->setActive(!available);
    }
    GameObject* object = toggle.get();
    if (!object) {
        return;
    }
    // The toggle shows the stored choice; moving it there must not store it again.
    if (!callBoolOperation(*object, "SetIsOnWithoutNotify", available && isResearchSharingEnabled())) {
        logWarning("TELEMETRY: [" + object->name() + "] no toggle to show the research sharing choice");
        return;
    }
    if (!available) {
        (void)callBoolOperation(*object, "SetInteractable", false);
    }
}

void ResearchSharingSwitch::SetSharing(bool on) {
    setResearchSharingEnabled(on);
    logInfo(std::string("TELEMETRY: [sharing] anonymous play data for research ") +
            (on ? "shared" : "not shared"));
}

} // namespace qv::telemetry
