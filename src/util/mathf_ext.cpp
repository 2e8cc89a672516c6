/*
 * Computes straight-line distance in the plane; offsets 3 and 4 give 5.
 */
#include "util/mathf_ext.h"

#include <cmath>

namespace qv {

float MathfExt::Distance(float x1, float y1, float x2, float y2) {
    const float dx = x2 - x1;
    const float dy = y2 - y1;
    return std::sqrt(dx * dx + dy * dy);
}

} // namespace qv
