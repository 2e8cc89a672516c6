/*
 * Translates between the preference store and a PlayerData value, one key per field. Nothing is
 * cached, so each load reads the store anew.
 */
#include "puzzle/session/player_persistence.h"

#include "platform/prefs/prefs_service.h"

namespace qv::puzzle {

PlayerData PlayerPersistence::LoadData() {
    using namespace player_keys;
    // The default is written only when the key is missing, so a volume the player set to 0 stays
    // 0.
    if (!Prefs::hasKey(kSoundsLevel)) {
        Prefs::setFloat(kSoundsLevel, kDefaultVolume);
    }
    if (!Prefs::hasKey(kMusicLevel)) {
        Prefs::setFloat(kMusicLevel, kDefaultVolume);
    }
    PlayerData data;
    data.SoundsLevel = Prefs::getFloat(kSoundsLevel);
    data.MusicLevel = Prefs::getFloat(kMusicLevel);
    data.HighScore = Prefs::getInt(kHighScore);
    data.Educational = Prefs::getInt(kEducational) != 0;
    data.LevelPlayer = Prefs::getInt(kLevelPlayer);
    data.SceneLastPlayer = Prefs::getInt(kSceneLastPlayer);
    data.ScorePlayerTotal = Prefs::getInt(kScorePlayerTotal);
    data.RandomId = Prefs::getInt(kRandomId);
    const int questions = Prefs::getInt(kQuestionsType);
    // Only 1 selects the second set; a stored 7 or -1 becomes 0.
    data.QuestionsType = questions == 1 ? 1 : 0;
    return data;
}

// Every key is overwritten. To change one value, start from LoadData and alter that field, or the
// others fall back to the defaults of a new PlayerData.
void PlayerPersistence::SaveData(PlayerData playerData) {
    using namespace player_keys;
    Prefs::setFloat(kSoundsLevel, playerData.SoundsLevel);
    Prefs::setFloat(kMusicLevel, playerData.MusicLevel);
    Prefs::setInt(kHighScore, playerData.HighScore);
    Prefs::setInt(kEducational, playerData.Educational ? 1 : 0);
    Prefs::setInt(kLevelPlayer, playerData.LevelPlayer);
    Prefs::setInt(kSceneLastPlayer, playerData.SceneLastPlayer);
    Prefs::setInt(kScorePlayerTotal, playerData.ScorePlayerTotal);
    Prefs::setInt(kRandomId, playerData.RandomId);
    Prefs::setInt(kQuestionsType, playerData.QuestionsType);
}

} // namespace qv::puzzle
