/*
 * Carries a collider's settings over to the Box2D fixtures that the physics service builds from
 * it. Enabling hands the collider to the service and disabling takes it out; the service owns
 * m_service and m_fixtures, and the methods here test m_service before using it. Offset, trigger
 * and density changes only mark the shape dirty for a later rebuild, while friction, bounciness
 * and layer masks go to the live fixtures at once. The bounds come from the transform and the
 * outline alone, so they also work for an unregistered collider, for which overlapPoint and
 * isTouching return false.
 */
#include "platform/physics/collider2d.h"

#include "platform/core/log.h"
#include "platform/physics/physics_world.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>

namespace qv {

Collider2D::Collider2D() = default;

Collider2D::~Collider2D() {
    // The service keeps raw pointers to its colliders, so one that dies while registered has to
    // leave the list here.
    if (m_service) {
        m_service->m_impl->removeCollider(*this, false);
    }
    forgetDyingCollider(this);
}

void Collider2D::onEnable() {
    PhysicsService* service = engine().service<PhysicsService>();
    if (!service) {
        logWarning("PHYSICS: [" + gameObject().name() + "/" + std::string(typeName()) +
                   "] no PhysicsService is registered; the collider takes no part in physics");
        return;
    }
    service->m_impl->addCollider(*this);
}

void Collider2D::onDisable() {
    if (m_service) {
        m_service->m_impl->removeCollider(*this, true);
    }
}

// Raises effectorUsersStale instead of marking the shape dirty, so the fixtures stay as they are.
void Collider2D::setUsedByEffector(bool used) {
    m_usedByEffector = used;
    if (m_service) {
        m_service->m_impl->effectorUsersStale = true;
    }
}

// Rebuilds nothing itself. The version grows even without a service, so values cached against
// shapeVersion() go stale either way.
void Collider2D::markShapeChanged() {
    m_dirty = true;
    ++m_shapeVersion;
    if (m_service) {
        m_service->m_impl->markDirty();
    }
}

void Collider2D::setOffset(Vec2 offset) {
    m_offset = offset;
    markShapeChanged();
}

void Collider2D::setTrigger(bool trigger) {
    // Writing the value it already has leaves the fixtures and the shape version alone.
    if (trigger != m_isTrigger) {
        m_isTrigger = trigger;
        markShapeChanged();
    }
}

void Collider2D::setDensity(float density) {
    m_density = density;
    markShapeChanged();
}

void Collider2D::setFriction(float friction) {
    m_friction = friction;
    for (b2Fixture* f : m_fixtures) {
        // Only the fixture gets the limited value: a friction of -0.5 still reads back as -0.5 but
        // acts as 0. SetFriction itself does not alter contacts that already exist.
        f->SetFriction(physics_limits::damping(friction));
    }
}

void Collider2D::setBounciness(float bounciness) {
    m_bounciness = bounciness;
    for (b2Fixture* f : m_fixtures) {
        f->SetRestitution(physics_limits::damping(bounciness));
    }
}

void Collider2D::setIncludeLayers(uint32_t mask) {
    m_includeLayers = static_cast<int>(mask);
    for (b2Fixture* f : m_fixtures) {
        // Makes Box2D filter this fixture's pairs again, so a new mask takes effect without a
        // rebuild.
        f->Refilter();
    }
}

void Collider2D::setExcludeLayers(uint32_t mask) {
    m_excludeLayers = static_cast<int>(mask);
    for (b2Fixture* f : m_fixtures) {
        f->Refilter();
    }
}

Rigidbody2D* Collider2D::attachedRigidbody() const {
    // While the shape is dirty the recorded body may be out of date, so the answer then comes from
    // the walk below.
    if (m_service && !m_dirty) {
        return m_service->m_impl->rigidbodyOf(*this);
    }
    for (Transform* t = &transform(); t; t = t->parent()) {
        for (const auto& c : t->gameObject().components()) {
            if (auto* rb = dynamic_cast<Rigidbody2D*>(c.get())) {
                // A disabled or dying body does not end the search; an enabled one further up the
                // parents can still be found.
                if (!rb->isDestroyRequested() && rb->isActiveAndEnabled()) {
                    return rb;
                }
            }
        }
    }
    return nullptr;
}

Bounds2D Collider2D::bounds() const {
    const ColliderGeometry g = geometry();
    const Transform& t = transform();
    if (g.kind == ColliderGeometry::Kind::Circle) {
        const Vec2 s = t.lossyScale();
        // Mirrored scales count by size: radius 0.5 under scale (2, -3) gives 0.5 * 3 = 1.5.
        const float r = g.radius * std::max(std::fabs(s.x), std::fabs(s.y));
        return Bounds2D{t.transformPoint(g.center), Vec2{r, r}};
    }
    if (g.points.empty()) {
        return Bounds2D{t.transformPoint(m_offset), Vec2{}};
    }
    Vec2 lo = t.transformPoint(g.points.front());
    Vec2 hi = lo;
    for (Vec2 p : g.points) {
        const Vec2 w = t.transformPoint(p);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y)};
    }
    // Centre and half size: corners (0, 0) and (4, 2) give centre (2, 1) and half size (2, 1).
    return Bounds2D{(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

// Expects points without the offset, unlike geometry().points, which already include it.
Bounds2D Collider2D::boundsOfPoints(const Vec2* points, size_t count) const {
    const Transform& t = transform();
    if (count == 0) {
        return Bounds2D{t.transformPoint(m_offset), Vec2{}};
    }
    // The chain of transforms is affine: three points give it (one walk up the parents each)
    // instead of a walk with a turn per level for every corner.
    const Vec2 origin = t.transformPoint(m_offset);
    // Subtracting the origin leaves the world image of one local unit along each axis. With scale
    // 2 and no turn, ex is (2, 0) and ey is (0, 2), so the point (0.5, 0.5) lands at origin + (1,
    // 1).
    const Vec2 ex = t.transformPoint(m_offset + Vec2{1.0f, 0.0f}) - origin;
    const Vec2 ey = t.transformPoint(m_offset + Vec2{0.0f, 1.0f}) - origin;
    auto toWorld = [&](Vec2 p) { return origin + ex * p.x + ey * p.y; };
    Vec2 lo = toWorld(points[0]);
    Vec2 hi = lo;
    for (size_t i = 1; i < count; ++i) {
        const Vec2 w = toWorld(points[i]);
        lo = {std::min(lo.x, w.x), std::min(lo.y, w.y)};
        hi = {std::max(hi.x, w.x), std::max(hi.y, w.y)};
    }
    return Bounds2D{(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

bool Collider2D::overlapPoint(Vec2 worldPoint) const {
    if (!m_service) {
        return false;
    }
    // Has to come before the fixtures are read, because it can rebuild them and move their bodies.
    m_service->syncTransforms();
    return std::any_of(m_fixtures.begin(), m_fixtures.end(),
                       [&](const b2Fixture* f) { return f->TestPoint(toB2(worldPoint)); });
}

bool Collider2D::isTouching(const Collider2D& other) const {
    if (!m_service) {
        return false;
    }
    const ContactPair* p = m_service->m_impl->findPair(handle(), other.handle());
    // A recorded pair counts only once it is marked delivered, the same test touchingPairCount
    // makes.
    return p && p->delivered;
}

} // namespace qv
