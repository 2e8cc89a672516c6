/*
 * Runs a timed spawning sequence as one coroutine started with the component, announcing each
 * successful spawn and ending in an optional scene change.
 */
#include "demo/demo_spawner.h"

#include "platform/core/log.h"
#include "platform/data/scene_loader.h"
#include "platform/scene/engine.h"

namespace qv::demo {

QV_REGISTER_COMPONENT(DemoSpawner);

void DemoSpawner::reflect(ComponentBuilder<DemoSpawner>& b) {
    b.field("orb", &DemoSpawner::orb)
        .field("count", &DemoSpawner::count)
        .field("interval", &DemoSpawner::interval)
        .field("endDelay", &DemoSpawner::endDelay)
        .field("nextScene", &DemoSpawner::nextScene)
        .field("area", &DemoSpawner::area);
}

void DemoSpawner::onStart() { startRoutine(spawnAll()); }

Routine DemoSpawner::spawnAll() {
    for (int i = 0; i < count; ++i) {
        // The wait comes first, so with the defaults the fifth orb appears at about 2.5 s and the
        // sequence ends at about 3.5 s.
        co_await wait(interval);
        Random& random = engine().random();
        Vec3 at{random.range(-area.x, area.x), random.range(-area.y, area.y), 0.0f};
        // A failed spawn still uses up its turn but is not counted, so the total can stay below
        // `count`.
        if (spawn(orb, at, random.range(0.0f, 360.0f))) {
            ++m_spawned;
            if (OnSpawned.hasHandlers()) {
                OnSpawned.raise(m_spawned);
            }
        }
    }
    co_await wait(endDelay);
    if (!nextScene.empty()) {
        logInfo("DEMO: [spawner] all " + std::to_string(m_spawned) + " orbs out; loading " + nextScene);
        engine().loadScene(nextScene);
    }
}

} // namespace qv::demo
