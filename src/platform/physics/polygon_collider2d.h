#pragma once

#include "platform/physics/collider2d.h"

#include <vector>

namespace qv {

/// A closed outline of at least three local points (any winding). Convex outlines of up to eight
/// points become one shape; others are split into triangles, which still act as one collider.
/// A degenerate outline (fewer than three points, zero area) is logged and takes no part.
class PolygonCollider2D : public Collider2D {
public:
    [[nodiscard]] const std::vector<Vec2>& points() const { return m_points; }
    void setPoints(std::vector<Vec2> points);
    [[nodiscard]] ColliderGeometry geometry() const override;
    [[nodiscard]] Bounds2D bounds() const override;

    static void reflect(ComponentBuilder<PolygonCollider2D>& b);

private:
    std::vector<Vec2> m_points{{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
};

} // namespace qv
