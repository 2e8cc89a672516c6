#pragma once

#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {

/// Moves its object upward endlessly over a span, for backgrounds built of repeating tiles: the
/// object rises at `scrollSpeed` units per second of game time from `scrollOffset` below its start
/// up to its start, then jumps back down and rises again.
///
/// When it starts it takes its object's world position as `startPos`. Every frame `newPos` becomes
/// the positive remainder of (-time * `scrollSpeed`) by `scrollOffset` (0 <= newPos <
/// `scrollOffset`; time is the engine's game time since it started, not since this component did)
/// and the object is placed `newPos` below `startPos`. A span that is not positive leaves the
/// object at its start (warned once).
///
/// Authored fields: "scrollSpeed" (1, world units per second), "scrollOffset" (0, world units).
class BackgroundMoveScript : public Component {
public:
    float scrollSpeed = 1.0f;
    float scrollOffset = 0.0f;
    Vec3 startPos;
    float newPos = 0.0f;

    /// The remainder of `value` by `span` in [0, span); 0 for a span that is not positive.
    [[nodiscard]] static float positiveRemainder(float value, float span);

    void onStart() override;
    void update() override;

    static void reflect(ComponentBuilder<BackgroundMoveScript>& b);

private:
    bool m_warnedSpan = false;
};

} // namespace qv
