#pragma once

// Internal: collider outlines to Box2D shapes.

#include "platform/physics/collider2d.h"

#include <box2d/box2d.h>

#include <string>
#include <variant>
#include <vector>

namespace qv {

/// Where a collider's local space sits in its body's frame: scale first, then rotation
/// (radians), then translation.
struct ShapeFrame {
    Vec2 position;
    float angle = 0.0f;
    Vec2 scale{1.0f, 1.0f};
    [[nodiscard]] Vec2 apply(Vec2 local) const {
        return Vec2{local.x * scale.x, local.y * scale.y}.rotated(angle * kRadToDeg) + position;
    }
};

/// One Box2D shape of a collider.
struct BuiltShape {
    std::variant<b2CircleShape, b2PolygonShape, b2EdgeShape> value;
    [[nodiscard]] const b2Shape* shape() const {
        return std::visit([](const auto& s) -> const b2Shape* { return &s; }, value);
    }
    [[nodiscard]] bool isEdge() const { return std::holds_alternative<b2EdgeShape>(value); }
};

/// The shapes of an outline placed by `frame`. Degenerate parts are left out and described in
/// `problem` (empty when all is well).
std::vector<BuiltShape> buildShapes(const ColliderGeometry& geometry, const ShapeFrame& frame,
                                    std::string& problem);

/// Splits a simple polygon (any winding) into triangles by ear clipping. Returns no triangles for
/// fewer than three distinct points or zero area.
std::vector<std::array<Vec2, 3>> triangulate(std::vector<Vec2> points);

/// True for a convex outline (collinear points allowed).
bool isConvex(const std::vector<Vec2>& points);

/// Twice the signed area (positive counter-clockwise).
float signedArea2(const std::vector<Vec2>& points);

} // namespace qv
