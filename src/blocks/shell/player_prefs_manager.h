#pragma once

#include "platform/scene/component.h"

#include <string>

namespace qv::blocks {

/// The falling-block game's one gateway to the player's preference store: options (volume,
/// difficulty step, piece-type group, speed), the running, final and high score, quarks, the four
/// bonuses (unlocked flag and stock), the sixteen drugs, the three tutorials, the quiz position
/// and the developer and mode switches.
///
/// Every operation is class-level and reads or writes the engine's store (`Prefs`) when called;
/// nothing is cached. A key never written reads 0, and callers treat 0 as "not set yet". A flag
/// reads true only when its stored integer is exactly 1 (2 reads false). Floats become integers by
/// truncation toward zero wherever the game needs one. The puzzle keeps its own keys in the same
/// store ("highScore" there, "high_score" here).
class PlayerPrefsManager : public Component {
public:
    /// The four bonuses. The enumerator's name, spelled exactly so, is part of the two bonus keys.
    enum bonusTypes { autodock = 0, noLine = 1, easier = 2, slow = 3 };

    static inline const std::string MASTER_VOLUME_KEY = "master_volume";
    static inline const std::string DIFFICULTY_KEY = "difficulty";
    static inline const std::string LEVEL_KEY = "level_unlocked_";
    static inline const std::string PIECESTYPES_KEY = "pieces_types";
    static inline const std::string FINAL_SCORE = "final_score";
    static inline const std::string HIGH_SCORE = "high_score";
    static inline const std::string TEMP_SCORE = "temp_score";
    static inline const std::string QUARKS = "quarks";
    static inline const std::string SPEED = "speed";
    static inline const std::string BONUS_KEY = "bonus_unlocked";
    static inline const std::string BONUS_AMOUNT = "bonus_amount";
    static inline const std::string DEBUG_MODE = "debug_mode";
    static inline const std::string DEMO_MODE = "demo_mode";
    static inline const std::string NOSCIENCE_MODE = "noscience_mode";
    static inline const std::string DRUG_ONE = "drugOne";
    static inline const std::string DRUG_TWO = "drugTwo";
    static inline const std::string DRUG_THREE = "drugThree";
    static inline const std::string DRUG_FOUR = "drugFour";
    static inline const std::string DRUG_FIVE = "drugFive";
    static inline const std::string DRUG_SIX = "drugSix";
    static inline const std::string DRUG_SEVEN = "drugSeven";
    static inline const std::string DRUG_EIGHT = "drugEight";
    static inline const std::string DRUG_NINE = "drugNine";
    static inline const std::string DRUG_TEN = "drugTen";
    static inline const std::string DRUG_ELEVEN = "drugEleven";
    static inline const std::string DRUG_TWELVE = "drugTwelve";
    static inline const std::string DRUG_THIRTEEN = "drugThirteen";
    static inline const std::string DRUG_FOURTEEN = "drugFourteen";
    static inline const std::string DRUG_FIFTEEN = "drugFifteen";
    static inline const std::string DRUG_SIXTEEN = "drugSixteen";
    static inline const std::string GAME_FINISHED = "gameFInished";
    static inline const std::string TUTORIAL_BASIC = "tutorialBasic";
    static inline const std::string TUTORIAL_TWOFINGERS = "tutorialTwoFingers";
    static inline const std::string TUTORIAL_CHARGES = "tutorialCharges";
    static inline const std::string QUESTION_NUMBER = "questionNumber";

    /// The enumerator's own name ("autodock", "noLine", "easier", "slow"); empty for other values.
    [[nodiscard]] static std::string bonusName(bonusTypes bonustype);
    /// "bonus_unlocked" + name and "bonus_amount" + name, no separator (bonus_amountnoLine).
    [[nodiscard]] static std::string bonusUnlockedKey(bonusTypes bonustype);
    [[nodiscard]] static std::string bonusAmountKey(bonusTypes bonustype);
    /// The drug key of 1..16 ("drugOne" .. "drugSixteen"); empty for any other number.
    [[nodiscard]] static std::string drugKey(int LigandType);
    /// The tutorial key of 1..3; empty for any other number.
    [[nodiscard]] static std::string tutorialKey(int TutorialType);

    /// Stores "master_volume" when 0 <= volume <= 1; otherwise logs the error
    /// "Master Volume out of Range" and stores nothing.
    static void SetMasterVolume(float volume);
    [[nodiscard]] static float GetMasterVolume();
    /// Stores "difficulty" when 1 <= difficulty <= 4; otherwise logs the error
    /// "Difficulty out of range" and stores nothing.
    static void SetDifficulty(float difficulty);
    [[nodiscard]] static float GetDifficulty();
    /// Stores the group when 1 <= value <= 4, else 1 (no message).
    static void SetPiecesTypes(float piecesTypes);
    [[nodiscard]] static float GetPiecesTypes();
    /// Stores the speed when 1 <= value <= 3, else 1 (3.5 becomes 1, not 3; no message).
    static void SetSpeed(float speed);
    [[nodiscard]] static float GetSpeed();
    static void SetFinalScore(float score);
    [[nodiscard]] static float GetFinalScore();
    static void SetHighScore(float score);
    [[nodiscard]] static float GetHighScore();
    static void SetTempScore(float score);
    [[nodiscard]] static float GetTempScore();
    static void SetQuarks(int quarks);
    [[nodiscard]] static int GetQuarks();
    static void SetQuestionNumber(int number);
    [[nodiscard]] static int GetQuestionNumber();
    static void SetDebug(int value);
    [[nodiscard]] static int GetDebug();
    static void SetDemo(int value);
    [[nodiscard]] static int GetDemo();
    static void SetNoScience(int value);
    [[nodiscard]] static int GetNoScience();
    static void SetFinishedGame(int value);
    [[nodiscard]] static int GetFinishedGame();

    /// Writes `isUnlocked` (0 or 1) under the bonus's unlocked key.
    static void UnlockBonus(bonusTypes bonustype, int isUnlocked);
    /// Flag read of the bonus's unlocked key.
    [[nodiscard]] static bool IsBonusUnlocked(bonusTypes bonustype);
    static void SetBonusAmount(bonusTypes bonustype, int amount);
    [[nodiscard]] static int GetBonusAmount(bonusTypes bonustype);

    /// Drug 1..16 unlocked (writes 1); any other number does nothing.
    static void SetUnlockedLigand(int LigandType);
    /// Flag read of drug 1..16; any other number is false without reading.
    [[nodiscard]] static bool GetUnlockedLigand(int LigandType);
    /// Writes 0 under all sixteen drug keys, "drugOne" first.
    static void ReSetUnlockedLigand();
    /// Tutorial 1 "tutorialBasic", 2 "tutorialTwoFingers", 3 "tutorialCharges" seen (writes 1);
    /// any other number does nothing.
    static void SetUnlockedTutorial(int TutorialType);
    [[nodiscard]] static bool GetUnlockedTutorial(int TutorialType);
    static void ReSetUnlockedTutorials();

    /// Writes 1 under "level_unlocked_" + level when 0 <= level <= scenes in the build - 1;
    /// otherwise logs the error "Level number out of range" and stores nothing.
    static void UnlockLevel(int level);
    /// Reads "level_unlocked_" + level; in range it is the flag read, otherwise logs the error
    /// "Level number out of range" and is false.
    [[nodiscard]] static bool IsLevelUnlocked(int level);
};

} // namespace qv::blocks
