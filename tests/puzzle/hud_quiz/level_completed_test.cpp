// The level-completed tally through the game's level-completed screen template: the attempts-rate
// and bonus tables, the start values, the dial and count-up phases and their sounds, the stored
// score, and the hand-over to the in-between scene manager.

#include "hud_quiz_fixture.h"

#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "puzzle/hud/ui_level_completed.h"
#include "puzzle/session/player_persistence.h"

#include <ostream>
#include <string>
#include <vector>

namespace qv::puzzle::test {
namespace {

class LevelCompletedTest : public HudQuizTest {
protected:
    /// Loads the level-completed scene without running a frame, so its settings can be changed
    /// before the tally starts.
    UILevelCompleted& load() {
        Status loaded = engine->loadSceneNow("Level1Completed");
        EXPECT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
        return the<UILevelCompleted>();
    }
    /// The speed average set to exactly `fraction` (time left over a time limit of 20 s).
    void setSpeed(float fraction) {
        session().CalculateTotalCompletedInTimePercentage(20.0f, fraction * 20.0f);
    }
};

struct TallyCase {
    std::vector<int> attempts;
    float speed;
    int weight;
    float rate;
    int bonus;
};

void PrintTo(const TallyCase& c, std::ostream* os) {
    *os << "attempts {";
    for (int a : c.attempts) {
        *os << a << " ";
    }
    *os << "} speed " << c.speed << " weight " << c.weight;
}

// The rate is the single-precision value of ((A - 1) / -9) * 90 + 100, A the integer mean clamped
// to 1..10; the bonus trunc(speed * w / 100 + rate * w / 100), each product divided on its own.
const TallyCase kTallies[] = {
    {{1, 1, 1}, 0.0f, 10, 100.0f, 10}, {{1, 2}, 0.0f, 10, 100.0f, 10}, // integer mean 1
    {{2, 3}, 0.0f, 10, 90.0f, 9},                                      // integer mean 2
    {{15}, 0.0f, 10, 10.0f, 1},                                        // clamped to 10
    {{0, 0}, 0.0f, 10, 100.0f, 10},                                    // clamped to 1
    {{}, 0.0f, 10, 100.0f, 10},     // no docked round counts as one attempt
    {{6}, 0.0f, 10, 49.999996f, 4}, // 4.9999995: slightly under 5
    {{4}, 0.5f, 10, 70.0f, 7},      // 0.05 + 7
    {{1}, 1.0f, 10, 100.0f, 10},    // 0.1 + 10
    {{6}, 1.0f, 10, 49.999996f, 5}, // 0.1 + 4.9999995
    {{6}, 0.6f, 100, 49.999996f, 50},  {{3, 3, 4}, 0.25f, 20, 80.0f, 16},
};

class TallyTableTest : public LevelCompletedTest, public ::testing::WithParamInterface<TallyCase> {};

TEST_P(TallyTableTest, RateAndBonusAreSettledAtStart) {
    const TallyCase& c = GetParam();
    boot();
    GameManagerPuzzle& s = session();
    s.IncreasePlayerScore(20);
    for (int a : c.attempts) {
        s.PopulateListOfAttempts(a);
    }
    if (c.speed > 0.0f) {
        setSpeed(c.speed);
    }
    UILevelCompleted& tally = load();
    tally.ExtraPointOfThisLevel = c.weight;
    frames(1);

    EXPECT_EQ(tally.totalDockingScoreUpdatedforPlayer, c.rate);
    EXPECT_EQ(tally.ExtraPointsGained, c.bonus);
    EXPECT_EQ(tally.ScorePlayerTotal, 20.0f) << "the total before the bonus";
    EXPECT_EQ(s.ScorePlayerTotal, 20 + c.bonus);
    EXPECT_EQ(s.HighScore, 20 + c.bonus);
    EXPECT_EQ(s.CurrentPlayerHighScore, 20 + c.bonus);
    EXPECT_TRUE(s.AttemptsList.empty()) << "the next level starts its own average";
    EXPECT_EQ(s.LevelNumber, 1);
    EXPECT_EQ(tally.LevelCompletedNumber->text(), "Level 1 Completed");
}

INSTANTIATE_TEST_SUITE_P(Tallies, TallyTableTest, ::testing::ValuesIn(kTallies));

TEST_F(LevelCompletedTest, StartTextsShowTheScoresAsTheyAreWhenTheDialsDoNotRun) {
    boot();
    session().PopulateListOfAttempts(6);
    setSpeed(0.75f);
    UILevelCompleted& tally = load();
    tally.TimeOfBarsAnimation = 0.0f;
    frames(1);
    EXPECT_EQ(tally.dockingScoreText->text(), "50%") << "49.999996 shown whole";
    EXPECT_EQ(tally.speedText->text(), "1%") << "the fraction itself, 0.75, shown whole";
    EXPECT_EQ(tally.CircularProgressBarDockingScoring->fillAmount(), 0.0f);
    EXPECT_EQ(tally.CircularProgressBarSpeedPlayer->fillAmount(), 0.0f);
}

TEST_F(LevelCompletedTest, DialsThenCountUpThenTheSameLevel) {
    boot();
    GameManagerPuzzle& s = session();
    s.IncreasePlayerScore(20);
    s.PopulateListOfAttempts(2);
    s.PopulateListOfAttempts(2);
    setSpeed(0.75f);
    enter("Level1Completed"); // frame 1: start, then the first dial step (0.25 of 2 s)
    UILevelCompleted& tally = the<UILevelCompleted>();
    EXPECT_EQ(tally.ExtraPointsGained, 9);            // trunc(0.075 + 9)
    EXPECT_EQ(tally.dockingScoreText->text(), "11%"); // 90 x 0.125
    EXPECT_FLOAT_EQ(tally.CircularProgressBarDockingScoring->fillAmount(), 0.1125f);
    EXPECT_EQ(tally.speedText->text(), "9%"); // 75 x 0.125 = 9.375
    EXPECT_EQ(tally.TotalPointsTXT->text(), "20");
    EXPECT_EQ(sounds("ScoringBarSound"), 1);

    frames(7); // the dials end exactly at 2 s
    EXPECT_EQ(tally.dockingScoreText->text(), "90%");
    EXPECT_FLOAT_EQ(tally.CircularProgressBarDockingScoring->fillAmount(), 0.9f);
    EXPECT_EQ(tally.speedText->text(), "75%");
    EXPECT_FLOAT_EQ(tally.CircularProgressBarSpeedPlayer->fillAmount(), 0.75f);
    EXPECT_EQ(tally.TotalPointsTXT->text(), "20");
    EXPECT_EQ(sounds("ScoringBarSound"), 1);
    EXPECT_EQ(sounds("ScoreTextSound"), 0);
    ASSERT_TRUE(tally.LevelBonusTXT);
    EXPECT_EQ(tally.LevelBonusTXT->text(), "") << "the bonus is named when the total starts to rise";

    frames(1); // count-up: 20 + 0.25 x 9
    EXPECT_EQ(tally.TotalPointsTXT->text(), "22");
    EXPECT_EQ(tally.LevelBonusTXT->text(), "Level bonus +9");
    frames(3);
    EXPECT_EQ(tally.TotalPointsTXT->text(), "29");
    // The count-up starts its sound routine each frame until the first one, a frame later, clears
    // the flag: so it asks twice.
    EXPECT_EQ(sounds("ScoreTextSound"), 2);
    EXPECT_EQ(s.ScorePlayerTotal, 29);

    // Leaving: each frame from 3.25 s starts a 1 s wait; the first ends at 4.25 s and, with the quiz
    // off and the level completed only once, loads the same level (build index 1).
    int frame = 12;
    while (engine->activeSceneName() == "Level1Completed" && frame < 40) {
        frames(1);
        ++frame;
    }
    EXPECT_EQ(engine->activeSceneName(), "Level1");
    EXPECT_EQ(frame, 17);
}

TEST_F(LevelCompletedTest, TheLastStepMayOvershootAndOnlyTheDockingDialCaps) {
    boot();
    setSpeed(0.75f);
    enter("Level1Completed");
    UILevelCompleted& tally = the<UILevelCompleted>();
    // After the first frame (0.25 s), frames of 0.3 s end the 2 s dials at -0.05 s: the last step
    // shows 1.025 of each score.
    for (int i = 0; i < 6; ++i) {
        frames(1, 0.3f);
    }
    EXPECT_LT(tally.time, 0.0f);
    EXPECT_EQ(tally.dockingScoreText->text(), "100%");
    EXPECT_EQ(tally.CircularProgressBarDockingScoring->fillAmount(), 1.0f);
    EXPECT_EQ(tally.speedText->text(), "77%"); // 76.875
}

TEST_F(LevelCompletedTest, WithTheQuizOnTheQuizFollows) {
    boot();
    session().SetEducationalBool(true);
    enter("Level1Completed");
    seconds(4.5f);
    EXPECT_EQ(engine->activeSceneName(), "Level1Quiz");
}

struct StoredCase {
    int storedLevel;
    bool saved;
};

void PrintTo(const StoredCase& c, std::ostream* os) { *os << "stored level " << c.storedLevel; }

class StoredScoreTest : public LevelCompletedTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(StoredScoreTest, SavedOnlyWhenTheStoredLevelIsBehind) {
    boot();
    PlayerData record;
    record.LevelPlayer = GetParam().storedLevel;
    record.ScorePlayerTotal = 5;
    record.SceneLastPlayer = 1;
    PlayerPersistence::SaveData(record);
    session().IncreasePlayerScore(12);
    enter("Level1Completed"); // the session's level number becomes 1
    const PlayerData after = PlayerPersistence::LoadData();
    EXPECT_EQ(after.ScorePlayerTotal, GetParam().saved ? 12 + 10 : 5);
    EXPECT_EQ(after.LevelPlayer, GetParam().storedLevel) << "the tally stores the score only";
}

INSTANTIATE_TEST_SUITE_P(StoredLevels, StoredScoreTest,
                         ::testing::Values(StoredCase{0, true}, StoredCase{1, false}, StoredCase{4, false}));

} // namespace
} // namespace qv::puzzle::test
