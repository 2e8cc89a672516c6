#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {

/// How a point effector's force falls off with the (scaled) distance d from its centre.
enum class EffectorForceMode2D { Constant = 0, InverseLinear = 1, InverseSquared = 2 };
/// Where the force is applied: at the body's centre of mass, or at the touching collider's
/// centre (which also turns the body).
enum class EffectorTarget2D { Rigidbody = 0, Collider = 1 };

/// A point-force field: every step, each dynamic body touching one of this object's colliders
/// marked `usedByEffector` (usually a trigger circle) is pushed away from that collider's centre
/// with force `forceMagnitude` x falloff(d), d = distance x `distanceScale` (negative magnitudes
/// pull). A body is pushed once per step however many of its colliders are inside. Switched on
/// and off with the component's enabled flag. `drag` and `angularDrag` damp the bodies inside.
class PointEffector2D : public Component {
public:
    [[nodiscard]] float forceMagnitude() const { return m_forceMagnitude; }
    void setForceMagnitude(float newtons) { m_forceMagnitude = newtons; }
    [[nodiscard]] EffectorForceMode2D forceMode() const { return m_forceMode; }
    void setForceMode(EffectorForceMode2D mode) { m_forceMode = mode; }
    [[nodiscard]] float distanceScale() const { return m_distanceScale; }
    void setDistanceScale(float scale) { m_distanceScale = scale; }
    [[nodiscard]] EffectorTarget2D forceTarget() const { return m_forceTarget; }
    void setForceTarget(EffectorTarget2D target) { m_forceTarget = target; }
    [[nodiscard]] float drag() const { return m_drag; }
    void setDrag(float drag) { m_drag = drag; }
    [[nodiscard]] float angularDrag() const { return m_angularDrag; }
    void setAngularDrag(float drag) { m_angularDrag = drag; }
    /// When set, only colliders whose object layer is in `colliderMask` are affected.
    [[nodiscard]] bool useColliderMask() const { return m_useColliderMask; }
    [[nodiscard]] uint32_t colliderMask() const { return static_cast<uint32_t>(m_colliderMask); }
    void setColliderMask(uint32_t mask) {
        m_colliderMask = static_cast<int>(mask);
        m_useColliderMask = true;
    }
    void clearColliderMask() { m_useColliderMask = false; }

    /// The force the field gives at a scaled distance d (before direction), newtons.
    [[nodiscard]] float forceAt(float scaledDistance) const;

    static void reflect(ComponentBuilder<PointEffector2D>& b);

private:
    float m_forceMagnitude = 10.0f;
    EffectorForceMode2D m_forceMode = EffectorForceMode2D::InverseSquared;
    float m_distanceScale = 1.0f;
    EffectorTarget2D m_forceTarget = EffectorTarget2D::Rigidbody;
    float m_drag = 0.0f;
    float m_angularDrag = 0.0f;
    bool m_useColliderMask = false;
    int m_colliderMask = -1;
};

} // namespace qv
