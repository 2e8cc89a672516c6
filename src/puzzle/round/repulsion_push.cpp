/*
 * Pushes a repelled key and, if asked, halts it after a delay. Without level settings in the scene
 * at start, both tuning values keep their defaults, and a `force` of 0 moves nothing.
 */
#include "puzzle/round/repulsion_push.h"

#include "platform/physics/rigidbody2d.h"
#include "platform/scene/engine.h"
#include "puzzle/session/level_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(RepulsionPush);

void RepulsionPush::reflect(ComponentBuilder<RepulsionPush>& b) {
    b.field("stopDelayRepulsion", &RepulsionPush::stopDelayRepulsion);
}

void RepulsionPush::onStart() {
    if (const LevelManagerPuzzle* level = engine().findObjectOfType<LevelManagerPuzzle>()) {
        force = level->RepulsionForce;
        DelayToStopPushedProtein = level->DelayToStopPushedProtein;
    }
}

void RepulsionPush::TriggerPushOnProtein(const Collision2D& collision, Rigidbody2D& body) {
    if (collision.contacts.empty()) {
        return;
    }
    // With `force` 50 and a normal of (0, 1) the key receives (0, -50).
    body.addForce(collision.contacts.front().normal * -force, ForceMode2D::Force);
    if (stopDelayRepulsion) {
        // Each push starts its own timer, and earlier ones keep running.
        startRoutine(StopPushedProteinAfterDelay(Ref<Rigidbody2D>(&body)));
    }
}

Routine RepulsionPush::StopPushedProteinAfterDelay(Ref<Rigidbody2D> body) {
    co_await wait(DelayToStopPushedProtein);
    if (Rigidbody2D* live = body.get()) {
        live->setVelocity(Vec2{});
    }
}

} // namespace qv::puzzle
