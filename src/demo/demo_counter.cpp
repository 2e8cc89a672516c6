/*
 * Follows a spawner's running count from the event it raises, and logs greetings on start or on
 * request. The counter's subscription lasts from enable to disable, with the stored token linking
 * the two.
 */
#include "demo/demo_counter.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"

namespace qv::demo {

QV_REGISTER_COMPONENT(DemoCounter);
QV_REGISTER_COMPONENT(DemoGreeter);

void DemoCounter::reflect(ComponentBuilder<DemoCounter>& b) { b.field("spawner", &DemoCounter::spawner); }

void DemoCounter::onEnable() {
    if (spawner) {
        // The handler captures `this`, so onDisable must remove it by this token before the
        // counter goes away.
        m_token = spawner->OnSpawned.add([this](int n) { HandleOnSpawned(n); });
    }
}

void DemoCounter::onDisable() {
    if (spawner) {
        spawner->OnSpawned.remove(m_token);
    }
}

void DemoCounter::HandleOnSpawned(int count) {
    // The event carries the total so far, not an increment, so it is stored rather than added.
    m_seen = count;
    logInfo("DEMO: [counter] " + std::to_string(count) + " orbs spawned");
}

void DemoGreeter::reflect(ComponentBuilder<DemoGreeter>& b) {
    b.field("text", &DemoGreeter::text).op("Say", &DemoGreeter::Say);
}

void DemoGreeter::onStart() { logInfo("DEMO: [" + gameObject().name() + "] " + text); }

void DemoGreeter::onDestroy() {}

void DemoGreeter::Say(std::string suffix) { logInfo("DEMO: [" + gameObject().name() + "] " + text + suffix); }

} // namespace qv::demo
