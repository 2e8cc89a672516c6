/*
 * Reads the player's record and hands its two volumes to the AudioLevel on the same object, at
 * start and whenever the bound operation is called.
 */
#include "puzzle/session/stored_volumes.h"

#include "audio/audio_level.h"
#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "puzzle/session/player_persistence.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(StoredVolumes);

void StoredVolumes::reflect(ComponentBuilder<StoredVolumes>& b) {
    b.op("ApplyStoredVolumes", &StoredVolumes::ApplyStoredVolumes);
}

void StoredVolumes::onStart() { ApplyStoredVolumes(); }

void StoredVolumes::ApplyStoredVolumes() {
    AudioLevel* levels = gameObject().getComponent<AudioLevel>();
    if (!levels) {
        logWarning("PUZZLE: [StoredVolumes] no AudioLevel on '" + gameObject().name() +
                   "'; the stored sound and music levels are not applied");
        return;
    }
    // Loading also stores the default for a missing volume, so a first run applies 0.5 to both.
    const PlayerData record = PlayerPersistence::LoadData();
    levels->SetVolumeOnSounds(record.SoundsLevel);
    levels->SetVolumeOnThemeMusic(record.MusicLevel);
}

} // namespace qv::puzzle
