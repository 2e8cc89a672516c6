#pragma once

#include "platform/core/math.h"
#include "platform/render/drawable.h"
#include "platform/scene/colorable.h"

#include <vector>

namespace qv {

/// A polyline through `points` in one colour: the debug grid, guides, connections.
///
/// Authored fields: "points" ([[x, y], ...]), "width" (pixels, 2; the same on every screen, as
/// the renderer's lines are), "color", "useWorldSpace" (false: the points are in the object's
/// local space and move, turn and scale with it), "loop" (join the last point to the first),
/// "sortingLayer", "sortingOrder".
class LineRenderer : public Drawable, public Colorable {
public:
    [[nodiscard]] const std::vector<Vec2>& points() const { return m_points; }
    void setPoints(std::vector<Vec2> points) { m_points = std::move(points); }
    [[nodiscard]] int pointCount() const { return static_cast<int>(m_points.size()); }
    /// Sets point i (ignored out of range).
    void setPoint(int index, Vec2 point);
    [[nodiscard]] float width() const { return m_width; }
    void setWidth(float pixels) { m_width = pixels; }
    [[nodiscard]] Color color() const override { return m_color; }
    void setColor(Color color) override { m_color = color; }
    [[nodiscard]] bool useWorldSpace() const { return m_useWorldSpace; }
    void setUseWorldSpace(bool world) { m_useWorldSpace = world; }
    [[nodiscard]] bool loop() const { return m_loop; }
    void setLoop(bool loop) { m_loop = loop; }

    /// The points in world units as drawn.
    [[nodiscard]] std::vector<Vec2> worldPoints() const;

    void collect(DrawList& list, DrawKey key, DrawContext& context) override;

    static void reflect(ComponentBuilder<LineRenderer>& b);

private:
    std::vector<Vec2> m_points;
    float m_width = 2.0f;
    Color m_color;
    bool m_useWorldSpace = false;
    bool m_loop = false;
};

} // namespace qv
