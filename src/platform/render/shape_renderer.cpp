/*
 * Places a rectangle, circle or polygon by its object's transform and queues it in a draw list,
 * filled or as an outline. Circles are queued from a centre and radius, while the other shapes go
 * through worldPoints and are queued as point lists.
 */
#include "platform/render/shape_renderer.h"

#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>

namespace qv {

std::vector<Vec2> ShapeRenderer::worldPoints() const {
    const Transform& t = transform();
    std::vector<Vec2> out;
    if (m_shape == ShapeKind::Rectangle) {
        const Vec2 h{m_size.x * 0.5f, m_size.y * 0.5f};
        // The corners run around the perimeter, so the closed outline does not cross itself. Size
        // (2, 1) gives half extents (1, 0.5).
        for (const Vec2 corner : {Vec2{-h.x, -h.y}, Vec2{h.x, -h.y}, Vec2{h.x, h.y}, Vec2{-h.x, h.y}}) {
            out.push_back(t.transformPoint(corner));
        }
    } else if (m_shape == ShapeKind::Polygon) {
        out.reserve(m_points.size());
        for (const Vec2& p : m_points) {
            out.push_back(t.transformPoint(p));
        }
    }
    return out;
}

void ShapeRenderer::collect(DrawList& list, DrawKey key, DrawContext& /*context*/) {
    if (m_shape == ShapeKind::Circle) {
        const Vec2 scale = transform().lossyScale();
        // Mirrored objects have negative scale, hence the absolute values: scale (-3, 2) with
        // radius 0.5 gives 1.5.
        const float r = m_radius * std::max(std::abs(scale.x), std::abs(scale.y));
        const Vec2 centre = transform().position().xy();
        if (m_filled) {
            list.addFilledCircle(key, centre, r, m_color);
        } else {
            list.addCircle(key, centre, r, m_outlineWidth, m_color);
        }
        return;
    }
    std::vector<Vec2> points = worldPoints();
    // Polygons with no points or just one queue nothing.
    if (points.size() < 2) {
        return;
    }
    if (m_filled) {
        list.addPolygon(key, std::move(points), m_color);
    } else {
        list.addPolyline(key, std::move(points), true, m_outlineWidth, m_color);
    }
}

void ShapeRenderer::reflect(ComponentBuilder<ShapeRenderer>& b) {
    b.field("shape", &ShapeRenderer::m_shape)
        .field("filled", &ShapeRenderer::m_filled)
        .field("outlineWidth", &ShapeRenderer::m_outlineWidth)
        .field("color", &ShapeRenderer::m_color)
        .field("size", &ShapeRenderer::m_size)
        .field("radius", &ShapeRenderer::m_radius)
        .field("points", &ShapeRenderer::m_points);
    reflectSorting(b);
}

QV_REGISTER_COMPONENT(ShapeRenderer);

} // namespace qv
