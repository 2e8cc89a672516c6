#pragma once

#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/colorable.h"
#include "platform/scene/component.h"
#include "platform/ui/ui_rect.h"

namespace qv {
class Renderer;
}

namespace qv::ui {

/// What a graphic gets when its canvas draws it: the renderer in screen space and the way from
/// canvas units to target pixels.
struct UIDrawContext {
    Renderer& renderer;
    UIPlacement placement;
    /// Pixels per canvas unit (the root canvas's scale).
    float canvasScale = 1.0f;
    /// The target's height in pixels (screen space runs y down from the top).
    float screenHeight = 0.0f;

    /// A canvas point (y up) in target pixels (y down).
    [[nodiscard]] Vec2 toPixels(Vec2 canvas) const {
        return Vec2{canvas.x * canvasScale, screenHeight - canvas.y * canvasScale};
    }
    /// A canvas rectangle as target pixels: x, y its top-left corner.
    [[nodiscard]] Rect toPixels(const Rect& canvas) const {
        return Rect{canvas.x * canvasScale, screenHeight - (canvas.y + canvas.h) * canvasScale,
                    canvas.w * canvasScale, canvas.h * canvasScale};
    }
    /// The graphic's rectangle in target pixels (top-left corner).
    [[nodiscard]] Rect pixelRect() const { return toPixels(placement.canvasRect()); }
    /// Pixels per unit of the graphic's own layout space (its scale included), per axis.
    [[nodiscard]] Vec2 unitScale() const {
        return Vec2{placement.toCanvas.scale.x * canvasScale, placement.toCanvas.scale.y * canvasScale};
    }
};

/// Base of what a canvas draws: images and texts. It has a colour (`Colorable`, so animators and
/// tweens fade it) and a tint owned by the widget that drives it (a button's pressed shade, a
/// toggle hiding its tick); what is drawn is colour times tint, channel by channel.
///
/// A graphic that is a raycast target catches the pointer: the topmost one under a finger decides
/// which widget gets the press (the first pointer-handling component on it or above it), and
/// nothing behind it sees the press.
///
/// Authored fields every graphic shares: "color" and "raycastTarget".
class Graphic : public Component, public Colorable {
public:
    [[nodiscard]] Color color() const override { return m_color; }
    void setColor(Color color) override { m_color = color; }
    [[nodiscard]] Color tint() const { return m_tint; }
    void setTint(Color tint) { m_tint = tint; }
    /// Colour times tint.
    [[nodiscard]] Color drawColor() const;

    [[nodiscard]] bool raycastTarget() const { return m_raycastTarget; }
    void setRaycastTarget(bool target) { m_raycastTarget = target; }

    /// Draws the graphic for this frame. Only called for active, enabled graphics.
    virtual void draw(const UIDrawContext& context) = 0;

protected:
    explicit Graphic(bool raycastTarget) : m_raycastTarget(raycastTarget) {}

    template <class T> static void reflectGraphic(ComponentBuilder<T>& b) {
        b.field("color", static_cast<Color T::*>(&Graphic::m_color))
            .field("raycastTarget", static_cast<bool T::*>(&Graphic::m_raycastTarget));
    }

    Color m_color;
    Color m_tint;
    bool m_raycastTarget;
};

} // namespace qv::ui
