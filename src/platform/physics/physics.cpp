/*
 * Lets game code query physics without holding a service: each free function looks up the current
 * engine's service on every call and forwards its arguments unchanged. Without an engine or a
 * service the result is a null pointer, an empty list or a default RaycastHit2D, so callers need
 * no check of their own beforehand.
 */
#include "platform/physics/physics.h"

#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv {

// Both accessors dereference collider unchecked, so it must be set and still alive.
GameObject& Collision2D::gameObject() const { return collider->gameObject(); }
Transform& Collision2D::transform() const { return collider->transform(); }

namespace Physics2D {

PhysicsService* service() {
    // hasCurrent() is asked first so that current() is reached only when there is an engine.
    return Engine::hasCurrent() ? Engine::current().service<PhysicsService>() : nullptr;
}

Collider2D* overlapPoint(Vec2 point, uint32_t layerMask) {
    PhysicsService* s = service();
    return s ? s->overlapPoint(point, layerMask) : nullptr;
}

std::vector<Collider2D*> overlapPointAll(Vec2 point, uint32_t layerMask) {
    PhysicsService* s = service();
    return s ? s->overlapPointAll(point, layerMask) : std::vector<Collider2D*>{};
}

Collider2D* overlapCircle(Vec2 centre, float radius, uint32_t layerMask) {
    PhysicsService* s = service();
    return s ? s->overlapCircle(centre, radius, layerMask) : nullptr;
}

std::vector<Collider2D*> overlapCircleAll(Vec2 centre, float radius, uint32_t layerMask) {
    PhysicsService* s = service();
    return s ? s->overlapCircleAll(centre, radius, layerMask) : std::vector<Collider2D*>{};
}

RaycastHit2D raycast(Vec2 origin, Vec2 direction, float distance, uint32_t layerMask) {
    PhysicsService* s = service();
    return s ? s->raycast(origin, direction, distance, layerMask) : RaycastHit2D{};
}

std::vector<RaycastHit2D> raycastAll(Vec2 origin, Vec2 direction, float distance, uint32_t layerMask) {
    PhysicsService* s = service();
    return s ? s->raycastAll(origin, direction, distance, layerMask) : std::vector<RaycastHit2D>{};
}

} // namespace Physics2D
} // namespace qv
