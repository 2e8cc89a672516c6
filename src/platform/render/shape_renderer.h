#pragma once

#include "platform/core/math.h"
#include "platform/render/drawable.h"
#include "platform/scene/colorable.h"

#include <vector>

namespace qv {

enum class ShapeKind {
    /// A `size` rectangle centred on the object (turned and scaled with it).
    Rectangle = 0,
    /// A circle of `radius` around the object (scaled by the larger scale axis).
    Circle = 1,
    /// `points` in the object's local space; filled polygons must be convex.
    Polygon = 2,
};

/// A filled or outlined rectangle, circle or polygon in one colour, placed by its object's
/// transform.
///
/// Authored fields: "shape" (0 rectangle, 1 circle, 2 polygon), "filled" (true), "outlineWidth"
/// (pixels, for outlines), "color", "size" ([1, 1]), "radius" (0.5), "points" ([[x, y], ...]),
/// "sortingLayer", "sortingOrder".
class ShapeRenderer : public Drawable, public Colorable {
public:
    [[nodiscard]] ShapeKind shape() const { return m_shape; }
    void setShape(ShapeKind shape) { m_shape = shape; }
    [[nodiscard]] bool filled() const { return m_filled; }
    void setFilled(bool filled) { m_filled = filled; }
    /// Outline stroke in pixels, centred on the edge.
    [[nodiscard]] float outlineWidth() const { return m_outlineWidth; }
    void setOutlineWidth(float pixels) { m_outlineWidth = pixels; }
    [[nodiscard]] Color color() const override { return m_color; }
    void setColor(Color color) override { m_color = color; }
    [[nodiscard]] Vec2 size() const { return m_size; }
    void setSize(Vec2 size) { m_size = size; }
    [[nodiscard]] float radius() const { return m_radius; }
    void setRadius(float radius) { m_radius = radius; }
    [[nodiscard]] const std::vector<Vec2>& points() const { return m_points; }
    void setPoints(std::vector<Vec2> points) { m_points = std::move(points); }

    /// The outline in world units: the rectangle's four corners or the polygon's points (empty for
    /// a circle).
    [[nodiscard]] std::vector<Vec2> worldPoints() const;

    void collect(DrawList& list, DrawKey key, DrawContext& context) override;

    static void reflect(ComponentBuilder<ShapeRenderer>& b);

private:
    ShapeKind m_shape = ShapeKind::Rectangle;
    bool m_filled = true;
    float m_outlineWidth = 2.0f;
    Color m_color;
    Vec2 m_size{1.0f, 1.0f};
    float m_radius = 0.5f;
    std::vector<Vec2> m_points;
};

} // namespace qv
