#include "blocks/shell/bonus_manager.h"

#include "blocks/board/game.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/ui_controller.h"
#include "platform/data/component_builder.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(BonusManager);

void BonusManager::reflect(ComponentBuilder<BonusManager>& b) {
    b.field("uiController", &BonusManager::uiController);
}

void BonusManager::onStart() {
    if (GameObject* board = engine().findWithTag("GameController")) {
        gameManager = board->getComponent<Game>();
    }
    numProteinsDeleted = 0;
    deletedProteinIndex = 3;
    numSlow = PlayerPrefsManager::GetBonusAmount(PlayerPrefsManager::slow);
    numNoLine = PlayerPrefsManager::GetBonusAmount(PlayerPrefsManager::noLine);
    numEasier = PlayerPrefsManager::GetBonusAmount(PlayerPrefsManager::easier);
    numAutodock = PlayerPrefsManager::GetBonusAmount(PlayerPrefsManager::autodock);
}

} // namespace qv::blocks
