/*
 * Works out where a UI object lies on its canvas. placementOf() climbs to the root canvas, whose
 * rectangle is the screen size divided by the canvas scale, and childPlacement() is then applied
 * to each object on the way back down. A placement keeps the unscaled rectangle that children are
 * laid out in apart from the transform that gathers the local scales. Nothing is cached here, so
 * each query repeats the climb.
 */
#include "platform/ui/ui_rect.h"

#include "platform/input/input_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_service.h"

#include <algorithm>
#include <cmath>

namespace qv::ui {

Rect UIAffine::apply(const Rect& r) const {
    const Vec2 a = apply(Vec2{r.x, r.y});
    const Vec2 b = apply(Vec2{r.x + r.w, r.y + r.h});
    // A negative scale swaps the corners, hence the minimum and the absolute size: with scale -1
    // and no offset, x 10 and width 20 map to -10 and -30, giving x -30 and width 20.
    return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Vec2 UIAffine::inverse(Vec2 canvas) const {
    // A zero scale flattens the axis, so no original coordinate can be recovered; 0 is returned in
    // place of a division by zero.
    return Vec2{scale.x != 0.0f ? (canvas.x - offset.x) / scale.x : 0.0f,
                scale.y != 0.0f ? (canvas.y - offset.y) / scale.y : 0.0f};
}

UIAffine UIAffine::after(const UIAffine& inner) const {
    // The inner transform applies first: scale 2, offset 10 after scale 3, offset 5 gives scale 6
    // and offset 2 * 5 + 10 = 20.
    return UIAffine{Vec2{scale.x * inner.scale.x, scale.y * inner.scale.y}, apply(inner.offset)};
}

Rect layoutRect(const Rect& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot, Vec2 anchoredPosition,
                Vec2 sizeDelta) {
    const Vec2 lo{parent.x + anchorMin.x * parent.w, parent.y + anchorMin.y * parent.h};
    const Vec2 hi{parent.x + anchorMax.x * parent.w, parent.y + anchorMax.y * parent.h};
    // Along x, take a parent from 0 to 200, anchors 0.25 and 0.75, pivot 0.5, position 10 and size
    // delta 20. The anchors span 50 to 150, so the size is 120, the pivot lands at 110 and the
    // rectangle starts at 50.
    const Vec2 size{hi.x - lo.x + sizeDelta.x, hi.y - lo.y + sizeDelta.y};
    const Vec2 reference{lo.x + (hi.x - lo.x) * pivot.x, lo.y + (hi.y - lo.y) * pivot.y};
    const Vec2 at = reference + anchoredPosition;
    return Rect{at.x - pivot.x * size.x, at.y - pivot.y * size.y, size.x, size.y};
}

void UIRect::stretch(float inset) {
    m_anchorMin = Vec2{0.0f, 0.0f};
    m_anchorMax = Vec2{1.0f, 1.0f};
    m_anchoredPosition = Vec2{};
    // The anchors already span the parent, so the delta is only the shrinkage: with pivot 0.5,
    // inset 8 in a width of 100 leaves 84, starting at 8.
    m_sizeDelta = Vec2{-2.0f * inset, -2.0f * inset};
}

Rect UIRect::rectIn(const Rect& parent) const {
    return layoutRect(parent, m_anchorMin, m_anchorMax, m_pivot, m_anchoredPosition, m_sizeDelta);
}

std::optional<Rect> UIRect::canvasRect() const {
    const UIService* service = UIService::find(engine());
    const PixelSize screen = service ? service->screenSize() : kDefaultScreenSize;
    auto placement = placementOf(gameObject(), screen);
    if (!placement) {
        return std::nullopt;
    }
    return placement->canvasRect();
}

void UIRect::reflect(ComponentBuilder<UIRect>& b) {
    b.field("anchorMin", &UIRect::m_anchorMin)
        .field("anchorMax", &UIRect::m_anchorMax)
        .field("pivot", &UIRect::m_pivot)
        .field("anchoredPosition", &UIRect::m_anchoredPosition)
        .field("sizeDelta", &UIRect::m_sizeDelta);
}

QV_REGISTER_COMPONENT(UIRect);

UIPlacement childPlacement(const UIPlacement& parent, const GameObject& child) {
    const UIRect* rect = child.getComponent<UIRect>();
    UIPlacement out;
    // An object without a UIRect takes over its parent's whole rectangle.
    out.local = rect ? rect->rectIn(parent.local) : parent.local;
    const Vec2 s = child.transform().localScale();
    if (s.x == 1.0f && s.y == 1.0f) {
        out.toCanvas = parent.toCanvas;
        return out;
    }
    // Scaled about the child's own pivot (the centre without a UIRect).
    const Vec2 pivot = rect ? rect->pivot() : Vec2{0.5f, 0.5f};
    const Vec2 p{out.local.x + pivot.x * out.local.w, out.local.y + pivot.y * out.local.h};
    // This offset keeps the pivot in place: for a pivot at 50 and scale 2 it is -50, and 2 * 50 -
    // 50 is 50 again.
    const UIAffine aboutPivot{s, Vec2{p.x - s.x * p.x, p.y - s.y * p.y}};
    out.toCanvas = parent.toCanvas.after(aboutPivot);
    return out;
}

std::optional<UIPlacement> placementOf(const GameObject& object, PixelSize screen) {
    // Only a root canvas ends the climb; any other canvas is placed like an ordinary child.
    if (const Canvas* canvas = object.getComponent<Canvas>(); canvas && canvas->isRootCanvas()) {
        const float scale = canvas->scaleFor(screen);
        UIPlacement root;
        root.local =
            Rect{0.0f, 0.0f, static_cast<float>(screen.w) / scale, static_cast<float>(screen.h) / scale};
        return root;
    }
    const Transform* parent = object.transform().parent();
    if (parent == nullptr) {
        // The top was reached without a root canvas, so the object and those below it on this path
        // have no placement.
        return std::nullopt;
    }
    auto above = placementOf(parent->gameObject(), screen);
    if (!above) {
        return std::nullopt;
    }
    return childPlacement(*above, object);
}

} // namespace qv::ui
