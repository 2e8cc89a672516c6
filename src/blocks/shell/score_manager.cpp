/*
 * Refreshes the class-level score from the stored one before the component tries to become the
 * live instance.
 */
#include "blocks/shell/score_manager.h"

#include "blocks/shell/player_prefs_manager.h"
#include "platform/data/component_builder.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(ScoreManager);

void ScoreManager::onCreate() {
    PlayerScore = static_cast<int>(PlayerPrefsManager::GetTempScore());
    claimInstance();
}

} // namespace qv::blocks
