/*
 * Grows a caller's rectangle around one sprite and, when asked, the sprites below it; the
 * recursion writes through the same four edge references, so the results add up without a merge
 * step.
 */
#include "util/sprite_renderer_ext.h"

#include "platform/render/sprite_renderer.h"
#include "platform/scene/game_object.h"

#include <algorithm>

namespace qv {

void SpriteRendererExt::GetActiveBounds(const SpriteRenderer& renderer, float& minX, float& minY, float& maxX,
                                        float& maxY, bool includeChildren,
                                        const ShouldIgnoreSprite& shouldIgnoreSprite) {
    GameObject& object = renderer.gameObject();
    if (!shouldIgnoreSprite || !shouldIgnoreSprite(object, renderer.sprite())) {
        const Rect b = renderer.bounds();
        // Edges only move outwards: with maxX at 4, bounds of x 2 and w 3 raise it to 5.
        minX = std::min(minX, b.x);
        minY = std::min(minY, b.y);
        maxX = std::max(maxX, b.x + b.w);
        maxY = std::max(maxY, b.y + b.h);
    }
    if (!includeChildren) {
        return;
    }
    for (Transform* child : object.transform().children()) {
        if (const SpriteRenderer* childRenderer = child->gameObject().getComponent<SpriteRenderer>()) {
            GetActiveBounds(*childRenderer, minX, minY, maxX, maxY, true, shouldIgnoreSprite);
        }
    }
}

} // namespace qv
