#pragma once

#include "platform/core/math.h"

namespace qv {

/// One finger as the touch-input package reports it (the mouse's primary button is a finger too).
/// Handed to event handlers by reference for the duration of the call: copy what must be kept.
/// Screen values are pixels with the origin at the bottom-left and y up; world values go through
/// the input service's world camera.
struct Finger {
    /// Small number naming the finger while it is down (0 for the mouse on desktop); see
    /// `Touch::fingerIndex`.
    int index = 0;
    Vec2 screenPosition;
    Vec2 startScreenPosition;
    /// Movement since the last frame.
    Vec2 screenDelta;
    Vec2 worldPosition;
    Vec2 startWorldPosition;
    Vec2 worldDelta;
    /// Unscaled seconds since it went down (0 in its first frame), so a paused game still sees taps.
    float age = 0.0f;
    /// The farthest it has been from its start, in screen pixels.
    float maxDistanceFromStart = 0.0f;
    /// Went down this frame / lifted this frame.
    bool down = false;
    bool up = false;
    /// Lifted by the system rather than the user (focus lost): never a tap.
    bool canceled = false;
    bool isMouse = false;
};

/// Phases of a gesture that lasts several frames.
enum class GesturePhase { Began, Held, Ended };

/// The two-finger move: two or more fingers down on a touch screen, or the secondary mouse button
/// held on desktop. Reported every frame from the frame it begins to the frame it ends.
struct TwoFingerMove {
    GesturePhase phase = GesturePhase::Began;
    /// Centre of the first two fingers (or the mouse pointer), screen pixels.
    Vec2 screenPosition;
    /// Movement of that centre since the last frame, and since the move began.
    Vec2 screenDelta;
    Vec2 screenTotal;
    Vec2 worldPosition;
    Vec2 worldDelta;
    Vec2 worldTotal;
};

} // namespace qv
