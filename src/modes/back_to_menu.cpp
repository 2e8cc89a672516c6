/*
 * Loads the menu scene from either the back key or the bindable op. The key handler captures
 * `this`, so it is attached on enable and detached on disable.
 */
#include "modes/back_to_menu.h"

#include "platform/scene/engine.h"

namespace qv::modes {

QV_REGISTER_COMPONENT(BackToMenu);

void BackToMenu::reflect(ComponentBuilder<BackToMenu>& b) {
    b.field("menuScene", &BackToMenu::menuScene).op("GoBack", &BackToMenu::GoBack);
}

void BackToMenu::onEnable() {
    m_back.attach(engine(), [this] {
        GoBack();
        return true;
    });
}

void BackToMenu::onDisable() { m_back.detach(); }

void BackToMenu::GoBack() { engine().loadScene(menuScene); }

} // namespace qv::modes
