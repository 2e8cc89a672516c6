#include "modes/back_to_menu.h"

#include "platform/input/input_service.h"
#include "platform/scene/engine.h"

namespace qv::modes {

QV_REGISTER_COMPONENT(BackToMenu);

void BackToMenu::reflect(ComponentBuilder<BackToMenu>& b) {
    b.field("menuScene", &BackToMenu::menuScene).op("GoBack", &BackToMenu::GoBack);
}

void BackToMenu::update() {
    const InputService* input = engine().service<InputService>();
    if (input && (input->keyWentDown("Escape") || input->keyWentDown("AC Back"))) {
        GoBack();
    }
}

void BackToMenu::GoBack() { engine().loadScene(menuScene); }

} // namespace qv::modes
