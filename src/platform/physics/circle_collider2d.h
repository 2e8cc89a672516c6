#pragma once

#include "platform/physics/collider2d.h"

namespace qv {

/// A circle of `radius` (local units) around the offset; a non-uniform scale takes the larger
/// factor.
class CircleCollider2D : public Collider2D {
public:
    [[nodiscard]] float radius() const { return m_radius; }
    void setRadius(float radius);
    [[nodiscard]] ColliderGeometry geometry() const override;

    static void reflect(ComponentBuilder<CircleCollider2D>& b);

private:
    float m_radius = 0.5f;
};

} // namespace qv
