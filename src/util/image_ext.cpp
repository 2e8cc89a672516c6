/*
 * Widens a rectangle supplied by the caller to cover a UI image and, on request, images below it.
 * GetActiveBounds walks the objects, while imageBounds measures one image from its pivot's screen
 * position and its texture's pixel size. Each image measured overwrites the static lastAnchor and
 * lastBounds, so afterwards they describe the last one, not the total.
 */
#include "util/image_ext.h"

#include "platform/render/render_service.h"
#include "platform/render/renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_rect.h"

#include <algorithm>
#include <optional>

namespace qv {
namespace {

/// The image's bounds in world units, or none when it has none (see the header).
std::optional<Rect> imageBounds(const ui::Image& image) {
    if (image.sprite().empty()) {
        return std::nullopt;
    }
    RenderService* render = RenderService::find(image.engine());
    const ui::UIRect* rect = image.getComponent<ui::UIRect>();
    ui::Canvas* canvas = image.gameObject().getComponentInParent<ui::Canvas>();
    if (!render || !canvas) {
        return std::nullopt;
    }
    const std::optional<ui::UIPlacement> placement =
        ui::placementOf(image.gameObject(), canvas->screenSize());
    if (!placement) {
        return std::nullopt;
    }
    const Rect onCanvas = placement->canvasRect();
    const Vec2 pivot = rect ? rect->pivot() : Vec2{0.5f, 0.5f};
    // The pivot is a fraction of the placed rectangle: x = 100, w = 200 and pivot.x = 0.25 give
    // 150.
    const Vec2 pivotOnCanvas{onCanvas.x + pivot.x * onCanvas.w, onCanvas.y + pivot.y * onCanvas.h};
    const Vec2 anchor =
        canvas->rootCanvas()->canvasToScreen(pivotOnCanvas) / ImageExt::kReferencePixelsPerUnit;

    Renderer& renderer = render->renderer();
    // The size comes from the texture, not from the placed rectangle, so stretching the image in
    // its layout leaves the extent unchanged.
    const TextureInfo info = renderer.textureInfo(renderer.loadTexture(image.sprite()));
    const Vec2 size{static_cast<float>(info.size.w) / ImageExt::kReferencePixelsPerUnit,
                    static_cast<float>(info.size.h) / ImageExt::kReferencePixelsPerUnit};
    ImageExt::lastAnchor = anchor;
    // A 200 x 100 pixel texture anchored at (3, 2) measures 2 x 1 units, with its corner at (2,
    // 1.5).
    ImageExt::lastBounds = Rect{anchor.x - size.x * 0.5f, anchor.y - size.y * 0.5f, size.x, size.y};
    return ImageExt::lastBounds;
}

} // namespace

void ImageExt::GetActiveBounds(const ui::Image& image, float& minX, float& minY, float& maxX, float& maxY,
                               bool includeChildren, const ShouldIgnoreSprite& shouldIgnoreSprite) {
    GameObject& object = image.gameObject();
    if (!shouldIgnoreSprite || !shouldIgnoreSprite(object, image.sprite())) {
        if (const std::optional<Rect> b = imageBounds(image)) {
            // The bounds only ever grow, so the caller must initialise them; starting from zeros
            // would keep the origin inside the result.
            minX = std::min(minX, b->x);
            minY = std::min(minY, b->y);
            maxX = std::max(maxX, b->x + b->w);
            maxY = std::max(maxY, b->y + b->h);
        }
    }
    if (!includeChildren) {
        return;
    }
    // The descent stops at a child without an image, so images deeper under such a child are not
    // reached.
    for (Transform* child : object.transform().children()) {
        if (const ui::Image* childImage = child->gameObject().getComponent<ui::Image>()) {
            GetActiveBounds(*childImage, minX, minY, maxX, maxY, true, shouldIgnoreSprite);
        }
    }
}

} // namespace qv
