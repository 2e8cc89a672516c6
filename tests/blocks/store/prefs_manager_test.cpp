// The falling-block game's preference store: keys, composed keys, range checks and their log
// lines, flags that read only 1 as true, and the carried score.

#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/score_manager.h"
#include "platform/core/log.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv::blocks::test {
namespace {

using P = PlayerPrefsManager;

// Each test gets its own engine and an empty in-memory store, so no key carries over from one test
// to the next. The log capture is a member, so it is already listening while SetUp() runs.
class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine = std::make_unique<Engine>();
        auto store = PrefsStore::openInMemory();
        ASSERT_TRUE(store.ok());
        engine->addService(std::make_unique<PrefsService>(std::move(store.value())));
        // Four scenes make 0 to 3 the valid level numbers; LevelsOutsideTheBuildAreRefused depends
        // on this count when it accepts 3 and refuses 4.
        engine->setBuildList({"A", "B", "C", "D"}, ".");
    }
    std::unique_ptr<Engine> engine;
    LogCapture log;
};

TEST_F(StoreTest, AFreshInstallReadsZeroEverywhere) {
    EXPECT_EQ(P::GetMasterVolume(), 0.0f);
    EXPECT_EQ(P::GetDifficulty(), 0.0f);
    EXPECT_EQ(P::GetPiecesTypes(), 0.0f);
    EXPECT_EQ(P::GetSpeed(), 0.0f);
    EXPECT_EQ(P::GetTempScore(), 0.0f);
    EXPECT_EQ(P::GetFinalScore(), 0.0f);
    EXPECT_EQ(P::GetHighScore(), 0.0f);
    EXPECT_EQ(P::GetQuarks(), 0);
    EXPECT_EQ(P::GetQuestionNumber(), 0);
    EXPECT_EQ(P::GetDebug(), 0);
    EXPECT_EQ(P::GetDemo(), 0);
    EXPECT_EQ(P::GetNoScience(), 0);
    EXPECT_EQ(P::GetFinishedGame(), 0);
    for (auto b : {P::autodock, P::noLine, P::easier, P::slow}) {
        EXPECT_FALSE(P::IsBonusUnlocked(b));
        EXPECT_EQ(P::GetBonusAmount(b), 0);
    }
    for (int drug = 1; drug <= 16; ++drug) {
        EXPECT_FALSE(P::GetUnlockedLigand(drug));
    }
    for (int tutorial = 1; tutorial <= 3; ++tutorial) {
        EXPECT_FALSE(P::GetUnlockedTutorial(tutorial));
    }
    // Reading a missing key must be silent too: no line of any level, not just no error.
    EXPECT_EQ(log.lines().size(), 0u);
}

TEST_F(StoreTest, RangeChecksLogOrReplace) {
    // One write to one setter. An out-of-range value is either refused with an error, leaving the
    // old value (difficulty 5 after 3 still reads 3), or silently replaced by 1 (speed 3.5 after 2
    // reads 1).
    struct Case {
        const char* what;
        void (*set)(float);
        float (*get)();
        // `before` must be a value the setter accepts. In the refused rows it equals `stored`; in
        // the replaced rows it differs from it, so the two outcomes cannot be confused.
        float before, value, stored;
        const char* error; // nullptr: silent
    };
    const Case cases[] = {
        {"difficulty 5", P::SetDifficulty, P::GetDifficulty, 3.0f, 5.0f, 3.0f, "Difficulty out of range"},
        {"difficulty 2.5", P::SetDifficulty, P::GetDifficulty, 3.0f, 2.5f, 2.5f, nullptr},
        {"difficulty 0.5", P::SetDifficulty, P::GetDifficulty, 1.0f, 0.5f, 1.0f, "Difficulty out of range"},
        {"volume 1.2", P::SetMasterVolume, P::GetMasterVolume, 0.5f, 1.2f, 0.5f,
         "Master Volume out of Range"},
        {"volume 0", P::SetMasterVolume, P::GetMasterVolume, 0.5f, 0.0f, 0.0f, nullptr},
        {"pieces 0", P::SetPiecesTypes, P::GetPiecesTypes, 3.0f, 0.0f, 1.0f, nullptr},
        {"pieces 4", P::SetPiecesTypes, P::GetPiecesTypes, 3.0f, 4.0f, 4.0f, nullptr},
        {"speed 3.5", P::SetSpeed, P::GetSpeed, 2.0f, 3.5f, 1.0f, nullptr},
        {"speed 3", P::SetSpeed, P::GetSpeed, 2.0f, 3.0f, 3.0f, nullptr},
    };
    for (const Case& c : cases) {
        c.set(c.before);
        // Drops anything logged while writing `before`, so the checks below judge the second write
        // alone.
        log.clear();
        c.set(c.value);
        EXPECT_FLOAT_EQ(c.get(), c.stored) << c.what;
        if (c.error) {
            EXPECT_TRUE(log.has(LogLevel::Error, c.error)) << c.what;
        } else {
            EXPECT_EQ(log.count(LogLevel::Error), 0) << c.what;
        }
    }
    // A fraction inside the range is kept as it is, and the cast cuts it off rather than rounding
    // up to 3.
    P::SetDifficulty(2.5f);
    EXPECT_EQ(static_cast<int>(P::GetDifficulty()), 2) << "readers see step 2";
}

