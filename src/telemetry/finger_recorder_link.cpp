/*
 * When the link starts, it looks up the scene's finger manager and recorder once and subscribes
 * the recorder to the manager's events; if either is missing, it warns and connects nothing.
 */
#include "telemetry/finger_recorder_link.h"

#include "platform/core/log.h"
#include "platform/input/finger_manager.h"
#include "platform/input/input_service.h"
#include "platform/scene/engine.h"
#include "telemetry/collect_data.h"
#include "telemetry/finger_forwarding.h"

namespace qv::telemetry {

QV_REGISTER_COMPONENT(FingerRecorderLink);

void FingerRecorderLink::onStart() {
    auto* manager = engine().findObjectOfType<FingerManager>(true);
    auto* recorder = engine().findObjectOfType<CollectData>(true);
    if (!manager || !recorder) {
        logWarning("TELEMETRY: [" + gameObject().name() +
                   "] no finger manager or no recorder in the scene; touches are not recorded");
        return;
    }
    // The handlers capture the engine, not this component, so they do not depend on the link
    // staying alive.
    Engine* owner = &engine();
    forwardFingerEvents(*manager, *recorder, [owner]() {
        auto* input = owner->service<InputService>();
        const PixelSize size = input ? input->screenSize() : kDefaultScreenSize;
        return Vec2{static_cast<float>(size.w), static_cast<float>(size.h)};
    });
}

} // namespace qv::telemetry
