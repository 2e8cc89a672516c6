#pragma once

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

class CountDown;
class LevelManagerPuzzle;
class SpawnManager;

/// The points pop-up: on the session's `OnDockedPosition` it shows the two-point or one-point
/// picture at the dock (depth -1) and removes it `timeDelayAfterSessionEnded` seconds later. The
/// choice is the scorer's: more time left than the level's `CountDownThreshholdForMaxPoints`
/// shows two points. One per level scene; listens from its start until it is disabled.
class SpawnPoints : public Component {
public:
    TemplateRef OnePoint;
    TemplateRef TwoPoints;
    /// The live pop-up; none when none shows.
    Ref<GameObject> SpawnedPoints;
    Ref<SpawnManager> spawnManager;
    Ref<CountDown> countDown;
    Ref<LevelManagerPuzzle> levelManagerPuzzle;

    static void reflect(ComponentBuilder<SpawnPoints>& b);
    void onStart() override;
    void onDisable() override;

    /// Handler of the session's `OnDockedPosition`.
    void Handle_OnDockedPosition(Vec2 DockedPosition);
    /// Timed routine: waits `timeDelayAfterSessionEnded`, then destroys the pop-up.
    Routine PointsStayOnScreeDelay();

private:
    EventToken m_dockedToken;
};

} // namespace qv::puzzle
