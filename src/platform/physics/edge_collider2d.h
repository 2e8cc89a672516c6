#pragma once

#include "platform/physics/collider2d.h"

#include <vector>

namespace qv {

/// An open chain of line segments through at least two local points, solid from both sides
/// (walls, floors). Edges have no area: points never lie inside them and they add no mass.
class EdgeCollider2D : public Collider2D {
public:
    [[nodiscard]] const std::vector<Vec2>& points() const { return m_points; }
    void setPoints(std::vector<Vec2> points);
    [[nodiscard]] ColliderGeometry geometry() const override;
    [[nodiscard]] Bounds2D bounds() const override;

    static void reflect(ComponentBuilder<EdgeCollider2D>& b);

private:
    std::vector<Vec2> m_points{{-0.5f, 0.0f}, {0.5f, 0.0f}};
};

} // namespace qv
