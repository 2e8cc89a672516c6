#pragma once

#include "platform/physics/physics_types.h"
#include "platform/scene/service.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace qv {

class Collider2D;
class Rigidbody2D;
class PointEffector2D;
class Scene;

/// 2D physics on Box2D: one world per loaded scene, made when the scene's first collider or body
/// needs it and dropped (quietly, no hooks) when the scene unloads. An object moved into another
/// scene (kept across scenes, re-parented) stays in its old world until that scene unloads, then
/// carries on in its new scene's world. Register it once:
/// `engine.addService(std::make_unique<PhysicsService>())`.
///
/// Each fixed step (after the components' fixedUpdate): colliders switched off since the last
/// step end their contacts, new and changed colliders and bodies are built, objects whose
/// transform moved from outside are teleported, point effectors push, the world steps, dynamic
/// and kinematic bodies write their pose into their transforms, and the contacts of the step are
/// delivered to the contact hooks: first the exits, then the enters, then the stays. A time scale
/// of 0 runs no fixed steps, so physics stands still.
///
/// Contacts: Box2D's begin/end are only recorded during the step and delivered after it, each
/// object looked up again by handle, so a hook may destroy, spawn, re-parent or switch off
/// anything. Enter comes in the step a contact begins, stay in every later step while it lasts,
/// exit in the step it ends or at once when one of its colliders is switched off or destroyed.
/// Triggers also meet kinematic and static colliders (a dragged kinematic key entering a static
/// sensor); solid colliders need a dynamic body on one side.
///
/// Queries (overlap, ray cast) see the colliders of every loaded scene with the transforms as
/// they are now; triggers are included unless `setQueriesHitTriggers(false)`.
class PhysicsService : public Service {
public:
    PhysicsService();
    ~PhysicsService() override;
    PhysicsService(const PhysicsService&) = delete;
    PhysicsService& operator=(const PhysicsService&) = delete;

    // --- Settings -------------------------------------------------------------------------------
    /// World units per second squared; default (0, -9.81). Applies to every world.
    [[nodiscard]] Vec2 gravity() const { return m_gravity; }
    void setGravity(Vec2 gravity);
    /// Solver iterations per step (Box2D's velocity and position iterations), default 8 and 3.
    void setIterations(int velocityIterations, int positionIterations);
    [[nodiscard]] bool queriesHitTriggers() const { return m_queriesHitTriggers; }
    void setQueriesHitTriggers(bool hit) { m_queriesHitTriggers = hit; }

    // --- Layer collision matrix (all layers meet all layers by default) -------------------------
    /// Whether colliders on layers a and b meet (contacts and triggers). Symmetric.
    [[nodiscard]] bool layersCollide(int a, int b) const;
    void setLayersCollide(int a, int b, bool collide);
    void ignoreLayerCollision(int a, int b, bool ignore = true) { setLayersCollide(a, b, !ignore); }
    /// The layers `layer` meets, as a mask.
    [[nodiscard]] uint32_t layerCollisionMask(int layer) const;
    void setLayerCollisionMask(int layer, uint32_t mask);

    // --- Queries --------------------------------------------------------------------------------
    /// Colliders containing the world point (edges never do), lowest transform z first, then in
    /// the order the colliders were switched on. `overlapPoint` is the first of them: what a
    /// zero-length ray at a touch point finds.
    [[nodiscard]] Collider2D* overlapPoint(Vec2 point, uint32_t layerMask = kAllLayers);
    [[nodiscard]] std::vector<Collider2D*> overlapPointAll(Vec2 point, uint32_t layerMask = kAllLayers);
    /// Colliders overlapping the circle, in the same order.
    [[nodiscard]] Collider2D* overlapCircle(Vec2 centre, float radius, uint32_t layerMask = kAllLayers);
    [[nodiscard]] std::vector<Collider2D*> overlapCircleAll(Vec2 centre, float radius,
                                                            uint32_t layerMask = kAllLayers);
    /// The nearest collider along the ray from `origin` in `direction` (need not be unit length)
    /// within `distance`. A ray starting inside a collider hits it at the origin (fraction 0);
    /// a distance of 0 is the same as `overlapPoint`.
    [[nodiscard]] RaycastHit2D raycast(Vec2 origin, Vec2 direction, float distance = kInfiniteDistance,
                                       uint32_t layerMask = kAllLayers);
    /// Every collider along the ray, nearest first (one hit per collider).
    [[nodiscard]] std::vector<RaycastHit2D> raycastAll(Vec2 origin, Vec2 direction,
                                                       float distance = kInfiniteDistance,
                                                       uint32_t layerMask = kAllLayers);
    /// Builds pending colliders and bodies and moves bodies to their transforms now (queries and
    /// steps do this themselves; contact hooks do not run here).
    void syncTransforms();

    // --- Debug draw -----------------------------------------------------------------------------
    /// The switch the renderer reads to draw `debugShapes()` over a frame (off by default).
    [[nodiscard]] bool isDebugDrawEnabled() const { return m_debugDraw; }
    void setDebugDraw(bool enabled) { m_debugDraw = enabled; }
    /// Outlines of every attached collider in world units. Colours: dynamic awake pink, asleep
    /// grey, kinematic blue, static green, triggers yellow; bodies not simulated are faded.
    [[nodiscard]] std::vector<DebugShape> debugShapes() const;

    // --- Figures --------------------------------------------------------------------------------
    [[nodiscard]] uint64_t stepCount() const { return m_stepCount; }
    /// Pairs of colliders touching as of the last step (triggers included).
    [[nodiscard]] size_t touchingPairCount() const;
    [[nodiscard]] size_t worldCount() const;

    // --- Service hooks --------------------------------------------------------------------------
    void fixedStep(Engine& engine, float dt) override;
    void lateUpdate(Engine& engine) override;
    void sceneUnloading(Engine& engine, Scene& scene) override;

    /// The internal state; defined in physics_world.h, used by the physics components only.
    struct Impl;

private:
    friend class Collider2D;
    friend class Rigidbody2D;
    friend class PointEffector2D;

    Vec2 m_gravity{0.0f, -9.81f};
    bool m_queriesHitTriggers = true;
    bool m_debugDraw = false;
    uint64_t m_stepCount = 0;
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv
