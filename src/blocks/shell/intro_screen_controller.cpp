#include "blocks/shell/intro_screen_controller.h"

#include "blocks/board/game.h"
#include "blocks/shell/player_prefs_manager.h"
#include "platform/scene/game_object.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(IntroScreenController);

void IntroScreenController::reflect(ComponentBuilder<IntroScreenController>& b) {
    b.field("continueButton", &IntroScreenController::continueButton)
        .field("demoResetButton", &IntroScreenController::demoResetButton);
}

void IntroScreenController::onStart() {
    // Developer mode counts as on when switched on in this run or stored from an earlier one.
    const bool developer = Game::isDebug || PlayerPrefsManager::GetDebug() == 1;
    if (GameObject* button = continueButton.get()) {
        button->setActive(static_cast<int>(PlayerPrefsManager::GetTempScore()) != 0 || developer);
    }
    if (GameObject* button = demoResetButton.get()) {
        button->setActive(PlayerPrefsManager::GetDemo() == 1);
    }
}

} // namespace qv::blocks
