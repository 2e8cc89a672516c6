#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// A self-advancing tutorial scene: when it starts it plays its hint animations and, whatever the
/// player does, loads the next scene in the build (build index + 1) after `DelayLoadNextScene`.
class TutorialScene : public Component {
public:
    /// Seconds before the next scene loads (authored).
    float DelayLoadNextScene = 4.0f;
    /// Object carrying the animator with the state "dragToDock", played when `playAnimDrag` is
    /// on; optional.
    Ref<GameObject> animDrag;
    /// Object carrying the animator with the state "doubleTapToRotate"; optional.
    Ref<GameObject> animRot;
    bool playAnimDrag = false;
    /// This scene's build index, taken at start.
    int CurrentSceneID = 0;

    static void reflect(ComponentBuilder<TutorialScene>& b);
    void onStart() override;

    void UpdateCurrentLevelID();
    /// Bindable: `WaitAndLoadScene`(`CurrentSceneID` + 1).
    void LoadNextScene();
    /// Bindable (a skipping tap): the next scene loads now instead of after the wait.
    void LoadNextSceneNow();
    /// Timed routine: waits `DelayLoadNextScene`, then the session loads `SceneIndexToLoad`.
    Routine WaitAndLoadScene(int SceneIndexToLoad);

private:
    RoutineHandle m_waiting;
    bool m_leaving = false;
};

} // namespace qv::puzzle
