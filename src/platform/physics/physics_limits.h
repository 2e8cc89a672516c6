#pragma once

// The range of every number the physics layer hands Box2D. Box2D asserts (and so ends the game) on
// a NaN or infinite position, angle or velocity, a negative damping, and on mass properties that
// overflow, which a circle of radius 1.8e19 produces. Values come from scene files, templates and
// game code; each passes through one of these on its way in.

#include "platform/core/math.h"

#include <algorithm>
#include <cmath>

namespace qv::physics_limits {

/// Positions and forces beyond this many world units are held at it.
inline constexpr float kMaxCoordinate = 1.0e7f;
/// A collider reaching further than this from its body's origin (radius, a point of an outline,
/// scale included) takes no part in physics.
inline constexpr float kMaxShapeExtent = 1.0e5f;
/// Damping, gravity scale, density, mass and angular values are held within this.
inline constexpr float kMaxScalar = 1.0e7f;

/// `value` within [-limit, limit]; 0 for NaN.
[[nodiscard]] inline float clampFinite(float value, float limit = kMaxScalar) {
    if (std::isnan(value)) {
        return 0.0f;
    }
    return std::clamp(value, -limit, limit);
}

[[nodiscard]] inline Vec2 clampFinite(Vec2 v, float limit = kMaxCoordinate) {
    return {clampFinite(v.x, limit), clampFinite(v.y, limit)};
}

/// A damping (drag) Box2D accepts: 0 for a negative or NaN value, at most kMaxScalar.
[[nodiscard]] inline float damping(float value) { return value > 0.0f ? std::min(value, kMaxScalar) : 0.0f; }

/// True when Box2D can take `value` as a coordinate of a collider's shape.
[[nodiscard]] inline bool isUsableExtent(float value) {
    return std::isfinite(value) && std::fabs(value) <= kMaxShapeExtent;
}

} // namespace qv::physics_limits
