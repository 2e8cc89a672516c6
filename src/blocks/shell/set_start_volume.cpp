/*
 * Fills in missing settings when the scene starts, then hands the stored volume to the music
 * player. The difficulty default is written even when no music player is found, the volume default
 * only when one is.
 */
#include "blocks/shell/set_start_volume.h"

#include "blocks/board/game.h"
#include "blocks/shell/music_manager.h"
#include "blocks/shell/player_prefs_manager.h"
#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(SetStartVolume);

void SetStartVolume::reflect(ComponentBuilder<SetStartVolume>& b) {
    b.field("restartsLevelMusic", &SetStartVolume::restartsLevelMusic);
}

void SetStartVolume::onStart() {
    logInfo(std::string("isDemo: ") + (Game::isDemo ? "true" : "false"));
    logInfo(std::string("isDemoTamrix: ") + (Game::isDemoTamrix ? "true" : "false"));
    MusicManager* music = nullptr;
    if (GameObject* holder = engine().find("PersistentMusic")) {
        music = holder->getComponent<MusicManager>();
    }
    // The cast truncates, so a stored 0.5 also reads as 0 and is replaced by 1.
    if (static_cast<int>(PlayerPrefsManager::GetDifficulty()) == 0) {
        PlayerPrefsManager::SetDifficulty(1.0f);
        if (music && restartsLevelMusic) {
            music->PlayLevelMusic();
        }
    }
    if (!music) {
        logWarning("Music Manager not Found");
        return;
    }
    if (PlayerPrefsManager::GetMasterVolume() == 0.0f) {
        PlayerPrefsManager::SetMasterVolume(kDefaultVolume);
    }
    // Read back after the default is written, so a first run gets 0.8 here and not 0.
    music->SetVolume(PlayerPrefsManager::GetMasterVolume());
}

} // namespace qv::blocks
