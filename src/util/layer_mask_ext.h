#pragma once

#include <cstdint>

namespace qv {

/// Helpers on layer masks (bit n set: layer n is in the mask; cameras' culling masks, collision
/// masks).
struct LayerMaskExt {
    /// True when bit (`layer` mod 32) of `layers` is set: layer 33 tests bit 1, layer -1 bit 31.
    [[nodiscard]] static bool ContainsLayer(uint32_t layers, int layer);
};

} // namespace qv
