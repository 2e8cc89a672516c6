/*
 * Runs a gallery of drug cards on top of the stored unlock flags. At the start the thumbnails are
 * opened from those flags; after that a press goes through `checkDrug`, switches the card, panel
 * and back button together, and records the card in `m_open`. `GoBack` reads that record to decide
 * between closing a card and leaving the screen. Drug numbers start at 1 and list indexes at 0, so
 * each lookup subtracts one.
 */
#include "blocks/shell/log_book_controller.h"

#include "blocks/board/game.h"
#include "blocks/shell/level_manager.h"
#include "blocks/shell/player_prefs_manager.h"
#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(LogBookController);

namespace {

// An unset or vanished reference is skipped, so callers can switch optional objects without
// checking them first.
void logBookShow(const Ref<GameObject>& object, bool shown) {
    if (GameObject* o = object.get()) {
        o->setActive(shown);
    }
}

// Gives an empty reference for an index outside the list, which `logBookShow` then ignores. The
// empty one is static because a reference to it is returned and must outlive the call.
const Ref<GameObject>& logBookEntry(const std::vector<Ref<GameObject>>& list, int index) {
    static const Ref<GameObject> none;
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)] : none;
}

} // namespace

void LogBookController::reflect(ComponentBuilder<LogBookController>& b) {
    b.field("thumnailsArray", &LogBookController::thumnailsArray)
        .field("drugsDescriptionArray", &LogBookController::drugsDescriptionArray)
        .field("DrugsUnlockedPanel", &LogBookController::DrugsUnlockedPanel)
        .field("mainBackButton", &LogBookController::mainBackButton)
        .field("levelManager", &LogBookController::levelManager)
        .field("backScene", &LogBookController::backScene)
        .op("DisplayInfo", &LogBookController::DisplayInfo)
        .op("HideInfo", &LogBookController::HideInfo)
        .op("GoBack", &LogBookController::GoBack);
}

void LogBookController::onStart() {
    // A wrong count is reported but does not stop the screen: the loop below runs over the real
    // size, and the card lookups check their index.
    if (thumnailsArray.size() != kDrugCount || drugsDescriptionArray.size() != kDrugCount) {
        logError("BLOCKS: [LogBookController] the log book needs 16 thumbnails and 16 descriptions, has " +
                 std::to_string(thumnailsArray.size()) + " and " +
                 std::to_string(drugsDescriptionArray.size()));
    }
    for (int i = 0; i < static_cast<int>(thumnailsArray.size()); ++i) {
        // Index 0 asks for drug 1 and index 15 for drug 16. Nothing is hidden here, so a locked
        // thumbnail must already be hidden in the scene.
        if (PlayerPrefsManager::GetUnlockedLigand(i + 1) || Game::isDebug) {
            logBookShow(thumnailsArray[static_cast<size_t>(i)], true);
        }
    }
}

bool LogBookController::checkDrug(int drugType, const char* operation) const {
    if (drugType >= 1 && drugType <= kDrugCount) {
        return true;
    }
    logError(std::string("BLOCKS: [LogBookController] ") + operation + ": no drug " +
             std::to_string(drugType) + " (drugs are 1 to 16)");
    return false;
}

void LogBookController::DisplayInfo(int drugType) {
    if (!checkDrug(drugType, "DisplayInfo")) {
        return;
    }
    logBookShow(mainBackButton, false);
    logBookShow(DrugsUnlockedPanel, true);
    logBookShow(logBookEntry(drugsDescriptionArray, drugType - 1), true);
    m_open = drugType;
    logInfo("BLOCKS: [LogBook] drug " + std::to_string(drugType) + " shown");
}

void LogBookController::HideInfo(int drugType) {
    if (!checkDrug(drugType, "HideInfo")) {
        return;
    }
    logBookShow(logBookEntry(drugsDescriptionArray, drugType - 1), false);
    logBookShow(DrugsUnlockedPanel, false);
    logBookShow(mainBackButton, true);
    // Forgets the card only when it is the recorded one: with card 5 open, HideInfo(3) leaves
    // `m_open` at 5, and the next `GoBack` still closes card 5.
    if (m_open == drugType) {
        m_open = 0;
    }
}

void LogBookController::GoBack() {
    // `m_open` is set only after the range check, so it passes that check again in `HideInfo`,
    // which resets it to 0; the next call then leaves the screen.
    if (m_open != 0) {
        HideInfo(m_open);
        return;
    }
    if (LevelManager* levels = levelManager.get()) {
        levels->LoadLevel(backScene);
    } else {
        engine().loadScene(backScene);
    }
}

} // namespace qv::blocks
