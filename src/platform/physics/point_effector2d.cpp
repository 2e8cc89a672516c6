/*
 * Turns a scaled distance into the strength of a point effector's push and exposes the settings as
 * component fields; direction, drag and collider mask are not applied here.
 */
#include "platform/physics/point_effector2d.h"

#include <algorithm>

namespace qv {

namespace {
// Closer than this the falloff stops growing, so a body at the centre is not flung away.
constexpr float kMinDistance = 0.1f;
} // namespace

float PointEffector2D::forceAt(float scaledDistance) const {
    // Keep this argument order: for a NaN distance std::max returns its first argument. At
    // magnitude 10, a distance of 0.05 counts as 0.1 and gives 100 for InverseLinear, 1000 for
    // InverseSquared.
    const float d = std::max(kMinDistance, scaledDistance);
    switch (m_forceMode) {
    case EffectorForceMode2D::Constant:
        return m_forceMagnitude;
    case EffectorForceMode2D::InverseLinear:
        return m_forceMagnitude / d;
    case EffectorForceMode2D::InverseSquared:
        return m_forceMagnitude / (d * d);
    }
    // Reached only by a value outside the enum, which then acts as Constant.
    return m_forceMagnitude;
}

void PointEffector2D::reflect(ComponentBuilder<PointEffector2D>& b) {
    b.field("forceMagnitude", &PointEffector2D::m_forceMagnitude)
        .field("forceMode", &PointEffector2D::m_forceMode)
        .field("distanceScale", &PointEffector2D::m_distanceScale)
        .field("forceTarget", &PointEffector2D::m_forceTarget)
        .field("drag", &PointEffector2D::m_drag)
        .field("angularDrag", &PointEffector2D::m_angularDrag)
        .field("useColliderMask", &PointEffector2D::m_useColliderMask)
        .field("colliderMask", &PointEffector2D::m_colliderMask);
}

QV_REGISTER_COMPONENT(PointEffector2D);

} // namespace qv
