/*
 * Moves a tutorial scene on by itself: starting it records the active scene index, arms a timed
 * load of the following index and plays up to two hints. The timed routine and the immediate skip
 * both end in the session's LoadScene and both work from the recorded index, so that has to be
 * taken first.
 */
#include "puzzle/session/tutorial_scene.h"

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/session/game_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(TutorialScene);

namespace {

void play(GameObject& holder, const char* field, const std::string& state) {
    if (Animator* animator = holder.getComponent<Animator>()) {
        animator->play(state);
    } else {
        logWarning(std::string("PUZZLE: [TutorialScene] ") + field + " '" + holder.name() +
                   "' carries no animator; " + state + " is skipped");
    }
}

} // namespace

void TutorialScene::reflect(ComponentBuilder<TutorialScene>& b) {
    b.field("DelayLoadNextScene", &TutorialScene::DelayLoadNextScene)
        .field("animDrag", &TutorialScene::animDrag)
        .field("animRot", &TutorialScene::animRot)
        .field("playAnimDrag", &TutorialScene::playAnimDrag)
        .op("LoadNextScene", &TutorialScene::LoadNextScene)
        .op("LoadNextSceneNow", &TutorialScene::LoadNextSceneNow);
}

void TutorialScene::onStart() {
    UpdateCurrentLevelID();
    // The target is computed at this call, after the index was refreshed: in scene 3 the routine
    // is given 4.
    m_waiting = startRoutine(WaitAndLoadScene(CurrentSceneID + 1));
    if (GameObject* drag = animDrag.get(); drag && playAnimDrag) {
        play(*drag, "animDrag", "dragToDock");
    }
    if (GameObject* rotate = animRot.get()) {
        play(*rotate, "animRot", "doubleTapToRotate");
    }
}

void TutorialScene::UpdateCurrentLevelID() { CurrentSceneID = engine().activeSceneIndex(); }

void TutorialScene::LoadNextScene() { startRoutine(WaitAndLoadScene(CurrentSceneID + 1)); }

void TutorialScene::LoadNextSceneNow() {
    if (m_leaving) {
        return;
    }
    // Set before the load is requested, so a second tap returns above and does not request the
    // scene again.
    m_leaving = true;
    // Without this the routine armed at start could still reach its own LoadScene call.
    stopRoutine(m_waiting);
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("TutorialScene")) {
        session->LoadScene(CurrentSceneID + 1);
    }
}

Routine TutorialScene::WaitAndLoadScene(int SceneIndexToLoad) {
    co_await wait(DelayLoadNextScene);
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("TutorialScene")) {
        session->LoadScene(SceneIndexToLoad);
    }
}

} // namespace qv::puzzle
