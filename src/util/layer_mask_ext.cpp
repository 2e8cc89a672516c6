/*
 * Tests one bit of a 32-bit layer mask.
 */
#include "util/layer_mask_ext.h"

namespace qv {

bool LayerMaskExt::ContainsLayer(uint32_t layers, int layer) {
    // % keeps the sign: -33 leaves -1, and adding 32 makes 31.
    const int bit = ((layer % 32) + 32) % 32;
    return (layers & (1u << bit)) != 0;
}

} // namespace qv
