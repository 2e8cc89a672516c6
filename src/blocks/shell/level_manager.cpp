/*
 * Turns menu operations into scene loads and prepares the stored and static game state that goes
 * with them. The loads all end in `load`, which logs and asks the engine for the scene; plain
 * loads go there directly, while a new game first writes its starting values through
 * PlayerPrefsManager and mirrors some of them in the statics of Game and ScoreManager. The level
 * music is picked from the stored difficulty, so that value has to be written before the music is
 * started.
 */
#include "blocks/shell/level_manager.h"

#include "blocks/board/game.h"
#include "blocks/shell/music_manager.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/score_manager.h"
#include "platform/core/log.h"
#include "platform/scene/engine.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(LevelManager);

using Bonus = PlayerPrefsManager::bonusTypes;

void LevelManager::reflect(ComponentBuilder<LevelManager>& b) {
    b.field("autoLoadNextLevelAfter", &LevelManager::autoLoadNextLevelAfter)
        .op("LoadLevel", &LevelManager::LoadLevel)
        .op("LoadLevelFromPlay", &LevelManager::LoadLevelFromPlay)
        .op("LoadLevelFromContinue", &LevelManager::LoadLevelFromContinue)
        .op("LoadFirstLevel", &LevelManager::LoadFirstLevel)
        .op("ResetProgress", &LevelManager::ResetProgress)
        .op("QuitRequest", &LevelManager::QuitRequest)
        .op("LoadNextLevel", &LevelManager::LoadNextLevel);
}

void LevelManager::LockAllBonuses() {
    for (Bonus bonus : {Bonus::autodock, Bonus::noLine, Bonus::slow, Bonus::easier}) {
        PlayerPrefsManager::UnlockBonus(bonus, 0);
    }
    for (Bonus bonus : {Bonus::slow, Bonus::noLine, Bonus::easier, Bonus::autodock}) {
        PlayerPrefsManager::SetBonusAmount(bonus, 0);
    }
}

void LevelManager::onStart() {
    if (autoLoadNextLevelAfter != 0.0f) {
        startRoutine(loadAfter(autoLoadNextLevelAfter));
    }
}

// Suspends for `seconds`, then takes the same path as the bound operation, so a timed move and a
// pressed button end in the same scene.
Routine LevelManager::loadAfter(float seconds) {
    co_await wait(seconds);
    LoadNextLevel();
}

void LevelManager::load(std::string name) {
    logInfo("BLOCKS: [LevelManager] loads " + name);
    engine().loadScene(std::move(name));
}

void LevelManager::LoadLevel(std::string name) { load(std::move(name)); }

void LevelManager::LoadLevelFromPlay(std::string name) { load(std::move(name)); }

void LevelManager::LoadLevelFromContinue(std::string name) {
    // Only a stored 1 counts as on; any other number turns the flag off, even if it was on earlier
    // in this run.
    Game::isDebug = PlayerPrefsManager::GetDebug() == 1;
    load(std::move(name));
    if (MusicManager* music = engine().findObjectOfType<MusicManager>()) {
        music->PlayLevelMusic();
    }
}

void LevelManager::LoadFirstLevel(std::string name) {
    PlayerPrefsManager::SetDifficulty(1.0f);
    PlayerPrefsManager::SetPiecesTypes(1.0f);
    PlayerPrefsManager::SetTempScore(0.0f);
    // Reads back the score stored just above, so the running score and the final score both start
    // from that one value: 0.0 is truncated to 0 here and stored as a float again below.
    ScoreManager::PlayerScore = static_cast<int>(PlayerPrefsManager::GetTempScore());
    PlayerPrefsManager::SetFinalScore(static_cast<float>(ScoreManager::PlayerScore));
    PlayerPrefsManager::SetSpeed(1.0f);
    PlayerPrefsManager::SetQuestionNumber(1);
    // Has to follow SetDifficulty above, because the player looks up its track by the stored step:
    // 1.0 selects entry 1 of its table.
    if (MusicManager* music = engine().findObjectOfType<MusicManager>()) {
        music->PlayLevelMusic();
    }
    Game::isDebug = PlayerPrefsManager::GetDebug() == 1;
    if (PlayerPrefsManager::GetDemo() == 1) {
        Game::isDemo = true;
        Game::isDemoTamrix = true;
        PlayerPrefsManager::ReSetUnlockedLigand();
        LockAllBonuses();
    } else {
        Game::isDemo = false;
    }
    load(std::move(name));
}

void LevelManager::ResetProgress() {
    // Outside demo mode a press must not cost a player any progress, so the check comes before the
    // first write.
    if (PlayerPrefsManager::GetDemo() != 1) {
        return;
    }
    Game::isDemo = true;
    Game::isDemoTamrix = true;
    PlayerPrefsManager::ReSetUnlockedLigand();
    PlayerPrefsManager::SetHighScore(0.0f);
    PlayerPrefsManager::SetQuarks(0);
    PlayerPrefsManager::SetTempScore(0.0f);
    ScoreManager::PlayerScore = 0;
    LockAllBonuses();
    PlayerPrefsManager::SetDebug(0);
    Game::isDebug = false;
    Game::isNoScience = false;
    PlayerPrefsManager::SetFinishedGame(0);
    Game::isDemoTamrix = true;
    PlayerPrefsManager::SetDemo(1);
    Game::isDemo = true;
}

void LevelManager::QuitRequest() { engine().quit(); }

void LevelManager::LoadNextLevel() { load(std::string(kStartScene)); }

} // namespace qv::blocks
