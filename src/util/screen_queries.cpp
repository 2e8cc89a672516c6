/*
 * Answers engine queries by trying one source after another and returning the first hit; nothing
 * is cached, so results follow the engine's present state.
 */
#include "util/screen_queries.h"

#include "platform/input/input_service.h"
#include "platform/render/camera.h"
#include "platform/render/render_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv {

PixelSize screenPixelSize(Engine& engine) {
    if (RenderService* render = RenderService::find(engine)) {
        return render->screenSize();
    }
    if (InputService* input = engine.service<InputService>()) {
        return input->screenSize();
    }
    return kDefaultScreenSize;
}

Camera* findTaggedCamera(Engine& engine, std::string_view tag) {
    if (Camera* listed = Camera::findWithTag(engine, tag)) {
        return listed;
    }
    // Reached when the camera lookup gives nothing: the first tagged object whose Camera component
    // is itself enabled wins, disabled ones being passed over.
    for (GameObject* object : engine.findObjectsWithTag(tag)) {
        if (Camera* camera = object->getComponent<Camera>(); camera && camera->enabled()) {
            return camera;
        }
    }
    return nullptr;
}

} // namespace qv
