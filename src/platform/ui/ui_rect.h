#pragma once

// UI layout. Every widget of this folder lives in namespace qv::ui: the engine's names `Image`
// (read-back pixels) and `Selectable` (the touch package) are taken in qv, and the designed UI
// names are kept as they are. Data files name the types without the namespace ("Image", "Text").

#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/render/render_types.h"
#include "platform/scene/component.h"

#include <optional>

namespace qv {
class GameObject;
}

namespace qv::ui {

/// An axis-aligned map from one layout space to canvas units: canvas = offset + scale * p, per axis.
struct UIAffine {
    Vec2 scale{1.0f, 1.0f};
    Vec2 offset;

    [[nodiscard]] Vec2 apply(Vec2 p) const {
        return Vec2{offset.x + scale.x * p.x, offset.y + scale.y * p.y};
    }
    [[nodiscard]] Rect apply(const Rect& r) const;
    /// The layout-space point of a canvas point (a zero scale maps everything to the offset).
    [[nodiscard]] Vec2 inverse(Vec2 canvas) const;
    /// This map after `inner`: p -> apply(inner.apply(p)).
    [[nodiscard]] UIAffine after(const UIAffine& inner) const;
};

/// Where a UI object is laid out this frame.
struct UIPlacement {
    /// The object's rectangle in its own layout space: what its children's anchors refer to.
    Rect local;
    /// From that layout space to canvas units.
    UIAffine toCanvas;
    /// The rectangle as drawn and hit: canvas units, x, y its lower-left corner, y up from the
    /// canvas's bottom edge.
    [[nodiscard]] Rect canvasRect() const { return toCanvas.apply(local); }
};

/// The standard anchor model: a child's rectangle inside `parent` (same units). The anchors are
/// fractions of the parent (0..1, y up); the reference point is the anchors' rectangle at `pivot`;
/// the child's pivot lands `anchoredPosition` away from it; the child is the anchors' rectangle
/// grown by `sizeDelta`. Anchors together (min == max) give a fixed-size child pinned to a point of
/// the parent; anchors apart stretch it with the parent, `sizeDelta` then being the margins summed
/// (negative: inset).
[[nodiscard]] Rect layoutRect(const Rect& parent, Vec2 anchorMin, Vec2 anchorMax, Vec2 pivot,
                              Vec2 anchoredPosition, Vec2 sizeDelta);

/// Layout of a UI object: where it sits in its parent's rectangle (or, for the object of a root
/// `Canvas`, nothing: that one always covers the whole canvas).
///
/// The UI uses this, never the Transform's position or rotation: those are ignored on UI objects.
/// The Transform's scale is honoured: an object is drawn, hit and laid out for its children scaled
/// about its pivot by its local scale (so an animator's "pop" works on UI too). The hierarchy and
/// the objects' active flags are the Transform's. An object under a canvas without a `UIRect`
/// takes its parent's rectangle whole.
///
/// Authored fields: "anchorMin" ([0.5, 0.5]), "anchorMax" ([0.5, 0.5]), "pivot" ([0.5, 0.5],
/// fractions of its own size from the bottom-left), "anchoredPosition" ([0, 0], canvas units),
/// "sizeDelta" ([100, 100], canvas units).
class UIRect : public Component {
public:
    [[nodiscard]] Vec2 anchorMin() const { return m_anchorMin; }
    [[nodiscard]] Vec2 anchorMax() const { return m_anchorMax; }
    [[nodiscard]] Vec2 pivot() const { return m_pivot; }
    [[nodiscard]] Vec2 anchoredPosition() const { return m_anchoredPosition; }
    [[nodiscard]] Vec2 sizeDelta() const { return m_sizeDelta; }
    void setAnchorMin(Vec2 v) { m_anchorMin = v; }
    void setAnchorMax(Vec2 v) { m_anchorMax = v; }
    void setAnchors(Vec2 min, Vec2 max) {
        m_anchorMin = min;
        m_anchorMax = max;
    }
    void setPivot(Vec2 v) { m_pivot = v; }
    void setAnchoredPosition(Vec2 v) { m_anchoredPosition = v; }
    void setSizeDelta(Vec2 v) { m_sizeDelta = v; }
    /// Stretches over the whole parent, inset by `inset` canvas units on every side.
    void stretch(float inset = 0.0f);

    /// The rectangle in the parent's rectangle `parent` (layout units, before any scale).
    [[nodiscard]] Rect rectIn(const Rect& parent) const;
    /// The rectangle as drawn on its canvas right now (canvas units, y up), or none when the
    /// object is under no canvas.
    [[nodiscard]] std::optional<Rect> canvasRect() const;

    static void reflect(ComponentBuilder<UIRect>& b);

private:
    Vec2 m_anchorMin{0.5f, 0.5f};
    Vec2 m_anchorMax{0.5f, 0.5f};
    Vec2 m_pivot{0.5f, 0.5f};
    Vec2 m_anchoredPosition;
    Vec2 m_sizeDelta{100.0f, 100.0f};
};

/// A child's placement from its parent's: its `UIRect` (or the parent's rectangle) scaled about its
/// pivot by its Transform's local scale.
[[nodiscard]] UIPlacement childPlacement(const UIPlacement& parent, const GameObject& child);

/// The placement of `object` on a screen of `screen` pixels, found through its parents up to the
/// root canvas; none when no `Canvas` is above it (or on it).
[[nodiscard]] std::optional<UIPlacement> placementOf(const GameObject& object, PixelSize screen);

} // namespace qv::ui
