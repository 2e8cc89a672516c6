#pragma once

#include "platform/core/event.h"
#include "platform/data/binding.h"
#include "platform/data/component_builder.h"
#include "platform/input/finger.h"
#include "platform/scene/component.h"

#include <limits>

namespace qv {

/// Fires when a finger taps `requiredTapCount` times in quick succession. On an object with a
/// `Selectable`, only fingers that selected it count (taps on the object); otherwise every finger
/// counts (taps anywhere on the screen).
///
/// A tap: the finger lifts at most `maximumDuration` seconds after it went down and never moved
/// farther than `maximumMovement` from where it went down. Taps chain when each one begins at most
/// `maximumDuration` after the previous one ended; the chain fires on its last tap and starts
/// afresh, so with a count of 2 four quick taps fire twice and three fire once. A finger that was
/// too slow or moved too far breaks the chain; so does a cancelled one. Times are unscaled seconds.
class TapGesture : public Component {
public:
    int requiredTapCount = 1;
    /// Seconds; see above.
    float maximumDuration = 0.3f;
    /// Density-independent pixels (1/160 inch; the input service's screen density converts).
    float maximumMovement = 16.0f;
    /// Called with the tap count as argument (operations that take none ignore it).
    Binding onTap;
    /// Raised with the finger of the last tap.
    Event<const Finger&> tapped;

    static void reflect(ComponentBuilder<TapGesture>& b);

    /// Taps counted towards the next firing.
    [[nodiscard]] int pendingTaps() const { return m_count; }

    void onDisable() override { m_count = 0; }

private:
    friend class FingerManager;

    /// From the manager, for each lifted finger this gesture listens to. `now` is unscaled time.
    void fingerLifted(const Finger& finger, double now, float dpi);

    int m_count = 0;
    double m_lastTapEnd = -std::numeric_limits<double>::infinity();
};

} // namespace qv
