/*
 * Turns the game's calls into reads and writes of `Prefs`, with one key per value. Simple values
 * go straight through, while bonuses, drugs, tutorials and levels first have their key built or
 * looked up from a number. The range checks sit in the setters, so getters return whatever is
 * stored. Helpers that map a number to a key return an empty string for an unknown number, and the
 * drug and tutorial methods test for that before touching the store. No state is kept here, so
 * calls can come in any order.
 */
#include "blocks/shell/player_prefs_manager.h"

#include "platform/core/log.h"
#include "platform/data/component_builder.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/engine.h"

#include <array>

namespace qv::blocks {

QV_REGISTER_COMPONENT(PlayerPrefsManager);

namespace {

// The list is built on the first call, and holds pointers to the class's own key strings rather
// than copies. Order matters: `drugKey` uses the drug number minus 1 as the index, so moving an
// entry would swap the stored unlocks of two drugs.
const std::array<const std::string*, 16>& prefsDrugKeys() {
    static const std::array<const std::string*, 16> keys = {
        &PlayerPrefsManager::DRUG_ONE,      &PlayerPrefsManager::DRUG_TWO,
        &PlayerPrefsManager::DRUG_THREE,    &PlayerPrefsManager::DRUG_FOUR,
        &PlayerPrefsManager::DRUG_FIVE,     &PlayerPrefsManager::DRUG_SIX,
        &PlayerPrefsManager::DRUG_SEVEN,    &PlayerPrefsManager::DRUG_EIGHT,
        &PlayerPrefsManager::DRUG_NINE,     &PlayerPrefsManager::DRUG_TEN,
        &PlayerPrefsManager::DRUG_ELEVEN,   &PlayerPrefsManager::DRUG_TWELVE,
        &PlayerPrefsManager::DRUG_THIRTEEN, &PlayerPrefsManager::DRUG_FOURTEEN,
        &PlayerPrefsManager::DRUG_FIFTEEN,  &PlayerPrefsManager::DRUG_SIXTEEN};
    return keys;
}

bool prefsFlag(const std::string& key) { return Prefs::getInt(key) == 1; }

// Without a current engine the scene count is 0, so the upper bound is -1 and each level is
// refused. With 5 scenes, levels 0 to 4 pass and 5 does not.
bool prefsLevelInRange(int level) {
    const int scenes = Engine::hasCurrent() ? Engine::current().sceneCountInBuild() : 0;
    return level >= 0 && level <= scenes - 1;
}

} // namespace

// The returned text becomes part of stored keys, so changing a spelling would cut players off from
// what they have saved. A new enumerator needs its own case here.
std::string PlayerPrefsManager::bonusName(bonusTypes bonustype) {
    switch (bonustype) {
    case autodock:
        return "autodock";
    case noLine:
        return "noLine";
    case easier:
        return "easier";
    case slow:
        return "slow";
    }
    return {};
}

std::string PlayerPrefsManager::bonusUnlockedKey(bonusTypes bonustype) {
    return BONUS_KEY + bonusName(bonustype);
}
std::string PlayerPrefsManager::bonusAmountKey(bonusTypes bonustype) {
    return BONUS_AMOUNT + bonusName(bonustype);
}

std::string PlayerPrefsManager::drugKey(int LigandType) {
    if (LigandType < 1 || LigandType > 16) {
        return {};
    }
    // Drugs count from 1 and the array from 0: drug 16 reads index 15, the last one. The range
    // check above keeps the index inside the array.
    return *prefsDrugKeys()[static_cast<size_t>(LigandType - 1)];
}

// The empty result is the signal for "no such tutorial" that `SetUnlockedTutorial` and
// `GetUnlockedTutorial` check.
std::string PlayerPrefsManager::tutorialKey(int TutorialType) {
    switch (TutorialType) {
    case 1:
        return TUTORIAL_BASIC;
    case 2:
        return TUTORIAL_TWOFINGERS;
    case 3:
        return TUTORIAL_CHARGES;
    default:
        return {};
    }
}

void PlayerPrefsManager::SetMasterVolume(float volume) {
    // NaN fails both comparisons, so it is logged and the earlier volume stays stored.
    if (volume >= 0.0f && volume <= 1.0f) {
        Prefs::setFloat(MASTER_VOLUME_KEY, volume);
    } else {
        logError("Master Volume out of Range");
    }
}
float PlayerPrefsManager::GetMasterVolume() { return Prefs::getFloat(MASTER_VOLUME_KEY); }

void PlayerPrefsManager::SetDifficulty(float difficulty) {
    if (difficulty >= 1.0f && difficulty <= 4.0f) {
        Prefs::setFloat(DIFFICULTY_KEY, difficulty);
    } else {
        logError("Difficulty out of range");
    }
}
float PlayerPrefsManager::GetDifficulty() { return Prefs::getFloat(DIFFICULTY_KEY); }

void PlayerPrefsManager::SetPiecesTypes(float piecesTypes) {
    // Unlike `SetDifficulty`, a bad value replaces the stored one: 4.2 or NaN writes 1. Fractions
    // inside the range are kept, so 2.5 is stored as 2.5.
    Prefs::setFloat(PIECESTYPES_KEY, piecesTypes >= 1.0f && piecesTypes <= 4.0f ? piecesTypes : 1.0f);
}
float PlayerPrefsManager::GetPiecesTypes() { return Prefs::getFloat(PIECESTYPES_KEY); }

void PlayerPrefsManager::SetSpeed(float speed) {
    Prefs::setFloat(SPEED, speed >= 1.0f && speed <= 3.0f ? speed : 1.0f);
}
float PlayerPrefsManager::GetSpeed() { return Prefs::getFloat(SPEED); }

// The scores, counters and switches from here on are stored unchecked, negative values included.
void PlayerPrefsManager::SetFinalScore(float score) { Prefs::setFloat(FINAL_SCORE, score); }
float PlayerPrefsManager::GetFinalScore() { return Prefs::getFloat(FINAL_SCORE); }
void PlayerPrefsManager::SetHighScore(float score) { Prefs::setFloat(HIGH_SCORE, score); }
float PlayerPrefsManager::GetHighScore() { return Prefs::getFloat(HIGH_SCORE); }
void PlayerPrefsManager::SetTempScore(float score) { Prefs::setFloat(TEMP_SCORE, score); }
float PlayerPrefsManager::GetTempScore() { return Prefs::getFloat(TEMP_SCORE); }
void PlayerPrefsManager::SetQuarks(int quarks) { Prefs::setInt(QUARKS, quarks); }
int PlayerPrefsManager::GetQuarks() { return Prefs::getInt(QUARKS); }
void PlayerPrefsManager::SetQuestionNumber(int number) { Prefs::setInt(QUESTION_NUMBER, number); }
int PlayerPrefsManager::GetQuestionNumber() { return Prefs::getInt(QUESTION_NUMBER); }
void PlayerPrefsManager::SetDebug(int value) { Prefs::setInt(DEBUG_MODE, value); }
int PlayerPrefsManager::GetDebug() { return Prefs::getInt(DEBUG_MODE); }
void PlayerPrefsManager::SetDemo(int value) { Prefs::setInt(DEMO_MODE, value); }
int PlayerPrefsManager::GetDemo() { return Prefs::getInt(DEMO_MODE); }
void PlayerPrefsManager::SetNoScience(int value) { Prefs::setInt(NOSCIENCE_MODE, value); }
int PlayerPrefsManager::GetNoScience() { return Prefs::getInt(NOSCIENCE_MODE); }
void PlayerPrefsManager::SetFinishedGame(int value) { Prefs::setInt(GAME_FINISHED, value); }
int PlayerPrefsManager::GetFinishedGame() { return Prefs::getInt(GAME_FINISHED); }

void PlayerPrefsManager::UnlockBonus(bonusTypes bonustype, int isUnlocked) {
    // The number is stored as given, and `IsBonusUnlocked` accepts only 1.
    Prefs::setInt(bonusUnlockedKey(bonustype), isUnlocked);
}
bool PlayerPrefsManager::IsBonusUnlocked(bonusTypes bonustype) {
    return prefsFlag(bonusUnlockedKey(bonustype));
}
void PlayerPrefsManager::SetBonusAmount(bonusTypes bonustype, int amount) {
    Prefs::setInt(bonusAmountKey(bonustype), amount);
}
int PlayerPrefsManager::GetBonusAmount(bonusTypes bonustype) {
    return Prefs::getInt(bonusAmountKey(bonustype));
}

void PlayerPrefsManager::SetUnlockedLigand(int LigandType) {
    const std::string key = drugKey(LigandType);
    // Without this test, all unknown drug numbers would write to one and the same empty key.
    if (!key.empty()) {
        Prefs::setInt(key, 1);
    }
}
bool PlayerPrefsManager::GetUnlockedLigand(int LigandType) {
    const std::string key = drugKey(LigandType);
    return !key.empty() && prefsFlag(key);
}
void PlayerPrefsManager::ReSetUnlockedLigand() {
    // Writing 0 makes `GetUnlockedLigand` answer false, just as for a key never written. The loop
    // shares its list with `drugKey`, so both cover the same drugs.
    for (const std::string* key : prefsDrugKeys()) {
        Prefs::setInt(*key, 0);
    }
}

void PlayerPrefsManager::SetUnlockedTutorial(int TutorialType) {
    const std::string key = tutorialKey(TutorialType);
    if (!key.empty()) {
        Prefs::setInt(key, 1);
    }
}
bool PlayerPrefsManager::GetUnlockedTutorial(int TutorialType) {
    const std::string key = tutorialKey(TutorialType);
    return !key.empty() && prefsFlag(key);
}
// The keys are named one by one, so a tutorial added to `tutorialKey` must be added here too.
void PlayerPrefsManager::ReSetUnlockedTutorials() {
    Prefs::setInt(TUTORIAL_BASIC, 0);
    Prefs::setInt(TUTORIAL_TWOFINGERS, 0);
    Prefs::setInt(TUTORIAL_CHARGES, 0);
}

void PlayerPrefsManager::UnlockLevel(int level) {
    if (prefsLevelInRange(level)) {
        // Level 3 is stored under "level_unlocked_3".
        Prefs::setInt(LEVEL_KEY + std::to_string(level), 1);
    } else {
        logError("Level number out of range");
    }
}

bool PlayerPrefsManager::IsLevelUnlocked(int level) {
    // The read comes before the range check, but its value counts only for a level in range.
    const int stored = Prefs::getInt(LEVEL_KEY + std::to_string(level));
    if (prefsLevelInRange(level)) {
        return stored == 1;
    }
    logError("Level number out of range");
    return false;
}

} // namespace qv::blocks
