#pragma once

#include "puzzle/session/player_data.h"

#include <string_view>

namespace qv::puzzle {

/// Preference keys of the puzzle player's record; the stored formats are part of every install.
namespace player_keys {
inline constexpr std::string_view kSoundsLevel = "SoundsLevel";           // float
inline constexpr std::string_view kMusicLevel = "MusicLevel";             // float
inline constexpr std::string_view kHighScore = "highScore";               // int
inline constexpr std::string_view kEducational = "educational";           // int, 1 or 0
inline constexpr std::string_view kLevelPlayer = "levelPlayer";           // int
inline constexpr std::string_view kSceneLastPlayer = "sceneLastPlayer";   // int
inline constexpr std::string_view kScorePlayerTotal = "scorePlayerTotal"; // int
inline constexpr std::string_view kRandomId = "randomId";                 // int
inline constexpr std::string_view kQuestionsType = "questionsType";       // int, 0 or 1
} // namespace player_keys

/// Reads and writes the puzzle player's record in the engine's preference store (`qv::Prefs`).
/// Stateless; every write is committed before the call returns.
class PlayerPersistence {
public:
    /// Volume a first run starts with, stored at the first load.
    static constexpr float kDefaultVolume = 0.5f;

    /// A fresh snapshot of the record. A missing volume key is first stored as 0.5; every other
    /// missing key reads 0 / false. A stored "educational" other than 0 reads as true; a stored
    /// question set other than 0 or 1 reads as 0.
    [[nodiscard]] static PlayerData LoadData();
    /// Writes every key from the record, `Educational` as 1 or 0.
    static void SaveData(PlayerData playerData);
};

} // namespace qv::puzzle
