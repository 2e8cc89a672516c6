#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

class DockingLogicPuzzle;

/// Makes a dock slide back and forth. Sits on a parent of the dock: 1.5 seconds after it starts
/// the dock travels to `start` (at 4 x `speed`), then shuttles between `start` and `end`, one leg
/// taking 1 / `speed` seconds, until the correct-dock sequence calls `StopMovingProteinDocking`.
class Mover : public Component {
public:
    /// Legs per second of the shuttle.
    float speed = 1.0f;
    /// Scene objects marking the two ends of the path.
    Ref<GameObject> start;
    Ref<GameObject> end;
    /// The dock among this object's children (found at start).
    Ref<DockingLogicPuzzle> ProteinDock;
    /// +1 towards `end`, -1 towards `start`.
    int direction = -1;
    /// Position on the path, a fraction from `start` (0) to `end` (1), clamped when applied.
    float positionPercent = 0.0f;
    /// The dock has reached `start` and shuttles.
    bool startMoving = false;
    /// Moving is enabled.
    bool triggerMovingDockProtein = false;

    static void reflect(ComponentBuilder<Mover>& b);
    void onStart() override;
    void update() override;

    /// Timed routine: waits 1.5 seconds, then enables moving.
    Routine SetMovingProteinDocking();
    /// Stops the dock where it is (the correct-dock sequence).
    void StopMovingProteinDocking();
};

} // namespace qv::puzzle
