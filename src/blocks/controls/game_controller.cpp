/*
 * Lays a grid over the main camera's view, recomputing scale and offset at each call so that a
 * camera change shows at once.
 */
#include "blocks/controls/game_controller.h"

#include "platform/render/camera.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(GameController);

void GameController::reflect(ComponentBuilder<GameController>& b) {
    b.field("GameHeight", &GameController::GameHeight);
}

void GameController::onCreate() { claimInstance(); }

float GameController::halfHeight() const {
    const Camera* camera = Camera::main(engine());
    return camera ? camera->orthographicSize() : 5.0f;
}

float GameController::aspect() const {
    const Camera* camera = Camera::main(engine());
    return camera ? camera->aspect() : 9.0f / 16.0f;
}

// At the default 9:16 and 35 units, 19.69 becomes 19. ScreenScaleX divides by this truncated
// count, so 19 columns still span the full width.
int GameController::Width() const { return static_cast<int>(aspect() * static_cast<float>(GameHeight)); }

float GameController::ScreenScaleX() const {
    const int width = Width();
    return width > 0 ? 2.0f * halfHeight() * aspect() / static_cast<float>(width) : 0.0f;
}

float GameController::ScreenScaleY() const {
    return GameHeight > 0 ? 2.0f * halfHeight() / static_cast<float>(GameHeight) : 0.0f;
}

// Half a unit in from the left edge of a view centred on the world origin; the camera's position
// is not read.
float GameController::ScreenOffsetX() const { return ScreenScaleX() * 0.5f - halfHeight() * aspect(); }

float GameController::ScreenOffsetY() const { return ScreenScaleY() * 0.5f - halfHeight(); }

} // namespace qv::blocks
