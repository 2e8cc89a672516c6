/*
 * Spins and lifts its object every frame and, at start, schedules the object's destruction.
 */
#include "demo/demo_orb.h"

#include "platform/scene/engine.h"

namespace qv::demo {

QV_REGISTER_COMPONENT(DemoOrb);

void DemoOrb::reflect(ComponentBuilder<DemoOrb>& b) {
    b.field("spin", &DemoOrb::spin).field("rise", &DemoOrb::rise).field("lifetime", &DemoOrb::lifetime);
}

void DemoOrb::onStart() { engine().destroy(&gameObject(), lifetime); }

void DemoOrb::update() {
    // Scaling by frame time makes speed independent of frame rate: 90 degrees per second over 0.02
    // s turns 1.8.
    const float dt = engine().clock().deltaTime();
    transform().rotate(spin * dt);
    transform().translate({0.0f, rise * dt});
}

} // namespace qv::demo
