#pragma once

#include "platform/core/math.h"
#include "platform/render/render_types.h"

namespace qv {

/// What an orthographic camera shows and where on the target. Plain data: the camera component
/// fills it from its transform and settings each frame.
struct CameraView {
    /// World point at the centre of the viewport.
    Vec2 position;
    /// Half the viewport's height in world units. The width follows from the viewport's aspect.
    float orthographicSize = 5.0f;
    /// Part of the target drawn into, as fractions of its size: x, y the lower-left corner with y
    /// measured from the BOTTOM of the target, then width and height.
    Rect viewport{0.0f, 0.0f, 1.0f, 1.0f};
    /// Fills the viewport before drawing when `clear` is set.
    Color background{0.19f, 0.30f, 0.47f, 1.0f};
    bool clear = true;
};

/// A viewport in target pixels: x, y the TOP-left corner, rows counted downwards as SDL does.
struct PixelViewport {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    constexpr bool operator==(const PixelViewport&) const = default;
    [[nodiscard]] constexpr bool contains(Vec2 p) const {
        return p.x >= static_cast<float>(x) && p.x < static_cast<float>(x + w) &&
               p.y >= static_cast<float>(y) && p.y < static_cast<float>(y + h);
    }
};

// Coordinates used below:
//  - pixel: a point on a target of size `target`, origin at the top-left, y DOWN (SDL, images).
//  - screen: the same target but with the origin at the bottom-left, y UP (pointer positions in the
//    game's convention).
// Pass the target's size in the unit the point is in: the drawable size for pixels, the window
// size in points for raw window coordinates on a high-DPI display.

/// The viewport's pixel rectangle. Edges are rounded so that neighbouring viewports tile exactly.
[[nodiscard]] PixelViewport viewportPixels(const CameraView& view, PixelSize target);
/// Pixels per world unit on this target (the same on both axes).
[[nodiscard]] float pixelsPerUnit(const CameraView& view, PixelSize target);
/// The world rectangle the viewport shows (x, y its lower-left corner).
[[nodiscard]] Rect visibleWorldRect(const CameraView& view, PixelSize target);

[[nodiscard]] Vec2 worldToPixel(const CameraView& view, PixelSize target, Vec2 world);
[[nodiscard]] Vec2 pixelToWorld(const CameraView& view, PixelSize target, Vec2 pixel);
[[nodiscard]] Vec2 worldToScreen(const CameraView& view, PixelSize target, Vec2 world);
[[nodiscard]] Vec2 screenToWorld(const CameraView& view, PixelSize target, Vec2 screen);

/// True when a pixel-space point falls inside the camera's viewport.
[[nodiscard]] bool viewportContainsPixel(const CameraView& view, PixelSize target, Vec2 pixel);

} // namespace qv
