#pragma once

#include "platform/data/component_builder.h"
#include "platform/physics/physics_types.h"
#include "platform/scene/component.h"

#include <cstdint>
#include <vector>

class b2Body;
class b2Fixture;

namespace qv {

class PhysicsService;
struct PhysicsWorld;
class Rigidbody2D;

/// Outline of a collider in its object's local space (offset applied, scale not yet): the
/// physics service turns it into Box2D shapes and debug outlines.
struct ColliderGeometry {
    enum class Kind { Circle, Polygon, Edges };
    Kind kind = Kind::Polygon;
    /// Polygon corners (any winding; concave outlines are split into convex pieces) or the
    /// points of an open edge chain.
    std::vector<Vec2> points;
    /// Circle centre and radius.
    Vec2 center;
    float radius = 0.0f;
};

/// Base of the 2D colliders. A collider belongs to the nearest enabled `Rigidbody2D` on its
/// object or up the parent chain; without one it sits on a static body of its own that follows
/// the object's transform. Solid colliders collide; triggers (`isTrigger`) only report overlaps.
/// Contacts are reported to the components of the collider's object and of its body's object
/// through the contact hooks of `Component`. Which layers meet is decided by the layer matrix of
/// `PhysicsService` and this collider's `includeLayers`/`excludeLayers`.
/// Switching the collider off (disable, deactivate, destroy) ends its contacts with exit hooks.
class Collider2D : public Component {
public:
    Collider2D();
    ~Collider2D() override;

    /// Shape offset from the object's origin, in the object's local units (scaled with it).
    [[nodiscard]] Vec2 offset() const { return m_offset; }
    void setOffset(Vec2 offset);
    [[nodiscard]] bool isTrigger() const { return m_isTrigger; }
    void setTrigger(bool trigger);
    /// Mass per square world unit, used for the body's mass (triggers add no mass). Default 1.
    [[nodiscard]] float density() const { return m_density; }
    void setDensity(float density);
    /// Coulomb friction, default 0.4; restitution ("bounciness"), default 0.
    [[nodiscard]] float friction() const { return m_friction; }
    void setFriction(float friction);
    [[nodiscard]] float bounciness() const { return m_bounciness; }
    void setBounciness(float bounciness);
    /// A `PointEffector2D` on this object acts on the bodies touching the colliders marked here.
    [[nodiscard]] bool usedByEffector() const { return m_usedByEffector; }
    void setUsedByEffector(bool used);
    /// Layer masks added to / removed from what this collider's layer meets in the layer matrix.
    [[nodiscard]] uint32_t includeLayers() const { return static_cast<uint32_t>(m_includeLayers); }
    [[nodiscard]] uint32_t excludeLayers() const { return static_cast<uint32_t>(m_excludeLayers); }
    void setIncludeLayers(uint32_t mask);
    void setExcludeLayers(uint32_t mask);

    /// The body this collider moves with, or nullptr when it sits on a static body of its own.
    [[nodiscard]] Rigidbody2D* attachedRigidbody() const;
    /// True while it takes part in physics (registered, enabled, built into a world).
    [[nodiscard]] bool isAttached() const { return !m_fixtures.empty(); }
    /// World-space bounding box of the shape (from the transform when not attached).
    [[nodiscard]] virtual Bounds2D bounds() const;
    /// Whether the world point lies inside the shape (never for edge colliders).
    [[nodiscard]] bool overlapPoint(Vec2 worldPoint) const;
    /// Whether this collider currently touches `other` (as of the last physics step).
    [[nodiscard]] bool isTouching(const Collider2D& other) const;
    /// Grows whenever the outline changes (size, points, radius, offset, trigger switch), so that
    /// what was worked out from it can be kept until then.
    [[nodiscard]] uint32_t shapeVersion() const { return m_shapeVersion; }
    /// Outline in the object's local space; see `ColliderGeometry`.
    [[nodiscard]] virtual ColliderGeometry geometry() const = 0;

    void onEnable() final;
    void onDisable() final;

protected:
    /// Subclasses call this from setters that change the outline.
    void markShapeChanged();
    /// World box of the local points `points` + `offset()` (an outline's corners), made without
    /// building the outline: shapes with corners use it for `bounds`.
    [[nodiscard]] Bounds2D boundsOfPoints(const Vec2* points, size_t count) const;
    /// Registers the fields every collider authors; call from the subclass's `reflect`.
    template <class T> static void reflectCollider(ComponentBuilder<T>& b) {
        b.field("offset", static_cast<Vec2 T::*>(&Collider2D::m_offset))
            .field("isTrigger", static_cast<bool T::*>(&Collider2D::m_isTrigger))
            .field("density", static_cast<float T::*>(&Collider2D::m_density))
            .field("friction", static_cast<float T::*>(&Collider2D::m_friction))
            .field("bounciness", static_cast<float T::*>(&Collider2D::m_bounciness))
            .field("usedByEffector", static_cast<bool T::*>(&Collider2D::m_usedByEffector))
            .field("includeLayers", static_cast<int T::*>(&Collider2D::m_includeLayers))
            .field("excludeLayers", static_cast<int T::*>(&Collider2D::m_excludeLayers));
    }

private:
    friend class PhysicsService;
    struct WorldState;

    Vec2 m_offset;
    bool m_isTrigger = false;
    float m_density = 1.0f;
    float m_friction = 0.4f;
    float m_bounciness = 0.0f;
    bool m_usedByEffector = false;
    // Authored as whole numbers: bit 31 reads as a negative number.
    int m_includeLayers = 0;
    int m_excludeLayers = 0;

    // Owned by PhysicsService: which world and body the shape lives in.
    PhysicsService* m_service = nullptr;
    size_t m_registryIndex = static_cast<size_t>(-1);
    std::vector<b2Fixture*> m_fixtures;
    b2Body* m_ownBody = nullptr;     // the body of its own of a collider without a Rigidbody2D
    b2Body* m_body = nullptr;        // the body the fixtures are on (own or the rigidbody's)
    Handle m_rigidbody;              // resolved body component; none for an own static body
    Handle m_bodyObject;             // the body's object when it is not this one: it hears contacts too
    Handle m_ownObject;              // this collider's object (it never changes)
    PhysicsWorld* m_world = nullptr; // the world the body lives in
    uint64_t m_builtVersion = 0;     // this transform's version when the shape was built
    uint64_t m_bodyVersionAtBuild = 0;
    Vec2 m_builtScale{1.0f, 1.0f};
    int m_builtLayer = 0;
    uint32_t m_serial = 0; // registration order, for stable query results
    bool m_dirty = true;
    uint32_t m_shapeVersion = 0;
    // Its own body is static until its object is first moved; from then on it is kinematic (built
    // so again after a rebuild) and moves by velocity, within the step, to where it was put.
    bool m_ownKinematic = false;
    bool m_ownGliding = false; // a glide to m_glideTarget / m_glideAngle is due in this step
    Vec2 m_glideTarget;
    float m_glideAngle = 0.0f; // radians
    Handle m_effector;         // the object's PointEffector2D last found (used by effector)
};

} // namespace qv
