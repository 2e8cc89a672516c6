#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <vector>

namespace qv::puzzle {

class DockingLogicPuzzle;
class LevelManagerPuzzle;

/// Raises a freshly spawned dock into its playing position. One per level scene. While
/// `positioned` is false, every frame moves every dock of the scene along this object's up
/// direction at the level's `proteinsSpeedToStartPosition`; a dock on a `Mover` moves the mover's
/// object and stops at height -0.5, any other dock moves its own object and stops at -2.5.
class DockToStartPosition : public Component {
public:
    /// Height at which a plain dock / a dock on a `Mover` stops rising, world units.
    static constexpr float kDockStopHeight = -2.5f;
    static constexpr float kMoverStopHeight = -0.5f;

    /// The docks are in place; false makes them rise.
    bool positioned = false;
    Ref<LevelManagerPuzzle> levelManagerPuzzle;

    static void reflect(ComponentBuilder<DockToStartPosition>& b);
    void onStart() override;
    void update() override;

    /// Makes every dock of the scene rise (`positioned` = false).
    void PositionDockToStartPosition();
    /// Moves one dock (its object, or its `Mover`'s) up by one frame's step.
    void MoveToStartLevelPosition(GameObject& dock);

private:
    /// The docks of this frame; kept so that finding them allocates nothing.
    std::vector<DockingLogicPuzzle*> m_docks;
};

} // namespace qv::puzzle
