#include "telemetry/research_sharing_switch.h"

#include "platform/core/log.h"
#include "platform/data/binding.h"
#include "platform/scene/game_object.h"
#include "telemetry/research_sharing.h"

namespace qv::telemetry {

QV_REGISTER_COMPONENT(ResearchSharingSwitch);

void ResearchSharingSwitch::reflect(ComponentBuilder<ResearchSharingSwitch>& b) {
    b.field("toggle", &ResearchSharingSwitch::toggle).op("SetSharing", &ResearchSharingSwitch::SetSharing);
}

void ResearchSharingSwitch::onStart() {
    GameObject* object = toggle.get();
    if (!object) {
        return;
    }
    // The toggle shows the stored choice; moving it there must not store it again.
    for (const auto& c : object->components()) {
        const ComponentType* type = c->type();
        const OperationInfo* op = type ? type->findOperation("SetIsOnWithoutNotify") : nullptr;
        if (op && op->argKind == ArgKind::Bool) {
            op->call(*c, ArgValue{isResearchSharingEnabled()});
            return;
        }
    }
    logWarning("TELEMETRY: [" + object->name() + "] no toggle to show the research sharing choice");
}

void ResearchSharingSwitch::SetSharing(bool on) {
    setResearchSharingEnabled(on);
    logInfo(std::string("TELEMETRY: [sharing] anonymous play data for research ") +
            (on ? "shared" : "not shared"));
}

} // namespace qv::telemetry
