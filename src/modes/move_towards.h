#pragma once

#include "platform/core/math.h"

#include <cmath>

namespace qv::modes {

/// `from` moved straight towards `to` by at most `maxStep` (world units); `to` once within reach.
[[nodiscard]] inline Vec2 moveTowards(Vec2 from, Vec2 to, float maxStep) {
    const Vec2 delta = to - from;
    const float length = delta.length();
    if (length <= maxStep || length == 0.0f) {
        return to;
    }
    return from + delta * (maxStep / length);
}

[[nodiscard]] inline Vec3 moveTowards(Vec3 from, Vec3 to, float maxStep) {
    const Vec3 delta = to - from;
    const float length = std::sqrt(delta.x * delta.x + delta.y * delta.y + delta.z * delta.z);
    if (length <= maxStep || length == 0.0f) {
        return to;
    }
    return from + delta * (maxStep / length);
}

} // namespace qv::modes
