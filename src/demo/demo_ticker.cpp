/*
 * Drives two timed behaviours from the start of a scene: a repeating tick that invokes a binding,
 * and a one-off slide into place.
 */
#include "demo/demo_ticker.h"

#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "platform/tween/easing.h"
#include "platform/tween/tween.h"

namespace qv::demo {

QV_REGISTER_COMPONENT(DemoTicker);
QV_REGISTER_COMPONENT(DemoTweenIn);

void DemoTicker::reflect(ComponentBuilder<DemoTicker>& b) {
    b.field("startDelay", &DemoTicker::startDelay)
        .field("interval", &DemoTicker::interval)
        .field("onTick", &DemoTicker::onTick);
}

void DemoTicker::onStart() { startRoutine(tick()); }

Routine DemoTicker::tick() {
    co_await wait(startDelay);
    for (;;) {
        // Counted before the call, so the first tick passes 1 to the binding.
        ++m_ticks;
        onTick.invoke(ArgValue{m_ticks});
        co_await wait(interval);
    }
}

void DemoTweenIn::reflect(ComponentBuilder<DemoTweenIn>& b) {
    b.field("offset", &DemoTweenIn::offset)
        .field("seconds", &DemoTweenIn::seconds)
        .field("ease", &DemoTweenIn::ease)
        .field("delay", &DemoTweenIn::delay);
}

void DemoTweenIn::onStart() {
    auto curve = easeFromName(ease);
    // An unknown curve name is only a warning: the slide still runs, with a linear curve.
    if (!curve) {
        logWarning("DEMO: [" + gameObject().name() + "] unknown easing curve '" + ease + "'");
        curve = Ease::Linear;
    }
    // The offset is added to the resting position: an object at y = 1 with the default offset
    // starts from y = -2.
    Tween::moveFrom(gameObject(), transform().position() + offset, seconds, *curve).delay(delay);
}

} // namespace qv::demo
