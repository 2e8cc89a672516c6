#pragma once

#include <functional>
#include <string>

namespace qv {

class GameObject;
class SpriteRenderer;

/// Helpers on sprite renderers.
struct SpriteRendererExt {
    /// Says whether a sprite is to be left out of a bounds computation: given the sprite's object
    /// and its picture's asset name.
    using ShouldIgnoreSprite = std::function<bool(const GameObject& object, const std::string& sprite)>;

    /// Widens the rectangle [minX, maxX] x [minY, maxY] (world units) to take in `renderer`'s world
    /// bounds, unless `shouldIgnoreSprite` is given and says true for it. With `includeChildren`,
    /// then does the same for every direct child of its object that has a sprite renderer (its
    /// first), and so on down, depth first; a child without one is passed over with everything
    /// below it. A child is visited whether or not its parent was ignored. Active flags are not
    /// looked at. Start with minX, minY at +infinity and maxX, maxY at -infinity (or a rectangle
    /// to grow).
    static void GetActiveBounds(const SpriteRenderer& renderer, float& minX, float& minY, float& maxX,
                                float& maxY, bool includeChildren = false,
                                const ShouldIgnoreSprite& shouldIgnoreSprite = {});
};

} // namespace qv
