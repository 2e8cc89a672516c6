#pragma once

#include "platform/core/math.h"

#include <functional>
#include <string>

namespace qv {

class GameObject;

namespace ui {
class Image;
}

/// Helpers on UI images.
struct ImageExt {
    /// Says whether an image is to be left out of a bounds computation: given the image's object
    /// and its picture's asset name.
    using ShouldIgnoreSprite = std::function<bool(const GameObject& object, const std::string& sprite)>;

    /// UI pixels per world unit the images' bounds are computed with (a canvas's reference pixels
    /// per unit, and a picture's pixels per unit).
    static constexpr float kReferencePixelsPerUnit = 100.0f;

    /// The centre and the rectangle of the last image measured (`lastBounds`: x, y its lower-left
    /// corner). Main thread only.
    inline static Vec2 lastAnchor;
    inline static Rect lastBounds;

    /// As `SpriteRendererExt::GetActiveBounds`, for UI images: widens the rectangle to take in
    /// `image`'s bounds unless `shouldIgnoreSprite` says true for it, then with `includeChildren`
    /// goes through the direct children that have an image, and so on down.
    ///
    /// An image's bounds: its anchor is its pivot point in screen pixels (origin bottom-left)
    /// divided by `kReferencePixelsPerUnit`; around that anchor lies the picture's own bounds, its
    /// size in pixels divided by `kReferencePixelsPerUnit` (pictures are centred on their pivot).
    /// An image without a picture, an image whose picture cannot be measured (no render service) or
    /// one under no canvas adds nothing; its children are still visited.
    static void GetActiveBounds(const ui::Image& image, float& minX, float& minY, float& maxX, float& maxY,
                                bool includeChildren = false,
                                const ShouldIgnoreSprite& shouldIgnoreSprite = {});
};

} // namespace qv
