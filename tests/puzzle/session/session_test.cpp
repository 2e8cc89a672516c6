// The session: creation and survival across scene loads, its reset moments, the high-score rule,
// the running speed average and its events.

#include "puzzle_test_support.h"

#include "platform/prefs/prefs_service.h"
#include "puzzle/session/continue.h"
#include "puzzle/session/game_data.h"
#include "puzzle/session/in_between_scene_manager.h"
#include "puzzle/session/level_manager_puzzle.h"
#include "puzzle/session/play.h"
#include "puzzle/session/player_persistence.h"

#include <functional>

namespace qv::puzzle::test {
namespace {

/// Every field of the session that a reset moment may touch.
struct SessionState {
    // A new session field that a reset may touch has to be added in three places: here, in of()
    // and in PrintTo. Left out here, a change to it goes unnoticed by the comparisons.
    int Lives, ScorePlayerTotal, TotalRoundsCompleted, LevelNumber, RoundCompleted, SessionsCompletedForLevel,
        HighScore, TimeTutorialPlayedDrag, TimeTutorialPlayedRotate, TimeTutorialPlayedcharges,
        NumberOfCorrectAnswers, CurrentPlayerHighScore, Attempts, TimesHintsPressedByThePlayer;
    float ScoreDockingPlayerPercentage, TotalSpeedPercentage;
    bool Educational;
    std::vector<int> AttemptsList;

    static SessionState of(const GameManagerPuzzle& s) {
        // The values are matched to the members by position. Most neighbours are ints, so two
        // swapped entries would still compile and compare the wrong fields.
        return {s.Lives,
                s.ScorePlayerTotal,
                s.TotalRoundsCompleted,
                s.LevelNumber,
                s.RoundCompleted,
                s.SessionsCompletedForLevel,
                s.HighScore,
                s.TimeTutorialPlayedDrag,
                s.TimeTutorialPlayedRotate,
                s.TimeTutorialPlayedcharges,
                s.NumberOfCorrectAnswers,
                s.CurrentPlayerHighScore,
                s.Attempts,
                s.TimesHintsPressedByThePlayer,
                s.ScoreDockingPlayerPercentage,
                s.TotalSpeedPercentage,
                s.Educational,
                s.AttemptsList};
    }
    // Compares each member, the floats exactly and the list element by element. Exact floats are
    // fine here because the tests compare copies of values, not recomputed ones.
    bool operator==(const SessionState&) const = default;
};

// GoogleTest finds this by its name and argument type and uses it when a comparison fails. The
// attempts list is printed as its size only, so two lists of equal length with different entries
// look the same in the message.
void PrintTo(const SessionState& s, std::ostream* os) {
    *os << "{Lives " << s.Lives << ", Score " << s.ScorePlayerTotal << ", TotalRounds "
        << s.TotalRoundsCompleted << ", Level " << s.LevelNumber << ", Round " << s.RoundCompleted
        << ", Sessions " << s.SessionsCompletedForLevel << ", High " << s.HighScore << ", Tutorials "
        << s.TimeTutorialPlayedDrag << "/" << s.TimeTutorialPlayedRotate << "/" << s.TimeTutorialPlayedcharges
        << ", Answers " << s.NumberOfCorrectAnswers << ", CurrentHigh " << s.CurrentPlayerHighScore
        << ", Attempts " << s.Attempts << ", Hints " << s.TimesHintsPressedByThePlayer << ", Docking "
        << s.ScoreDockingPlayerPercentage << ", Speed " << s.TotalSpeedPercentage << ", Educational "
        << s.Educational << ", AttemptsList " << s.AttemptsList.size() << "}";
}

/// Counts the events of a session and remembers their last arguments.
struct EventLog {
    int lives = 0, score = 0, highScore = 0, rounds = 0, docking = 0, docked = 0, timeStopped = 0;
    // The start value -99 is one the tests do not expect from an event, so "never raised" cannot
    // be mistaken for 0 or for the -1 that lives can reach.
    int lastLives = -99, lastScore = -99, lastHighScore = -99, lastRounds = -99;

