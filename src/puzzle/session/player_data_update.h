#pragma once

#include "platform/core/event.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"
#include "puzzle/session/level_manager_puzzle.h"

namespace qv::puzzle {

/// Keeps the session's running speed average during a level: at every correct dock it averages
/// in the time left as a fraction of the level's time limit.
class PlayerDataUpdate : public Component {
public:
    /// The level settings of this scene, found at start.
    Ref<LevelManagerPuzzle> levelManagerPuzzle;
    /// The level's `mainTimerOfThisLevel`, seconds, copied at start.
    float TimeLimitForThisLevel = 0.0f;

    void onStart() override;
    void onDisable() override;

    /// Handler of the session's `OnTimeStopped` with the time left, seconds.
    void Handle_OnTimeStopped(float timerStopped);

private:
    EventToken m_timeToken;
};

} // namespace qv::puzzle
