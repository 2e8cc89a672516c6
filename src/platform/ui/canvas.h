#pragma once

#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/render/render_types.h"
#include "platform/scene/component.h"
#include "platform/ui/ui_rect.h"

#include <cstdint>
#include <vector>

namespace qv {
class Renderer;
class RenderService;
} // namespace qv

namespace qv::ui {

class Graphic;

/// How a root canvas turns screen pixels into canvas units.
enum class CanvasScaleMode {
    /// `scaleFactor` pixels per canvas unit whatever the screen.
    ConstantPixelSize = 0,
    /// Scales with the screen against `referenceResolution` (the default): the canvas is as wide
    /// as the reference when `matchWidthOrHeight` is 0, as tall when it is 1, and in between a
    /// blend of the two in logarithmic space (0.5 gives the geometric mean of both scales).
    ScaleWithScreenSize = 1,
    /// Scales with the screen so that the whole `referenceResolution` rectangle always fits: it
    /// matches the width on screens narrower than the reference and the height on wider ones
    /// (`matchWidthOrHeight` is not used). The canvas is then at least the reference in both
    /// directions, so a layout made for the reference is never cut, and edge-anchored widgets
    /// move out to the screen's edges on taller or wider screens.
    Expand = 2,
};

/// A graphic of a canvas layer with where it is drawn this frame.
struct PlacedGraphic {
    Graphic* graphic = nullptr;
    UIPlacement placement;
};

/// A screen-space UI layer: it draws the UI objects below it (its subtree) on top of every camera,
/// through the render service's overlays in screen space, with `sortOrder` as the overlay order
/// (higher draws on top; equal orders in the order the canvases were switched on). Inside a
/// canvas, objects draw in hierarchy order (parent before children, siblings by index), so later
/// ones are on top; within one object its graphics draw in component order.
///
/// A root canvas covers the whole screen; its size in canvas units is the screen's over `scale()`.
/// A canvas below another (nested) is laid out like any UI object of its parent, uses the root's
/// scale, and draws and takes input as a layer of its own with its own `sortOrder` (a drop-down's
/// list is one). Pointer input goes to the topmost widget: canvases by sort order, then reverse
/// drawing order (see `UIService`).
///
/// Switching a canvas on installs the engine's `UIService` when there is none yet. Without a render
/// service nothing is drawn but layout and input work.
///
/// Authored fields: "scaleMode" (enum `CanvasScaleMode`, 1; 2 is Expand), "referenceResolution" ([1080,
/// 1920]), "matchWidthOrHeight" (0..1, 0: match width), "scaleFactor" (1, for ConstantPixelSize), "sortOrder"
/// (0).
class Canvas : public Component {
public:
    [[nodiscard]] CanvasScaleMode scaleMode() const { return m_scaleMode; }
    void setScaleMode(CanvasScaleMode mode) { m_scaleMode = mode; }
    [[nodiscard]] Vec2 referenceResolution() const { return m_referenceResolution; }
    void setReferenceResolution(Vec2 size) { m_referenceResolution = size; }
    [[nodiscard]] float matchWidthOrHeight() const { return m_match; }
    void setMatchWidthOrHeight(float match) { m_match = match; }
    [[nodiscard]] float scaleFactor() const { return m_scaleFactor; }
    void setScaleFactor(float factor) { m_scaleFactor = factor; }
    [[nodiscard]] int sortOrder() const { return m_sortOrder; }
    /// Takes effect for drawing at the end of this frame, for input at once.
    void setSortOrder(int order) { m_sortOrder = order; }

    /// The topmost enabled canvas at or above this one (this one when it is a root).
    [[nodiscard]] Canvas* rootCanvas();
    [[nodiscard]] const Canvas* rootCanvas() const;
    [[nodiscard]] bool isRootCanvas() const { return rootCanvas() == this; }

    /// Pixels per canvas unit on a screen of `screen` pixels, from this canvas's own settings (a
    /// nested canvas uses its root's: see `scale`). Degenerate settings (non-positive reference or
    /// factor) give 1.
    [[nodiscard]] float scaleFor(PixelSize screen) const;
    /// The root's scale on the current screen (`UIService::screenSize`).
    [[nodiscard]] float scale() const;
    /// The whole canvas in canvas units on the current screen (a root canvas's rectangle).
    [[nodiscard]] Vec2 size() const;
    [[nodiscard]] PixelSize screenSize() const;
    /// Screen pixels (origin bottom-left, y up: the input service's convention, on the render
    /// target's pixels) to canvas units, and back.
    [[nodiscard]] Vec2 screenToCanvas(Vec2 screen) const;
    [[nodiscard]] Vec2 canvasToScreen(Vec2 canvas) const;

    /// The graphics of this canvas's layer in drawing order, active and enabled only, with their
    /// placements on a screen of `screen` pixels (nested canvases' subtrees are left out).
    [[nodiscard]] std::vector<PlacedGraphic> layerGraphics(PixelSize screen) const;
    /// The same into `out` (cleared first), so a caller asking every frame keeps its storage.
    void layerGraphics(PixelSize screen, std::vector<PlacedGraphic>& out) const;
    /// Draws the layer in screen space (what the overlay does each frame).
    void draw(Renderer& renderer) const;

    /// Orders layers of equal sort order: the later switched on is on top.
    [[nodiscard]] uint64_t layerSequence() const { return m_layerSequence; }
    /// Adds, moves or removes this canvas's overlay to match its state (the UI service calls this
    /// every frame; switching on and off calls it too).
    void syncOverlay();
    /// The same against `service`, the engine's render service (or nullptr) found by the caller.
    void syncOverlay(RenderService* service);

    void onEnable() override;
    void onDisable() override;

    static void reflect(ComponentBuilder<Canvas>& b);

private:
    void removeOverlay();

    CanvasScaleMode m_scaleMode = CanvasScaleMode::ScaleWithScreenSize;
    Vec2 m_referenceResolution{1080.0f, 1920.0f};
    float m_match = 0.0f;
    float m_scaleFactor = 1.0f;
    int m_sortOrder = 0;

    RenderService* m_overlayService = nullptr;
    uint64_t m_overlaySerial = 0;
    int m_overlayId = 0;
    // The layer's graphics as `draw` last collected them (scratch storage kept between frames).
    mutable std::vector<PlacedGraphic> m_drawScratch;
    int m_overlayOrder = 0;
    uint64_t m_layerSequence = 0;
};

} // namespace qv::ui
