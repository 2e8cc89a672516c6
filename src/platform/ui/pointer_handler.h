#pragma once

#include "platform/core/math.h"

namespace qv::ui {

/// One finger (or the mouse, finger 0) as a UI widget sees it.
struct PointerEvent {
    /// The input service's finger index.
    int fingerIndex = 0;
    bool isMouse = false;
    /// Screen pixels of the render target, origin bottom-left, y up.
    Vec2 screenPosition;
    Vec2 pressScreenPosition;
    /// The same in canvas units of the handler's root canvas.
    Vec2 canvasPosition;
    Vec2 pressCanvasPosition;
    /// True when the handler is still the one the finger is over (the topmost raycast target under
    /// it belongs to this handler).
    bool over = true;
};

/// Implemented by UI components that take the pointer (buttons, sliders, toggles, drop-downs,
/// blocking panels). The UI service finds the handler of a press as the first active, enabled
/// component implementing this on the topmost raycast target's object or above it, and sends
/// that one handler the finger's whole press:
///   `pointerDown` once, `pointerDrag` in each later frame the finger moved, `pointerUp` once when
///   it lifts (or is cancelled, or the handler is switched off), then `pointerClick` when it lifted
///   over the same handler (press inside, release inside; a cancelled finger never clicks).
/// Handlers may destroy objects, open pop-ups or load scenes from any call.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void pointerDown(const PointerEvent& /*event*/) {}
    virtual void pointerDrag(const PointerEvent& /*event*/) {}
    virtual void pointerUp(const PointerEvent& /*event*/) {}
    virtual void pointerClick(const PointerEvent& /*event*/) {}
};

} // namespace qv::ui
