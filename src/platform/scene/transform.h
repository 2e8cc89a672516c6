#pragma once

#include "platform/core/math.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace qv {

class GameObject;

/// Placement of a `GameObject`: local position (world units, z for depth), rotation about z in
/// degrees (counter-clockwise), scale, and the parent/children hierarchy. World values are
/// composed up the parent chain on request.
class Transform {
public:
    explicit Transform(GameObject& owner) : m_owner(&owner) {}

    [[nodiscard]] GameObject& gameObject() const { return *m_owner; }

    [[nodiscard]] Vec3 localPosition() const { return m_localPosition; }
    void setLocalPosition(Vec3 p) { m_localPosition = p; touch(); }
    [[nodiscard]] float localRotation() const { return m_localRotation; }
    void setLocalRotation(float degrees) { m_localRotation = degrees; touch(); }
    [[nodiscard]] Vec2 localScale() const { return m_localScale; }
    void setLocalScale(Vec2 s) { m_localScale = s; touch(); }

    /// World position; z adds up the chain.
    [[nodiscard]] Vec3 position() const;
    void setPosition(Vec3 world);
    void setPosition(Vec2 world) { setPosition(Vec3{world, position().z}); }
    /// World rotation in degrees (sum of the chain; not wrapped).
    [[nodiscard]] float rotation() const;
    void setRotation(float worldDegrees);
    /// Product of the scales up the chain (exact for unrotated or uniformly scaled parents).
    [[nodiscard]] Vec2 lossyScale() const;

    void translate(Vec2 delta) { setPosition(position() + Vec3{delta, 0.0f}); }
    void rotate(float degrees) { setLocalRotation(m_localRotation + degrees); }

    /// Local point of this transform in world space, and back.
    [[nodiscard]] Vec2 transformPoint(Vec2 local) const;
    [[nodiscard]] Vec2 inverseTransformPoint(Vec2 world) const;
    /// Unit vectors of the local x and y axes in world space.
    [[nodiscard]] Vec2 right() const { return Vec2{1, 0}.rotated(rotation()); }
    [[nodiscard]] Vec2 up() const { return Vec2{0, 1}.rotated(rotation()); }

    [[nodiscard]] Transform* parent() const { return m_parent; }
    /// Moves this transform under `parent` (nullptr: to the root of its scene). With
    /// `worldPositionStays` the world placement is kept, else the local values are.
    /// A parent in another scene moves the object into that scene.
    void setParent(Transform* parent, bool worldPositionStays = true);
    [[nodiscard]] const std::vector<Transform*>& children() const { return m_children; }
    [[nodiscard]] size_t childCount() const { return m_children.size(); }
    [[nodiscard]] Transform* child(size_t i) const { return i < m_children.size() ? m_children[i] : nullptr; }
    /// Child by name, or by a path of names "a/b/c"; inactive children are found too.
    [[nodiscard]] Transform* find(std::string_view path) const;
    [[nodiscard]] Transform* root();
    [[nodiscard]] bool isChildOf(const Transform& ancestor) const;
    [[nodiscard]] int siblingIndex() const;

    /// Counts every change of placement in this transform or an ancestor's setters; services
    /// that mirror transforms (physics) compare it with the value they last saw.
    [[nodiscard]] uint64_t version() const { return m_version; }

    /// Marks this transform as mirrored by a service (a body or collider of physics stands on
    /// it): from then on every change of its placement, or of its object's layer, also counts in
    /// `mirroredChanges()`. A mark is never taken back; one that outlives its mirror only costs
    /// that service a look it did not need.
    void markMirrored() { m_mirrored = true; }
    [[nodiscard]] bool isMirrored() const { return m_mirrored; }
    /// Changes to mirrored transforms so far, over every scene of the process (main thread
    /// only). While it stands still, no mirrored placement has changed.
    [[nodiscard]] static uint64_t mirroredChanges() { return s_mirroredChanges; }
    /// Changes to the tree of objects so far, over every scene of the process (main thread
    /// only): a child added, removed or re-parented, or an object renamed. While it stands
    /// still, every path of names (`find`) reaches what it reached before.
    [[nodiscard]] static uint64_t hierarchyChanges() { return s_hierarchyChanges; }
    static void noteHierarchyChange() { ++s_hierarchyChanges; }
    /// Counts a change of a mirrored transform's object that is not a placement (its layer).
    void noteMirroredChange() {
        if (m_mirrored) {
            ++s_mirroredChanges;
        }
    }

private:
    friend class GameObject;
    friend class Scene;
    void touch();

    GameObject* m_owner;
    Transform* m_parent = nullptr;
    std::vector<Transform*> m_children;
    Vec3 m_localPosition{};
    float m_localRotation = 0.0f;
    Vec2 m_localScale{1.0f, 1.0f};
    uint64_t m_version = 1;
    bool m_mirrored = false;
    static inline uint64_t s_mirroredChanges = 0;
    static inline uint64_t s_hierarchyChanges = 0;
};

} // namespace qv
