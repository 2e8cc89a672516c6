/*
 * Judges each lifted finger as a tap or not and counts taps in a row until enough have come to
 * fire.
 */
#include "platform/input/tap_gesture.h"

#include <algorithm>

namespace qv {
namespace {
// Density-independent pixels are 1/160 inch.
constexpr float kReferenceDpi = 160.0f;
// Frame times add up in floating point; a tap of exactly the limit still counts.
constexpr double kTimeTolerance = 1e-6;
} // namespace

QV_REGISTER_COMPONENT(TapGesture);

void TapGesture::reflect(ComponentBuilder<TapGesture>& b) {
    b.field("requiredTapCount", &TapGesture::requiredTapCount)
        .field("maximumDuration", &TapGesture::maximumDuration)
        .field("maximumMovement", &TapGesture::maximumMovement)
        .field("onTap", &TapGesture::onTap);
}

void TapGesture::fingerLifted(const Finger& finger, double now, float dpi) {
    // A finger lifted at 10.0 with an age of 0.2 went down at 9.8.
    const double start = now - static_cast<double>(finger.age);
    // A limit of 16 allows 32 pixels at 320 dpi.
    const float allowed = maximumMovement * dpi / kReferenceDpi;
    const bool isTap = !finger.canceled && finger.age <= maximumDuration + kTimeTolerance &&
                       finger.maxDistanceFromStart <= allowed;
    if (!isTap) {
        m_count = 0;
        return;
    }
    // With a limit of 0.3, a tap begun 0.4 after the last one ended counts as the first of a new
    // chain.
    if (m_count > 0 && start - m_lastTapEnd > maximumDuration + kTimeTolerance) {
        m_count = 0;
    }
    ++m_count;
    m_lastTapEnd = now;
    // A required count of zero or less fires on each tap.
    if (m_count >= std::max(1, requiredTapCount)) {
        m_count = 0;
        tapped.raise(finger);
        onTap.invoke(ArgValue{requiredTapCount});
    }
}

} // namespace qv
