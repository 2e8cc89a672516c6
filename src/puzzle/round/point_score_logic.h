#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

class CountDown;
class LevelManagerPuzzle;

/// Points of a correct dock (one per level scene): 2 when the countdown's time left is above the
/// level's `CountDownThreshholdForMaxPoints`, otherwise 1.
class PointScoreLogic : public Component {
public:
    Ref<CountDown> countDown;
    Ref<LevelManagerPuzzle> levelManagerPuzzle;

    static void reflect(ComponentBuilder<PointScoreLogic>& b);
    void onStart() override;

    /// Adds 2 or 1 points to the session (`IncreasePlayerScore`).
    void CalculateScorePlayer();
    /// The points a dock with `timeLeft` seconds left earns against `threshold`.
    [[nodiscard]] static int pointsFor(float timeLeft, int threshold) {
        return timeLeft > static_cast<float>(threshold) ? 2 : 1;
    }
};

} // namespace qv::puzzle
