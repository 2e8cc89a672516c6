/*
 * Turns a component's points into one polyline per frame, which collect queues in the draw list
 * after worldPoints has placed them in the world.
 */
#include "platform/render/line_renderer.h"

#include "platform/scene/game_object.h"

namespace qv {

void LineRenderer::setPoint(int index, Vec2 point) {
    if (index >= 0 && index < static_cast<int>(m_points.size())) {
        m_points[static_cast<size_t>(index)] = point;
    }
}

std::vector<Vec2> LineRenderer::worldPoints() const {
    if (m_useWorldSpace) {
        return m_points;
    }
    // The transform is applied to a copy, so the authored points stay local and movement does not
    // build up from frame to frame.
    std::vector<Vec2> out;
    out.reserve(m_points.size());
    const Transform& t = transform();
    for (const Vec2& p : m_points) {
        out.push_back(t.transformPoint(p));
    }
    return out;
}

void LineRenderer::collect(DrawList& list, DrawKey key, DrawContext& /*context*/) {
    // Fewer than two points make no segment.
    if (m_points.size() < 2) {
        return;
    }
    list.addPolyline(key, worldPoints(), m_loop, m_width, m_color);
}

void LineRenderer::reflect(ComponentBuilder<LineRenderer>& b) {
    b.field("points", &LineRenderer::m_points)
        .field("width", &LineRenderer::m_width)
        .field("color", &LineRenderer::m_color)
        .field("useWorldSpace", &LineRenderer::m_useWorldSpace)
        .field("loop", &LineRenderer::m_loop);
    reflectSorting(b);
}

QV_REGISTER_COMPONENT(LineRenderer);

} // namespace qv
