#pragma once

#include "platform/core/app_event.h"
#include "platform/core/math.h"

#include <cstdint>

namespace qv {

// Screen coordinates throughout input: pixels of the drawable, origin at the BOTTOM-left, y up
// (the "screen" convention of platform/render/camera_view.h). A pointer in the top-left corner of
// a 540 x 960 screen reads (0, 960).

/// Pointer buttons. On a touch screen the primary button is held while any finger touches and the
/// secondary while two or more do (the two-finger move); with a mouse they are its left and right
/// buttons.
enum class PointerButton { Primary = 0, Secondary = 1, Middle = 2 };
inline constexpr int kPointerButtonCount = 3;

/// Where a touch is in its life, for the frame being read.
enum class TouchPhase {
    /// Went down this frame.
    Began,
    /// Down, and moved since the last frame.
    Moved,
    /// Down, and did not move since the last frame.
    Stationary,
    /// Lifted this frame; the touch is listed this one last frame.
    Ended,
    /// Taken away by the system this frame (focus lost); listed this one last frame.
    Canceled,
};

/// One touch as the input service sees it in the current frame.
struct Touch {
    /// A small number naming the touch while it is down: the lowest index not taken by another
    /// touch when it went down (the mouse is index 0 on desktop). Reused after the touch ends.
    int fingerIndex = 0;
    TouchPhase phase = TouchPhase::Began;
    /// Screen pixels (origin bottom-left, y up).
    Vec2 position;
    Vec2 startPosition;
    /// Movement since the last frame, in screen pixels.
    Vec2 deltaPosition;
    /// The farthest this touch has been from its start so far, in screen pixels.
    float maxDistanceFromStart = 0.0f;
    /// Unscaled engine time (seconds) of the frame it went down in.
    double startTime = 0.0;
    /// True for the mouse's primary button acting as a finger.
    bool isMouse = false;
    /// Taken, in the frame it went down, by a layer drawn over the game (the UI: see
    /// `InputService::addTouchClaimer`), and so for its whole life: the touch-input package leaves
    /// it alone.
    bool claimed = false;

    [[nodiscard]] bool isDown() const { return phase != TouchPhase::Ended && phase != TouchPhase::Canceled; }
};

/// The kinds of raw input event the service applies, whatever their source (SDL, code, script).
enum class InputEventKind {
    TouchDown,
    TouchMove,
    TouchUp,
    TouchCancel,
    /// The mouse moved (no button needed).
    PointerMove,
    ButtonDown,
    ButtonUp,
    KeyDown,
    KeyUp,
    /// The user asked to close the application.
    Quit,
    /// The system says something of the app as a whole (`InputEvent::app`): it goes to the
    /// background, comes back, is ending or short of memory. Leaving cancels every touch and
    /// releases every button and key first, as losing the focus does.
    App,
};

/// One raw input event. Positions are screen pixels unless `relativeX` / `relativeY` say the
/// coordinate is a fraction (0..1) of the screen's width / height, resolved when it is applied.
struct InputEvent {
    InputEventKind kind = InputEventKind::Quit;
    /// Touch events: names the touch among those of its source (any number; the finger index is
    /// assigned when it goes down).
    int64_t touchId = 0;
    PointerButton button = PointerButton::Primary;
    /// Key events: SDL's physical key number (USB usage code), see `InputService::scancodeFromName`.
    int scancode = 0;
    /// App events: which.
    AppEvent app = AppEvent::FocusLost;
    Vec2 position;
    /// False: a touch-up or button event happens at the last known position.
    bool hasPosition = true;
    bool relativeX = false;
    bool relativeY = false;
};

} // namespace qv
