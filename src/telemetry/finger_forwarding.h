#pragma once

// Connects a scene's finger manager to its recorder. Header-only and written against the manager's
// three public events, so the telemetry needs nothing of the touch package to build; the code that
// owns both (the level scene's round play) calls it once, when the recorder and the manager exist:
//
//     forwardFingerEvents(*fingerManager, *recorder,
//                         [input] { auto s = input->screenSize(); return Vec2{float(s.w), float(s.h)}; });
//
// The handlers hold the recorder by handle: once it is gone they do nothing, so nothing has to be
// removed from the manager, and a manager that goes first takes its handlers with it.

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "telemetry/collect_data.h"

namespace qv::telemetry {

/// Forwards every finger down, held and up event of `manager` (whose `fingerDown`, `fingerHeld` and
/// `fingerUp` events hand over a finger with `index` and `screenPosition`) to `recorder`.
/// `screenSize` returns the screen's size in pixels at the moment of the event.
template <class FingerManagerT, class ScreenSizeFn>
void forwardFingerEvents(FingerManagerT& manager, CollectData& recorder, ScreenSizeFn screenSize) {
    const Ref<CollectData> target(&recorder);
    (void)manager.fingerDown.add([target, screenSize](const auto& finger) {
        if (CollectData* r = target.get()) {
            r->HandleOnFingerDown(FingerTouch{finger.index, finger.screenPosition, screenSize()});
        }
    });
    (void)manager.fingerHeld.add([target, screenSize](const auto& finger) {
        if (CollectData* r = target.get()) {
            r->handle_onFingerSet(FingerTouch{finger.index, finger.screenPosition, screenSize()});
        }
    });
    (void)manager.fingerUp.add([target, screenSize](const auto& finger) {
        if (CollectData* r = target.get()) {
            r->OnFingerUp(FingerTouch{finger.index, finger.screenPosition, screenSize()});
        }
    });
}

} // namespace qv::telemetry
