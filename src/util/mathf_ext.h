#pragma once

namespace qv {

/// Small maths helpers.
struct MathfExt {
    /// The distance between (x1, y1) and (x2, y2).
    [[nodiscard]] static float Distance(float x1, float y1, float x2, float y2);
};

} // namespace qv
