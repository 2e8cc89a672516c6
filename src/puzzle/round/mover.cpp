/*
 * Moves a child dock along a straight path in two phases. A routine begun in onStart raises the
 * enabling flag after its wait; update does nothing until then, or while the dock or either end
 * marker is missing. It first closes in on the start marker, then sets the position from a
 * fraction that runs up and down between the two markers. The markers are read every frame, so
 * moving them moves the path.
 */
#include "puzzle/round/mover.h"

#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/docking_logic_puzzle.h"

#include <algorithm>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(Mover);

namespace {

/// The engine's approximate equality of positions: closer than 1e-5 world units.
bool samePlace(Vec3 a, Vec3 b) {
    const Vec3 d = a - b;
    return d.x * d.x + d.y * d.y + d.z * d.z < 1e-10f;
}

Vec3 moveTowards(Vec3 from, Vec3 to, float maxStep) {
    const Vec3 d = to - from;
    const float distance = d.length();
    // Within one step the target itself is returned, so the dock lands exactly and samePlace can
    // succeed instead of the dock overshooting.
    if (distance <= maxStep || distance == 0.0f) {
        return to;
    }
    return from + d * (maxStep / distance);
}

Vec3 lerp3(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }

} // namespace

void Mover::reflect(ComponentBuilder<Mover>& b) {
    b.field("speed", &Mover::speed)
        .field("start", &Mover::start)
        .field("end", &Mover::end)
        .op("StopMovingProteinDocking", &Mover::StopMovingProteinDocking);
}

void Mover::onStart() {
    ProteinDock = Ref<DockingLogicPuzzle>(gameObject().getComponentInChildren<DockingLogicPuzzle>(true));
    startRoutine(SetMovingProteinDocking());
}

Routine Mover::SetMovingProteinDocking() {
    co_await wait(1.5f);
    triggerMovingDockProtein = true;
}

void Mover::StopMovingProteinDocking() { triggerMovingDockProtein = false; }

void Mover::update() {
    DockingLogicPuzzle* dock = ProteinDock.get();
    const GameObject* from = start.get();
    const GameObject* to = end.get();
    if (!triggerMovingDockProtein || !dock || !from || !to) {
        return;
    }
    Transform& t = dock->transform();
    const float dt = engine().clock().deltaTime();
    if (!startMoving) {
        t.setPosition(moveTowards(t.position(), from->transform().position(), dt * speed * 4.0f));
        if (!samePlace(t.position(), from->transform().position())) {
            return;
        }
        startMoving = true;
    }
    // The direction starts at -1, so with speed 1 and frames of 0.02 s the first step gives -0.02,
    // is clamped to 0 and turns the direction to +1.
    positionPercent += speed * dt * static_cast<float>(direction);
    t.setPosition(lerp3(from->transform().position(), to->transform().position(),
                        std::clamp(positionPercent, 0.0f, 1.0f)));
    // The direction test allows one turn per end: a fraction still past the end on the next frame
    // would otherwise flip it back.
    if (positionPercent >= 1.0f && direction == 1) {
        direction = -1;
    } else if (positionPercent <= 0.0f && direction == -1) {
        direction = 1;
    }
}

} // namespace qv::puzzle
