#pragma once

#include "platform/core/math.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace qv {

class Collider2D;
class Rigidbody2D;
class GameObject;
class Transform;

/// Collision layers are the `GameObject::layer()` values 0..31; a layer mask has bit `1 << layer`
/// set for every layer it includes.
constexpr int kLayerCount = 32;
constexpr uint32_t kAllLayers = 0xffffffffu;
[[nodiscard]] constexpr uint32_t layerBit(int layer) {
    return layer >= 0 && layer < kLayerCount ? (1u << static_cast<uint32_t>(layer)) : 0u;
}

/// An axis-aligned box in world units: `center` and half-size `extents`.
struct Bounds2D {
    Vec2 center;
    Vec2 extents;
    [[nodiscard]] Vec2 min() const { return center - extents; }
    [[nodiscard]] Vec2 max() const { return center + extents; }
    [[nodiscard]] Vec2 size() const { return extents * 2.0f; }
    [[nodiscard]] bool contains(Vec2 p) const {
        return p.x >= center.x - extents.x && p.x <= center.x + extents.x && p.y >= center.y - extents.y &&
               p.y <= center.y + extents.y;
    }
};

/// One point of a solid contact, in world units.
struct ContactPoint2D {
    Vec2 point;
    /// Unit normal pointing from the other collider towards the collider receiving the hook
    /// (a ball resting on a floor gets (0, 1) in its own hook and (0, -1) in the floor's).
    Vec2 normal;
    /// Negative when the shapes overlap.
    float separation = 0.0f;
    /// Impulses the solver applied at this point in the last step (newton seconds).
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
};

/// What a collision hook receives, seen from the object whose hook runs. Valid only during the
/// call: keep `Ref`s, never the pointers.
struct Collision2D {
    /// The other collider (never null during a hook).
    Collider2D* collider = nullptr;
    /// The other collider's body, or nullptr when it sits on a static body of its own.
    Rigidbody2D* rigidbody = nullptr;
    /// The receiving side's own collider and body.
    Collider2D* otherCollider = nullptr;
    Rigidbody2D* otherRigidbody = nullptr;
    /// Contact points with normals; empty in exit hooks.
    std::vector<ContactPoint2D> contacts;
    /// Velocity of the other body relative to the receiving one at the first contact point, world
    /// units per second. On enter it is the velocity just before the impact was resolved.
    Vec2 relativeVelocity;

    /// The other collider's object and transform.
    [[nodiscard]] GameObject& gameObject() const;
    [[nodiscard]] Transform& transform() const;
};

/// Result of a ray cast; reads false when nothing was hit.
struct RaycastHit2D {
    Collider2D* collider = nullptr;
    Rigidbody2D* rigidbody = nullptr;
    Vec2 point;
    /// Surface normal at the hit point; the reverse of the ray for a ray that starts inside.
    Vec2 normal;
    /// Distance from the origin in world units, and as a fraction of the cast's length (0 for a
    /// ray that starts inside the collider).
    float distance = 0.0f;
    float fraction = 0.0f;
    explicit operator bool() const { return collider != nullptr; }
};

/// One collider outline for debug drawing, in world units.
struct DebugShape {
    std::vector<Vec2> points;
    /// Joins the last point back to the first (false for edge colliders).
    bool closed = true;
    Color color;
};

constexpr float kInfiniteDistance = std::numeric_limits<float>::infinity();

} // namespace qv
