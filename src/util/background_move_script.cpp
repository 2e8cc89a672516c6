/*
 * Places an object each frame from the engine's clock and the position captured at start, not from
 * its last position, so rounding errors do not add up over time.
 */
#include "util/background_move_script.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <cmath>
#include <string>

namespace qv {

QV_REGISTER_COMPONENT(BackgroundMoveScript);

void BackgroundMoveScript::reflect(ComponentBuilder<BackgroundMoveScript>& b) {
    b.field("scrollSpeed", &BackgroundMoveScript::scrollSpeed)
        .field("scrollOffset", &BackgroundMoveScript::scrollOffset);
}

float BackgroundMoveScript::positiveRemainder(float value, float span) {
    // Written as a negation so that a NaN span ends here too.
    if (!(span > 0.0f)) {
        return 0.0f;
    }
    float r = std::fmod(value, span);
    // fmod keeps the sign of its first operand: at time 1, speed 1 and span 4 it gives -1, which
    // becomes 3; at time 3 the result is 1, so the object has risen.
    if (r < 0.0f) {
        r += span;
    }
    // A tiny negative remainder plus the span rounds to the span itself: that is the start again.
    return r >= span ? 0.0f : r;
}

void BackgroundMoveScript::onStart() { startPos = transform().position(); }

void BackgroundMoveScript::update() {
    if (!(scrollOffset > 0.0f) && !m_warnedSpan) {
        m_warnedSpan = true;
        logWarning("UTIL: [" + gameObject().name() +
                   "] BackgroundMoveScript's scrollOffset must be positive (got " +
                   std::to_string(scrollOffset) + "); the object stays at its start");
    }
    newPos = positiveRemainder(-engine().clock().time() * scrollSpeed, scrollOffset);
    transform().setPosition(Vec3{startPos.x, startPos.y - newPos, startPos.z});
}

} // namespace qv
