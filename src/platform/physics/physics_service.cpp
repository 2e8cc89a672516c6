/*
 * Forms the public face of the physics service: settings, layer matrix and queries are checked or
 * shaped here and then passed to Impl, which holds the worlds, colliders, bodies and contact
 * pairs. The engine drives it through three hooks: fixedStep advances the simulation, lateUpdate
 * sweeps dead entries, and sceneUnloading drops what belongs to a scene. The layer matrix is one
 * 32-bit mask per layer and is kept symmetric by both of its setters, which then refilter
 * everything.
 */
#include "platform/physics/physics_service.h"

#include "platform/core/log.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/point_effector2d.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>

namespace qv {

PhysicsService::PhysicsService() : m_impl(std::make_unique<Impl>(*this)) {}

PhysicsService::~PhysicsService() {
    // Components normally leave with their scenes first; any left over forget the worlds.
    for (Collider2D* c : m_impl->colliders) {
        c->m_fixtures.clear();
        c->m_body = nullptr;
        c->m_ownBody = nullptr;
        c->m_world = nullptr;
        // With m_service null, the collider's own destructor will not call into the Impl that is
        // about to be freed.
        c->m_service = nullptr;
    }
    for (Rigidbody2D* rb : m_impl->bodies) {
        rb->m_body = nullptr;
        rb->m_world = nullptr;
        rb->m_service = nullptr;
    }
}

void PhysicsService::setGravity(Vec2 gravity) {
    m_gravity = gravity;
    // Reaches the worlds that exist now; m_gravity keeps the value beyond them.
    for (auto& w : m_impl->worlds) {
        w->world->SetGravity(toB2(gravity));
    }
}

void PhysicsService::setIterations(int velocityIterations, int positionIterations) {
    // Counts below 1 are raised to 1, so (0, -2) becomes one iteration of each kind.
    m_impl->velocityIterations = std::max(1, velocityIterations);
    m_impl->positionIterations = std::max(1, positionIterations);
}

bool PhysicsService::layersCollide(int a, int b) const {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        return false;
    }
    // Reading row a alone is enough, since the setters keep both directions equal.
    return (m_impl->layerMasks[static_cast<size_t>(a)] & layerBit(b)) != 0;
}

void PhysicsService::setLayersCollide(int a, int b, bool collide) {
    if (a < 0 || a >= kLayerCount || b < 0 || b >= kLayerCount) {
        // Names the first bad layer: (3, 40) reports 40, while (-1, 40) reports only -1.
        logError("PHYSICS: [layers] layer " + std::to_string(a < 0 || a >= kLayerCount ? a : b) +
                 " is outside 0..31; the layer matrix is unchanged");
        return;
    }
    auto& masks = m_impl->layerMasks;
    if (collide) {
        // Both rows change together, or layersCollide(a, b) and layersCollide(b, a) would
        // disagree. With a equal to b the same bit is simply written twice.
        masks[static_cast<size_t>(a)] |= layerBit(b);
        masks[static_cast<size_t>(b)] |= layerBit(a);
    } else {
        masks[static_cast<size_t>(a)] &= ~layerBit(b);
        masks[static_cast<size_t>(b)] &= ~layerBit(a);
    }
    m_impl->refilterAll();
}

uint32_t PhysicsService::layerCollisionMask(int layer) const {
    if (layer < 0 || layer >= kLayerCount) {
        return 0;
    }
    return m_impl->layerMasks[static_cast<size_t>(layer)];
}

void PhysicsService::setLayerCollisionMask(int layer, uint32_t mask) {
    if (layer < 0 || layer >= kLayerCount) {
        logError("PHYSICS: [layers] layer " + std::to_string(layer) +
                 " is outside 0..31; the layer matrix is unchanged");
        return;
    }
    // The matrix stays symmetric: row `layer` and column `layer` both take the mask.
    for (int other = 0; other < kLayerCount; ++other) {
        const bool collide = (mask & layerBit(other)) != 0;
        auto& row = m_impl->layerMasks[static_cast<size_t>(other)];
        // Touches only the bit of `layer` in the other rows. For layer 2 and mask 1, row 0 gains
        // bit 2, every other row loses it, and row 2 itself becomes 1 after the loop.
        row = collide ? (row | layerBit(layer)) : (row & ~layerBit(layer));
    }
    m_impl->layerMasks[static_cast<size_t>(layer)] = mask;
    m_impl->refilterAll();
}

Collider2D* PhysicsService::overlapPoint(Vec2 point, uint32_t layerMask) {
    auto all = m_impl->overlapPoint(point, layerMask);
    // The list is ordered by lowest z, then by the order of switching on, so its front is the
    // topmost answer. The whole list is built even for this single result.
    return all.empty() ? nullptr : all.front();
}

std::vector<Collider2D*> PhysicsService::overlapPointAll(Vec2 point, uint32_t layerMask) {
    return m_impl->overlapPoint(point, layerMask);
}

Collider2D* PhysicsService::overlapCircle(Vec2 centre, float radius, uint32_t layerMask) {
    auto all = m_impl->overlapCircle(centre, radius, layerMask);
    return all.empty() ? nullptr : all.front();
}

std::vector<Collider2D*> PhysicsService::overlapCircleAll(Vec2 centre, float radius, uint32_t layerMask) {
    return m_impl->overlapCircle(centre, radius, layerMask);
}

RaycastHit2D PhysicsService::raycast(Vec2 origin, Vec2 direction, float distance, uint32_t layerMask) {
    auto all = m_impl->raycast(origin, direction, distance, layerMask, true);
    return all.empty() ? RaycastHit2D{} : all.front();
}

std::vector<RaycastHit2D> PhysicsService::raycastAll(Vec2 origin, Vec2 direction, float distance,
                                                     uint32_t layerMask) {
    return m_impl->raycast(origin, direction, distance, layerMask, false);
}

void PhysicsService::syncTransforms() { m_impl->sync(); }

std::vector<DebugShape> PhysicsService::debugShapes() const { return m_impl->debugShapes(); }

size_t PhysicsService::touchingPairCount() const {
    return static_cast<size_t>(
        std::count_if(m_impl->pairs.begin(), m_impl->pairs.end(),
                      [](const ContactPair& p) { return p.serial != 0 && p.delivered; }));
}

size_t PhysicsService::worldCount() const { return m_impl->worlds.size(); }

void PhysicsService::fixedStep(Engine& /*engine*/, float dt) {
    m_impl->step(dt);
    // Raised after the step, so a contact hook running inside it reads the number of steps
    // finished before: 0 during the first.
    ++m_stepCount;
}

// Sweeping here keeps the clean-up independent of fixed steps, of which a time scale of 0 runs
// none.
void PhysicsService::lateUpdate(Engine& /*engine*/) { m_impl->sweepDead(); }

void PhysicsService::sceneUnloading(Engine& /*engine*/, Scene& scene) { m_impl->dropScene(scene); }

} // namespace qv