    // The handlers capture a pointer to this log, so the session must not raise these events once
    // the log is gone. A test that makes several logs on one session has to clear the events
    // between them.
    void attach(GameManagerPuzzle& s) {
        (void)s.OnLiveChanged.add([this](int v) { ++lives, lastLives = v; });
        (void)s.OnScoreChanged.add([this](int v) { ++score, lastScore = v; });
        (void)s.OnHighScoreChanged.add([this](int v) { ++highScore, lastHighScore = v; });
        (void)s.OnRoundsGameCompleted.add([this](int v) { ++rounds, lastRounds = v; });
        (void)s.OnScoreDockingPercentageChanged.add([this](float) { ++docking; });
        (void)s.OnDockedPosition.add([this](Vec2) { ++docked; });
        (void)s.OnTimeStopped.add([this](float) { ++timeStopped; });
    }
};

using SessionTest = PuzzleTest;

TEST_F(SessionTest, CreationResetsAndTheFirstCopySurvivesEveryLoad) {
    boot();
    GameManagerPuzzle& s = session();
    EXPECT_EQ(s.Lives, 3);
    EXPECT_EQ(s.ScorePlayerTotal, 0);
    EXPECT_TRUE(s.AttemptsList.empty());
    EXPECT_TRUE(s.gameObject().scene().isPersistent());

    // State built up in play must come through later loads of the boot scene untouched, while
    // the copy each of them brings destroys itself.
    s.IncreasePlayerScore(7);
    // Takes one life, so the snapshot holds 2 lives and a score of 7, both away from the values of
    // a new session. A later load that reset the session would show up in the comparison.
    s.TimeOverCountDownKillPlayer();
    s.SetCurrentLevelNumber();
    const SessionState before = SessionState::of(s);
    for (const char* scene : {"Level1", "Boot", "Settings", "Boot"}) {
        SCOPED_TRACE(scene);
        enter(scene);
        // enter() has already run one frame; this second one leaves time for the extra copy to be
        // gone before the live sessions are counted.
        frames(1);
        EXPECT_EQ(GameManagerPuzzle::Instance(), &s);
        EXPECT_EQ(engine->findObjectsOfType<GameManagerPuzzle>(true).size(), 1u);
    }
    // Level1 reset the level's round count when it started, and its record gave the stored quiz
    // flag; the session's best, above the stored one, stayed and was stored. Nothing else moved.
    EXPECT_EQ(SessionState::of(s), before);
    EXPECT_EQ(Prefs::getInt("highScore"), 7);
}

TEST_F(SessionTest, TheLiveSessionIsNoneWithoutTheBootScene) {
    LogCapture log;
    // The log capture has to exist before this line, because the message is written while the
    // level starts.
    enter("Level2");
    EXPECT_EQ(GameManagerPuzzle::Instance(), nullptr);
    EXPECT_TRUE(log.contains("no GameManagerPuzzle is alive")) << "a level started without a session says so";
}

// Each row states only the fields its moment changes. The expected state is a copy of the dirty
// one with those edits, and the whole record is compared, so a reset that touches one field too
// many fails just like one that misses a field.
TEST_F(SessionTest, ResetMoments) {
    boot();
    // A session far into a play-through: every counter away from its reset value.
    auto dirty = [this] {
        // The values differ from those the reset rows expect, so a field that was really reset can
        // be told from one that was left alone.
        GameManagerPuzzle& s = session();
        s.Lives = 1;
        s.ScorePlayerTotal = 40;
        s.TotalRoundsCompleted = 17;
        s.LevelNumber = 3;
        s.RoundCompleted = 4;
        s.SessionsCompletedForLevel = 2;
        s.HighScore = 55;
        s.TimeTutorialPlayedDrag = 1;
        s.TimeTutorialPlayedRotate = 2;
        s.TimeTutorialPlayedcharges = 1;
        s.NumberOfCorrectAnswers = 6;
        s.CurrentPlayerHighScore = 38;
        s.Attempts = 3;
        s.TimesHintsPressedByThePlayer = 2;
        s.ScoreDockingPlayerPercentage = 75.0f;
        s.TotalSpeedPercentage = 0.5f;
        s.Educational = true;
        s.AttemptsList = {1, 3};
    };
    struct Moment {
        // The name goes into the failure trace, act performs the moment, and expect edits the
        // copied state into what should be left afterwards.
        const char* name;
        std::function<void()> act;
        std::function<void(SessionState&)> expect;
    };
    const Moment moments[] = {
        {"play button", [this] { call(the<Play>(), "ResetScoreAndLevel"); },
         [](SessionState& e) {
             e.ScorePlayerTotal = 0;
             e.LevelNumber = 0;
             e.TimeTutorialPlayedDrag = e.TimeTutorialPlayedRotate = e.TimeTutorialPlayedcharges = 0;
             e.Lives = 3; // a new game: full lives, also after a game over
         }},
        {"replay button",
         [this] {
             enter("zEnd");
             button("ReplayButton").press();
         },
         [](SessionState& e) {
             e.ScorePlayerTotal = 0;
             e.Lives = 3;
             e.CurrentPlayerHighScore = 0;
             e.LevelNumber = 0;
             e.RoundCompleted = 0; // the end scene carries level settings for its replay button
         }},
        {"continue with a stored record",
         [this] {
             // The stored level 2 replaces the dirty 3, but the stored score of 25 is not expected
             // in the session at this point: the row leaves the total at 40. The comparison runs
             // before the next frame.
             Prefs::setInt("sceneLastPlayer", 5);
             Prefs::setInt("levelPlayer", 2);
             Prefs::setInt("scorePlayerTotal", 25);
             call(the<Continue>(), "ContinuePlayingFromLastPlayedLevel");
         },
         [](SessionState& e) {
             e.LevelNumber = 2;
             e.Lives = 3;
         }},
        {"level scene starts",
         [this] {
             // Both stored values equal the dirty ones, 55 and true, so reading them when the
             // level starts changes nothing and the round count is the only field that moves.
             Prefs::setInt("highScore", 55);
             Prefs::setInt("educational", 1);
             enter("Level2");
         },
         [](SessionState& e) { e.RoundCompleted = 0; }},
        {"level-completed scene moves on",
         [this] {
             // This replaces the dirty value of 2 after the expected state was copied. That does
             // no harm, since the row expects 0 in any case.
             session().SessionsCompletedForLevel = 6;
             enter("Level2Completed");
             the<InBetweenSceneManager>().LoadNextLevelIfAllSessionsCompleted();
         },
         [](SessionState& e) { e.SessionsCompletedForLevel = 0; }},
        {"settings component starts",
         [this] {
             // Both stored values differ from the dirty 55 and true, so the test sees that they
             // were taken over.
             Prefs::setInt("highScore", 70);
             Prefs::setInt("educational", 0);
             enter("Settings");
         },
         [](SessionState& e) {
             e.HighScore = 70;
             e.Educational = false;
         }},
    };
    for (const Moment& m : moments) {
        SCOPED_TRACE(m.name);
        // Every row starts from the boot scene, where the play and continue rows look up their
        // components directly. It also keeps a scene left by the previous row from leaking into
        // this one.
        enter("Boot");
        (void)Prefs::deleteAll();
        // Dirtied only after the scene has started and the preferences are cleared, so neither
        // step can alter the start state.
        dirty();
        SessionState expected = SessionState::of(session());
        // The expectation is built before act() runs, from the state as it was.
        m.expect(expected);
        m.act();
        EXPECT_EQ(SessionState::of(session()), expected);
        frames(1); // carries out the scene change the moment asked for
    }
}

// The high score moves only when the new total is strictly greater: 8 + 2 = 10 against 10 leaves
// it, 10 + 1 = 11 against 10 raises it. Continuing with a stored score of 25 skips the rule
// altogether and keeps the high score at 10.
TEST_F(SessionTest, HighScoreFollowsTheTotalUpwardOnlyAndOnlyWhenBeaten) {
    boot();
    struct Case {
        const char* name;
        int total, high;
        std::function<void(GameManagerPuzzle&)> act;
        // The event counts are compared exactly, so an event raised twice fails as well as one
        // that is missing.
        int wantTotal, wantHigh, scoreEvents, highEvents;
    };
    const Case cases[] = {
        {"equal does not raise", 8, 10, [](auto& s) { s.IncreasePlayerScore(2); }, 10, 10, 1, 0},
        {"one more raises", 10, 10, [](auto& s) { s.IncreasePlayerScore(1); }, 11, 11, 1, 1},
        {"bonus raises without a score event", 10, 10, [](auto& s) { s.UpdateScoreWithBonusPoints(5); }, 15,
         15, 0, 1},
        {"bonus to equal does not raise", 5, 10, [](auto& s) { s.UpdateScoreWithBonusPoints(5); }, 10, 10, 0,
         0},
        {"continue above the high score does not raise", 0, 10,
         [](auto& s) { s.UpdatePlayerScoreOnContinue(25); }, 25, 10, 1, 0},
        {"direct call raises the event only", 3, 10, [](auto& s) { s.UpdateHighScore(99); }, 3, 10, 0, 1},
        {"reset score leaves the high score", 30, 30, [](auto& s) { s.ResetScore(); }, 0, 30, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameManagerPuzzle& s = session();
        // The fields are written directly, before the log is attached, so preparing a case adds
        // nothing to its counts.
        s.ScorePlayerTotal = c.total;
        s.HighScore = c.high;
        EventLog events;
        events.attach(s);
        c.act(s);
        EXPECT_EQ(s.ScorePlayerTotal, c.wantTotal);
        EXPECT_EQ(s.HighScore, c.wantHigh);
        EXPECT_EQ(events.score, c.scoreEvents);
        EXPECT_EQ(events.highScore, c.highEvents);
        // The direct call raises the event with 99 while the session's own value stays 10, so the
        // argument is compared with the field only where the field changed.
        if (c.highEvents > 0 && c.wantHigh != c.high) {
            EXPECT_EQ(events.lastHighScore, c.wantHigh);
        }
        // All seven events that attach() subscribes to are cleared, because the log they point to
        // ends with this pass of the loop while the session lives on into the next case.
        s.OnScoreChanged.clear();
        s.OnHighScoreChanged.clear();
        s.OnLiveChanged.clear();
        s.OnRoundsGameCompleted.clear();
        s.OnScoreDockingPercentageChanged.clear();
        s.OnDockedPosition.clear();
        s.OnTimeStopped.clear();
    }
}

TEST_F(SessionTest, SpeedAverageWeighsTheNewestHalfAndRestartsFromExactlyZero) {
    boot();
    GameManagerPuzzle& s = session();
    struct Step {
        float left;
        float want;
    };
    // Time limit 25 s: fractions 0.8, 0.4, 0.6 give 0.8, 0.6, 0.6.
    for (const Step& step : {Step{20.0f, 0.8f}, Step{10.0f, 0.6f}, Step{15.0f, 0.6f}}) {
        // The fraction is the time left over the limit. While the average is 0 the fraction is
        // taken as it is; after that the result is the mean of the old average and the new
        // fraction: 20/25 = 0.8, then (0.8 + 10/25) / 2 = 0.6, then (0.6 + 15/25) / 2 = 0.6.
        s.CalculateTotalCompletedInTimePercentage(25.0f, step.left);
        EXPECT_FLOAT_EQ(s.TotalSpeedPercentage, step.want);
    }
    // A first dock with nothing left leaves exactly 0, so the next value starts afresh instead
    // of being halved against it.
    s.TotalSpeedPercentage = 0.0f;
    s.CalculateTotalCompletedInTimePercentage(25.0f, 0.0f);
    // Compared exactly, because 0 is what marks the average as not yet started; a tiny remainder
    // would count as a real value.
    EXPECT_EQ(s.TotalSpeedPercentage, 0.0f);
    s.CalculateTotalCompletedInTimePercentage(25.0f, 20.0f);
    // 20/25 is taken whole. Halved against the earlier 0 it would have been 0.4.
    EXPECT_FLOAT_EQ(s.TotalSpeedPercentage, 0.8f);

    LogCapture log;
    // Dividing 5 by a limit of 0 would give infinity, and later averages could not recover from
    // it. The call has to keep the old value and log one error.
    s.CalculateTotalCompletedInTimePercentage(0.0f, 5.0f);
    EXPECT_FLOAT_EQ(s.TotalSpeedPercentage, 0.8f)
        << "a level without a time limit must not poison the average";
    EXPECT_EQ(log.count(LogLevel::Error), 1);
}

TEST_F(SessionTest, SpeedAverageFollowsTheCountdownThroughTheLevelScene) {
    boot();
    enter("Level1"); // time limit 25 s
    for (float left : {20.0f, 10.0f, 15.0f}) {
        // The test passes only the seconds left; the time limit comes from the loaded level. The
        // results match the direct calls with 25 s in the test above.
        session().TimeStoppedForWinningDock(left);
    }
    EXPECT_FLOAT_EQ(session().TotalSpeedPercentage, 0.6f);
    enter("Level2"); // time limit 20 s; the average is never reset
    session().TimeStoppedForWinningDock(20.0f);
    // 20/20 = 1.0, averaged with the 0.6 carried over from Level1: (0.6 + 1.0) / 2 = 0.8.
    EXPECT_FLOAT_EQ(session().TotalSpeedPercentage, 0.8f);
    enter("Settings"); // no level here: nobody listens
    session().TimeStoppedForWinningDock(0.0f);
    // With a level listening, a dock with no time left would have halved the average to 0.4.
    EXPECT_FLOAT_EQ(session().TotalSpeedPercentage, 0.8f);
}

TEST_F(SessionTest, EventsCarryTheNewValues) {
    boot();
    GameManagerPuzzle& s = session();
    EventLog events;
    events.attach(s);

    s.ResetLives(); // already 3: raised anyway
    EXPECT_EQ(events.lives, 1);
    EXPECT_EQ(events.lastLives, 3);
    for (int i = 0; i < 4; ++i) {
        // Four losses from 3 lives end at -1.
        s.TimeOverCountDownKillPlayer();
    }
    EXPECT_EQ(s.Lives, -1) << "the countdown decides the game over; lives have no floor";
    EXPECT_EQ(events.lastLives, -1);

    s.UpdateRoundsCompleted();
    s.UpdateRoundsCompleted();
    EXPECT_EQ(events.lastRounds, 2);
    EXPECT_EQ(s.TotalRoundsCompleted, 2);

    s.UpdateScoreDockingGamePlay(62.5f);
    s.ResetScoreDockingToZero();
    // One event for two calls: resetting the docking score sets the field to 0 without raising the
    // event.
    EXPECT_EQ(events.docking, 1);
    EXPECT_EQ(s.ScoreDockingPlayerPercentage, 0.0f);

    Vec2 where;
    (void)s.OnDockedPosition.add([&where](Vec2 p) { where = p; });
    s.CommunicateDockedPositionToSpawnPoints({1.5f, -2.0f});
    EXPECT_EQ(where, (Vec2{1.5f, -2.0f}));
}

TEST_F(SessionTest, QuizSettingsFromTheirWidgets) {
    boot();
    GameManagerPuzzle& s = session();
    struct Case {
        int index;
        int want;
    };
    // The session is not reset between cases, so each starts from the value the one before it
    // left: -1 arrives while the type is 1, and 7 while it is 0.
    for (const Case& c : {Case{1, 1}, Case{2, 1}, Case{-1, 1}, Case{0, 0}, Case{7, 0}}) {
        call(s, "SetQuestionsType", c.index);
        EXPECT_EQ(s.QuestionsType, c.want) << "drop-down index " << c.index;
    }
    // Called without an argument, this flips the flag, so two calls return it to false.
    // SetEducationalBool sets the value it is given.
    call(s, "SetEducational");
    EXPECT_TRUE(s.Educational);
    call(s, "SetEducational");
    EXPECT_FALSE(s.Educational);
    call(s, "SetEducationalBool", true);
    EXPECT_TRUE(s.Educational);
}

} // namespace
} // namespace qv::puzzle::test
