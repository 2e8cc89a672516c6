#pragma once

namespace qv::puzzle {

/// The puzzle player's record as kept between runs: a snapshot of the preference store, made by
/// `PlayerPersistence::LoadData` and written back by `PlayerPersistence::SaveData`.
struct PlayerData {
    /// Sound-effect volume, 0..1.
    float SoundsLevel = 0.0f;
    /// Theme music volume, 0..1.
    float MusicLevel = 0.0f;
    /// Quiz between levels on.
    bool Educational = false;
    /// Best total score.
    int HighScore = 0;
    /// Furthest `LevelNumber` reached (level-completed screens passed).
    int LevelPlayer = 0;
    /// Build index of the level scene where that progress was made; 0 = nothing stored.
    int SceneLastPlayer = 0;
    /// Total score to resume with.
    int ScorePlayerTotal = 0;
    /// Anonymous player number of the telemetry; 0 = not chosen yet.
    int RandomId = 0;
    /// Question set of the quiz: 0 "A-level", 1 "GCSE".
    int QuestionsType = 0;

    bool operator==(const PlayerData&) const = default;
};

} // namespace qv::puzzle
