/*
 * Opens and closes a single panel and ties the game clock to it. The count gates both directions:
 * opening needs 0 and closing needs a nonzero value, so each freeze is matched by one release.
 */
#include "puzzle/round/hints_display.h"

#include "platform/data/scene_loader.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/hint_info.h"
#include "puzzle/session/game_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(HintsDisplay);

void HintsDisplay::reflect(ComponentBuilder<HintsDisplay>& b) {
    b.op("DisplayHintInfo", &HintsDisplay::DisplayHintInfo)
        .op("DeleteHintInfo", &HintsDisplay::DeleteHintInfo);
}

void HintsDisplay::DisplayHintInfo() {
    hintInfo = Ref<HintInfo>(engine().findObjectOfType<HintInfo>());
    const HintInfo* info = hintInfo.get();
    if (!info || hintCount != 0) {
        return;
    }
    hintCopy = Ref<GameObject>(spawn(info->hintTemplate, transform().position(), 0.0f));
    // Set even if the spawn gave nothing: time is frozen below regardless, and DeleteHintInfo
    // restores it only while the count is not 0.
    hintCount = 1;
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("HintsDisplay")) {
        session->IncreaseTimesHintPressedByThePlayer();
    }
    engine().clock().setTimeScale(0.0f);
}

void HintsDisplay::DeleteHintInfo() {
    if (hintCount == 0) {
        return;
    }
    if (GameObject* copy = hintCopy.get()) {
        engine().destroy(copy);
    }
    hintCopy = nullptr;
    hintCount = 0;
    engine().clock().setTimeScale(1.0f);
}

} // namespace qv::puzzle