TEST_F(StoreTest, FlagsReadTrueOnlyForOne) {
    for (int stored : {0, 1, 2, -1}) {
        // Written through Prefs directly, because the raw value is the point here: 2 and -1 would
        // pass a plain non-zero test but must read as false. It also ties number 3 to the keys
        // drugThree and tutorialCharges.
        Prefs::setInt("drugThree", stored);
        Prefs::setInt("tutorialCharges", stored);
        Prefs::setInt("bonus_unlockedeasier", stored);
        EXPECT_EQ(P::GetUnlockedLigand(3), stored == 1) << stored;
        EXPECT_EQ(P::GetUnlockedTutorial(3), stored == 1) << stored;
        EXPECT_EQ(P::IsBonusUnlocked(P::easier), stored == 1) << stored;
    }
    // Drugs are numbered 1 to 16. Numbers on either side read as locked, and setting 17 must not
    // create a key of its own.
    EXPECT_FALSE(P::GetUnlockedLigand(0));
    EXPECT_FALSE(P::GetUnlockedLigand(17));
    P::SetUnlockedLigand(17);
    P::SetUnlockedTutorial(4);
    EXPECT_FALSE(Prefs::hasKey("drug17"));
}

// Writes through the manager and reads the raw keys. A getter and setter renamed together would
// still agree with each other, but preferences already saved under the old key would no longer be
// found.
TEST_F(StoreTest, KeysAreSpelledAsTheGameKeepsThem) {
    P::SetBonusAmount(P::noLine, 4);
    P::UnlockBonus(P::slow, 1);
    P::SetUnlockedLigand(1);
    P::SetUnlockedLigand(16);
    P::SetUnlockedTutorial(2);
    P::SetFinishedGame(1);
    P::SetQuarks(12);
    P::SetTempScore(1234.5f);
    EXPECT_EQ(Prefs::getInt("bonus_amountnoLine"), 4);
    EXPECT_FALSE(Prefs::hasKey("bonus_amountnoline")) << "bonus keys are case-sensitive";
    EXPECT_EQ(Prefs::getInt("bonus_unlockedslow"), 1);
    EXPECT_EQ(Prefs::getInt("drugOne"), 1);
    EXPECT_EQ(Prefs::getInt("drugSixteen"), 1);
    EXPECT_EQ(Prefs::getInt("tutorialTwoFingers"), 1);
    EXPECT_EQ(Prefs::getInt("gameFInished"), 1);
    EXPECT_EQ(Prefs::getInt("quarks"), 12);
    EXPECT_FLOAT_EQ(Prefs::getFloat("temp_score"), 1234.5f);
    P::ReSetUnlockedLigand();
    P::ReSetUnlockedTutorials();
    EXPECT_EQ(Prefs::getInt("drugSixteen"), 0);
    // Drug 8 was never set in this test, so its key can only come from the reset: resetting writes
    // 0 to the keys instead of deleting them.
    EXPECT_TRUE(Prefs::hasKey("drugEight"));
    EXPECT_EQ(Prefs::getInt("tutorialTwoFingers"), 0);
}

TEST_F(StoreTest, LevelsOutsideTheBuildAreRefused) {
    P::UnlockLevel(3);
    EXPECT_TRUE(P::IsLevelUnlocked(3));
    EXPECT_EQ(Prefs::getInt("level_unlocked_3"), 1);
    EXPECT_FALSE(P::IsLevelUnlocked(2));
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    // Reading is range-checked as well: a bad number logs an error and gives false, whereas level
    // 2 above is merely locked and logs nothing.
    EXPECT_FALSE(P::IsLevelUnlocked(-1));
    EXPECT_TRUE(log.has(LogLevel::Error, "Level number out of range"));
    // Without this the error from the read above would satisfy the next check, even if
    // UnlockLevel() logged nothing.
    log.clear();
    P::UnlockLevel(4);
    EXPECT_TRUE(log.has(LogLevel::Error, "Level number out of range"));
    EXPECT_FALSE(Prefs::hasKey("level_unlocked_4"));
}

TEST_F(StoreTest, EveryScoreManagerCopyReloadsTheCarriedScore) {
    engine->createEmptyScene("S");
    P::SetTempScore(2750.9f);
    GameObject* first = engine->createObject("Score");
    first->addComponent<ScoreManager>();
    // No frame has run yet, so the score is loaded during addComponent() itself. The fraction is
    // cut off: 2750.9 becomes 2750.
    EXPECT_EQ(ScoreManager::PlayerScore, 2750);
    EXPECT_EQ(ScoreManager::mScoreManager(), first->getComponent<ScoreManager>());
    P::SetTempScore(400.0f);
    GameObject* second = engine->createObject("Score");
    // Taken before the component is added, because the second copy removes its object during that
    // call. The Ref then tests false, while the raw pointer must not be used any more.
    const Ref<GameObject> secondRef = second;
    second->addComponent<ScoreManager>();
    // The score is shared by all copies, and the second one reloads it before leaving, so 400
    // replaces 2750 while the first copy stays the registered one.
    EXPECT_EQ(ScoreManager::PlayerScore, 400);
    EXPECT_FALSE(secondRef) << "a later copy leaves";
    EXPECT_EQ(ScoreManager::mScoreManager(), first->getComponent<ScoreManager>());
}

} // namespace
} // namespace qv::blocks::test
