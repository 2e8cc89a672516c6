#pragma once

// Internal to the render service: an SVG picture's own size read from its text, so that loading a
// sprite does not rasterise it (a raster is made only at the size it is drawn).

#include "platform/render/render_types.h"

#include <optional>
#include <string_view>

namespace qv {

/// The size the SVG decoder gives the picture at 1:1, read from the root element's `width` and
/// `height` when both are whole numbers of pixels ("64", "800px"). None for anything else (other
/// units, percentages, fractions, no root element found): the caller then asks the decoder.
[[nodiscard]] std::optional<PixelSize> svgOwnSize(std::string_view text);

} // namespace qv
