/*
 * Keeps the sharing switch in the preference store and carries each change to the sending side.
 * The stored value says what was chosen, and the uploader's endpoint says whether anything can be
 * sent; the two are asked separately. Reads go to the store each time, so no copy here can go
 * stale.
 */
#include "telemetry/research_sharing.h"

#include "platform/core/log.h"
#include "platform/outbox/outbox_service.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/engine.h"
#include "telemetry/telemetry_uploader.h"

namespace qv::telemetry {

bool researchSharingDefault() {
#if defined(QUARVEL_RESEARCH_BUILD) && QUARVEL_RESEARCH_BUILD
    return true;
#else
    return false;
#endif
}

bool isResearchSharingEnabled() {
    return Prefs::getInt(kResearchSharingKey, researchSharingDefault() ? 1 : 0) != 0;
}

bool isResearchSharingAvailable() {
    const auto* uploader = Engine::current().service<TelemetryUploader>();
    return !uploader || uploader->hasEndpoint();
}

void setResearchSharingEnabled(bool enabled) {
    Prefs::setInt(kResearchSharingKey, enabled ? 1 : 0);
    Engine& engine = Engine::current();
    if (auto* uploader = engine.service<TelemetryUploader>()) {
        // Only switching on stops here. Switching off goes on to the uploader even without an
        // endpoint, so that records queued earlier are still withdrawn.
        if (enabled && !uploader->hasEndpoint()) {
            logInfo(
                "TELEMETRY: [sharing] no research endpoint is set in this copy of the game; no rounds are "
                "queued");
            return;
        }
        uploader->setSharingEnabled(enabled);
    } else if (auto* outbox = engine.service<OutboxService>(); outbox && !enabled) {
        (void)outbox->store().clear();
    }
    logInfo(enabled ? "TELEMETRY: [sharing] on: rounds are queued for the research endpoint"
                    : "TELEMETRY: [sharing] off: no rounds are queued, and the queued ones were deleted");
}

} // namespace qv::telemetry
