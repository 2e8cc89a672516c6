/*
 * Loads scenes by name, either at once through the bound operation or from a routine begun at
 * start when autoLoadScene is set.
 */
#include "puzzle/session/scene_link.h"

#include "platform/scene/engine.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(SceneLink);

void SceneLink::reflect(ComponentBuilder<SceneLink>& b) {
    b.field("autoLoadScene", &SceneLink::autoLoadScene)
        .field("autoLoadDelay", &SceneLink::autoLoadDelay)
        .op("LoadSceneByName", &SceneLink::LoadSceneByName);
}

void SceneLink::onStart() {
    if (!autoLoadScene.empty()) {
        startRoutine(loadLater(autoLoadScene, autoLoadDelay));
    }
}

void SceneLink::LoadSceneByName(std::string name) { engine().loadScene(std::move(name)); }

// The name is taken by value because the routine outlives the call that starts it; a reference
// could dangle across the waits.
Routine SceneLink::loadLater(std::string name, float seconds) {
    // At least one frame, so every singleton of the scene has started first.
    co_await nextFrame();
    if (seconds > 0.0f) {
        co_await wait(seconds);
    }
    engine().loadScene(name);
}

} // namespace qv::puzzle
