/*
 * Binds one menu operation to a fixed scene load, with no state of its own to prepare.
 */
#include "blocks/shell/menu_system.h"

#include "platform/scene/engine.h"

#include <string>

namespace qv::blocks {

QV_REGISTER_COMPONENT(MenuSystem);

void MenuSystem::reflect(ComponentBuilder<MenuSystem>& b) { b.op("PlayAgain", &MenuSystem::PlayAgain); }

void MenuSystem::PlayAgain() { engine().loadScene(std::string(kPlayAgainScene)); }

} // namespace qv::blocks
