/*
 * Draws the UI objects below a canvas as one render overlay and converts between screen pixels and
 * canvas units. Enabling registers the canvas with the UI service and syncs its overlay; the
 * overlay's callback then runs draw, which collects the layer's graphics with their placements and
 * skips those that would not show. Scale comes from the topmost enabled canvas, so nested canvases
 * share its units. The overlay id has meaning only together with the service and serial it was
 * issued under, so the three are set and cleared together.
 */
#include "platform/ui/canvas.h"

#include "platform/input/input_service.h"
#include "platform/render/render_service.h"
#include "platform/render/renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_service.h"

#include <algorithm>
#include <cmath>

namespace qv::ui {
namespace {

// Depth first in drawing order. A nested canvas (an enabled Canvas below the layer's root) is a
// layer of its own and is left out with its subtree.
void collect(const GameObject& object, const UIPlacement& placement, bool layerRoot,
             std::vector<PlacedGraphic>& out) {
    if (!object.activeInHierarchy()) {
        return;
    }
    if (!layerRoot) {
        // A disabled nested canvas does not cut the walk: its graphics then belong to the outer
        // layer.
        if (const Canvas* nested = object.getComponent<Canvas>(); nested && nested->enabled()) {
            return;
        }
    }
    // Walked in place: the layer is collected every frame.
    for (const auto& c : object.components()) {
        if (c->isDestroyRequested()) {
            continue;
        }
        if (auto* g = dynamic_cast<Graphic*>(c.get()); g != nullptr && g->enabled()) {
            // Added before the children are visited, which puts a parent's graphics underneath its
            // children's.
            out.push_back(PlacedGraphic{g, placement});
        }
    }
    for (const Transform* child : object.transform().children()) {
        const GameObject& c = child->gameObject();
        // This object is known to be active in the hierarchy, so the child's own flag decides,
        // before a placement is worked out for it.
        if (c.activeSelf()) {
            collect(c, childPlacement(placement, c), false, out);
        }
    }
}

} // namespace

// as_const selects the const overload; without it this would call itself without end.
Canvas* Canvas::rootCanvas() { return const_cast<Canvas*>(std::as_const(*this).rootCanvas()); }

const Canvas* Canvas::rootCanvas() const {
    // Counts even when disabled. The walk goes on to the top, past disabled canvases, and the last
    // enabled one found wins.
    const Canvas* root = this;
    for (const Transform* t = transform().parent(); t != nullptr; t = t->parent()) {
        if (const Canvas* c = t->gameObject().getComponent<Canvas>(); c && c->enabled()) {
            root = c;
        }
    }
    return root;
}

float Canvas::scaleFor(PixelSize screen) const {
    float scale = 1.0f;
    if (m_scaleMode == CanvasScaleMode::ConstantPixelSize) {
        scale = m_scaleFactor;
    } else if (m_referenceResolution.x > 0.0f && m_referenceResolution.y > 0.0f && screen.w > 0 &&
               screen.h > 0) {
        // Blended in log space, so that halving the width and doubling the height cancel out at 0.5.
        const float logW = std::log2(static_cast<float>(screen.w) / m_referenceResolution.x);
        const float logH = std::log2(static_cast<float>(screen.h) / m_referenceResolution.y);
        if (m_scaleMode == CanvasScaleMode::Expand) {
            // The smaller scale wins: a 1080 x 1920 reference on a 2160 x 1920 screen gives min(1,
            // 0) = 0, so scale 1 and a canvas of 2160 x 1920 units.
            scale = std::exp2(std::min(logW, logH));
        } else {
            // With the same reference and screen, logW is 1 and logH is 0: match 0 gives scale 2,
            // match 1 gives 1, and 0.5 gives about 1.41.
            scale = std::exp2(lerp(logW, logH, clamp(m_match, 0.0f, 1.0f)));
        }
    }
    // size and screenToCanvas divide by this, so zero, negative, infinite and NaN results become
    // 1.
    return std::isfinite(scale) && scale > 0.0f ? scale : 1.0f;
}

PixelSize Canvas::screenSize() const {
    const UIService* service = UIService::find(engine());
    return service ? service->screenSize() : kDefaultScreenSize;
}

float Canvas::scale() const { return rootCanvas()->scaleFor(screenSize()); }

Vec2 Canvas::size() const {
    const PixelSize screen = screenSize();
    const float s = scale();
    return Vec2{static_cast<float>(screen.w) / s, static_cast<float>(screen.h) / s};
}

Vec2 Canvas::screenToCanvas(Vec2 screen) const { return screen / scale(); }

Vec2 Canvas::canvasToScreen(Vec2 canvas) const { return canvas * scale(); }

std::vector<PlacedGraphic> Canvas::layerGraphics(PixelSize screen) const {
    std::vector<PlacedGraphic> out;
    layerGraphics(screen, out);
    return out;
}

void Canvas::layerGraphics(PixelSize screen, std::vector<PlacedGraphic>& out) const {
    // Cleared before the early return, so an inactive canvas yields an empty list and not the
    // graphics of an earlier call.
    out.clear();
    if (!gameObject().activeInHierarchy()) {
        return;
    }
    auto placement = placementOf(gameObject(), screen);
    if (placement) {
        collect(gameObject(), *placement, true, out);
    }
}

void Canvas::draw(Renderer& renderer) const {
    // Placements and scale both use the size of the target being drawn to, not the UI service's
    // screen size.
    const PixelSize screen = renderer.pixelSize();
    const float scale = rootCanvas()->scaleFor(screen);
    const Rect screenRect{0.0f, 0.0f, static_cast<float>(screen.w), static_cast<float>(screen.h)};
    // Kept between frames; a graphic's draw never draws a canvas, so the walk cannot re-enter.
    layerGraphics(screen, m_drawScratch);
    for (const PlacedGraphic& placed : m_drawScratch) {
        UIDrawContext context{renderer, placed.placement, scale, static_cast<float>(screen.h)};
        const Rect px = context.pixelRect();
        // Wholly off screen: nothing to draw (text boxes included; their glyphs stay inside).
        if (px.x > screenRect.w || px.y > screenRect.h || px.x + px.w < 0.0f || px.y + px.h < 0.0f) {
            continue;
        }
        if (placed.graphic->drawColor().a <= 0.0f) {
            continue;
        }
        placed.graphic->draw(context);
    }
}

void Canvas::removeOverlay() {
    if (m_overlayId != 0) {
        RenderService* service = RenderService::find(engine());
        // The stored pointer is only compared, never followed, as its service may be gone. The
        // serial must match too, since a new service could sit at the old address.
        if (service != nullptr && service == m_overlayService && service->serial() == m_overlaySerial) {
            service->removeOverlay(m_overlayId);
        }
    }
    m_overlayId = 0;
    m_overlayService = nullptr;
    m_overlaySerial = 0;
}

void Canvas::syncOverlay() { syncOverlay(RenderService::find(engine())); }

void Canvas::syncOverlay(RenderService* service) {
    if (!isActiveAndEnabled()) {
        removeOverlay();
        return;
    }
    if (service == nullptr) {
        removeOverlay();
        return;
    }
    // An overlay issued by another service, or under another serial, counts as missing and is
    // added again below.
    const bool current =
        m_overlayId != 0 && service == m_overlayService && service->serial() == m_overlaySerial;
    if (current && m_overlayOrder == m_sortOrder) {
        return;
    }
    // The order is handed over when an overlay is added, so a changed sort order means removing
    // and adding again.
    removeOverlay();
    m_overlayService = service;
    m_overlaySerial = service->serial();
    m_overlayOrder = m_sortOrder;
    // The overlay holds a handle, never the pointer: a canvas that is gone draws nothing.
    m_overlayId = service->addOverlay(
        [self = ref<Canvas>()](Renderer& renderer) {
            // Checked again when drawing, because the canvas may have become inactive since the
            // last sync.
            if (const Canvas* canvas = self.get(); canvas != nullptr && canvas->isActiveAndEnabled()) {
                canvas->draw(renderer);
            }
        },
        m_sortOrder);
    if (UIService* ui = UIService::find(engine())) {
        // A canvas added again takes a new sequence number as well, so ties in sort order are
        // ranked by when the overlay was last added.
        m_layerSequence = ui->nextLayerSequence();
    }
}

void Canvas::onEnable() {
    UIService& ui = UIService::ensure(engine());
    // Given here too, because syncOverlay returns before handing out a number when there is no
    // render service.
    m_layerSequence = ui.nextLayerSequence();
    ui.addCanvas(*this);
    syncOverlay();
}

void Canvas::onDisable() {
    removeOverlay();
    if (UIService* ui = UIService::find(engine())) {
        ui->removeCanvas(*this);
    }
}

void Canvas::reflect(ComponentBuilder<Canvas>& b) {
    b.field("scaleMode", &Canvas::m_scaleMode)
        .field("referenceResolution", &Canvas::m_referenceResolution)
        .field("matchWidthOrHeight", &Canvas::m_match)
        .field("scaleFactor", &Canvas::m_scaleFactor)
        .field("sortOrder", &Canvas::m_sortOrder);
}

QV_REGISTER_COMPONENT(Canvas);

} // namespace qv::ui
