// The scene chain: level start, leaving a completed level, the choice after a level-completed
// screen, tutorials, and the menu buttons (play, continue, resume, home, replay, quit, privacy).

#include "puzzle_test_support.h"

#include "platform/anim/animator.h"
#include "platform/input/finger_manager.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/text.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/session/in_between_scene_manager.h"
#include "puzzle/session/level_manager_puzzle.h"
#include "puzzle/session/tutorial_scene.h"
#include "puzzle/session/web_links.h"

namespace qv::puzzle::test {
namespace {

using LevelFlowTest = PuzzleTest;

// Runs real scenes in a booted engine and checks which scene becomes active, after how long, and
// what the shared session then holds. Most tests boot, set session or stored values, enter a
// scene, and then press a button or call that scene's manager. A requested scene change shows only
// after stepping, so frames are run before the active scene's name is compared. The session
// outlives scene changes, which is why its counters are set in one scene and checked in another.
TEST_F(LevelFlowTest, LevelStartTakesItsIndexResetsTheLevelRoundsAndShowsItsTitle) {
    boot();
    session().RoundCompleted = 7; // a time-out in the seventh round reloads the level
    // Differs from the 7 above, so the checks can tell a counter that was reset from one that was
    // kept.
    session().TotalRoundsCompleted = 16;
    session().Educational = true;
    // Capture starts before the load because the expected line is logged while the level starts.
    LogCapture log;
    Status loaded = engine->loadSceneNow("Level1");
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    frames(1);
    LevelManagerPuzzle& level = the<LevelManagerPuzzle>();
    EXPECT_TRUE(log.has(LogLevel::Plain, "this is from level manager True"));
    EXPECT_EQ(level.CurrentLevelID, 2);
    EXPECT_EQ(session().RoundCompleted, 0) << "the level's rounds count again from the first";
    EXPECT_EQ(session().TotalRoundsCompleted, 16) << "the telemetry's round number keeps counting";
    EXPECT_EQ(level.CountDownThreshholdForMaxPoints, 12) << "25 s halved, truncated";
    EXPECT_EQ(on<ui::Text>("Title").text(), "Level One");
    ASSERT_TRUE(level.spawnManager);
    EXPECT_EQ(level.spawnManager.get(), level.getComponent<SpawnManager>()) << "the spawner beside it";
    EXPECT_EQ(level.NumberOfRoundsForLevel, 10) << "code default";

    // The round start and the game over play their animations (and nothing played them before);
    // a level without the optional game-over fade skips it, one without the required fade-in says
    // so, and a fade object without an animator is named.
    Animator& fade = on<Animator>("Fade");
    Animator& gameOver = on<Animator>("GameOver");
    EXPECT_EQ(fade.currentStateName(), "Idle");
    EXPECT_EQ(gameOver.currentStateName(), "Idle");
    // Drops what the level start logged, so the warning count below covers just these two plays.
    log.clear();
    level.PlayFadeInAnimationForSceneReloaded();
    level.PlayGameOverAnimation();
    EXPECT_EQ(fade.currentStateName(), "FadePanelImage");
    EXPECT_EQ(gameOver.currentStateName(), "GameOverAnim");
    EXPECT_EQ(log.count(LogLevel::Warning), 0) << "both states exist in the fade's controller";

    // The title object is a text without an animator, which makes it a valid reference of the
    // wrong kind rather than an empty one.
    level.FadeOutGameOverAnimation = Ref<GameObject>(engine->find("Title"));
    level.PlayGameOverAnimation();
    EXPECT_TRUE(log.contains("FadeOutGameOverAnimation 'Title' carries no animator"));
    log.clear();
    level.FadeInAnimation.reset();
    level.FadeOutGameOverAnimation.reset();
    level.PlayGameOverAnimation();
    // This count has to come before the fade-in call, since the log is not cleared in between and
    // the missing fade-in is reported there.
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    level.PlayFadeInAnimationForSceneReloaded();
    EXPECT_TRUE(log.contains("FadeInAnimation is required"));
}

TEST_F(LevelFlowTest, ThresholdForMaxPointsTruncatesHalfTheTimeLimit) {
    boot();
    enter("Level1");
    LevelManagerPuzzle& level = the<LevelManagerPuzzle>();
    struct Case {
        float limit;
        int want;
    };
    // Half of 7 is 3.5 and gives 3, and half of 1.5 is 0.75 and gives 0. Rounding to the nearest
    // whole number would give 4 and 1, so these rows tell the two apart.
    for (const Case& c : {Case{25.0f, 12}, Case{20.0f, 10}, Case{7.0f, 3}, Case{1.5f, 0}}) {
        level.mainTimerOfThisLevel = c.limit;
        // The start is called by hand because the threshold is worked out there; changing the
        // limit alone would leave the value from the previous start.
        level.onStart();
        EXPECT_EQ(level.CountDownThreshholdForMaxPoints, c.want) << c.limit << " s";
        level.onDisable(); // the repeated start subscribed again
    }
}

// The last docked round raises the completed-sessions count and schedules the next scene, while
// earlier rounds do neither. The wait depends on what the scene holds, so each row expects its own
// value.
TEST_F(LevelFlowTest, LastRoundLeavesForTheLevelCompletedSceneAfterTheRightWait) {
    struct Case {
        const char* level;
        const char* completed;
        int rounds;
        bool removeDock;
        float wait;
    };
    const Case cases[] = {
        {"Level1", "Level1Completed", 10, false,
         4.0f},                                        // DelayLoadNextScene 2 + 3D animation 1.5 + reveal 0.5
        {"Level1", "Level1Completed", 10, true, 2.0f}, // no dock left in the scene
        {"Level2", "Level2Completed", 2, false, 2.0f}, // the dock's 3D reveal is off
        {"Level3", "Level3Completed", 1, false, 3.0f}, // a dock with the reveal but no spawner
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + (c.removeDock ? " without its dock" : ""));
        boot();
        enter(c.level);
        if (c.removeDock) {
            engine->destroy(engine->find("Dock"));
            // A frame passes after the destroy so that the rounds below are played in a scene that
            // no longer has its dock.
            frames(1);
        }
        const int sessionsBefore = session().SessionsCompletedForLevel;
        // Plays all rounds but the last: nine for Level1, one for Level2 and none for Level3,
        // whose single round is already the last.
        for (int round = 1; round < c.rounds; ++round) {
            dockRound(10.0f, 1);
        }
        EXPECT_EQ(session().SessionsCompletedForLevel, sessionsBefore)
            << "the rounds before the last respawn";
        // Steps on without docking, so that a scene change started too early has a chance to show.
        frames(40);
        EXPECT_EQ(engine->activeSceneName(), c.level) << "no round but the last leaves the level";

        dockRound(10.0f, 1);
        EXPECT_EQ(session().SessionsCompletedForLevel, sessionsBefore + 1);
        // The wait is checked twice: here as the value the level manager worked out, and below as
        // the time that really passes before the scene changes.
        EXPECT_FLOAT_EQ(the<LevelManagerPuzzle>().delay, c.wait);
        // The completed screen is reached as the next build index, not by name, so the build list
        // must keep it directly behind its level. The last check of the loop pins that order.
        const int next = engine->buildIndexOf(c.level) + 1;
        EXPECT_EQ(secondsUntilScene(engine->buildList()[next], c.wait + 1.0f), c.wait);
        EXPECT_STREQ(engine->buildList()[next].c_str(), c.completed);
    }
}

TEST_F(LevelFlowTest, LevelCompletedSceneChoosesNextLevelQuizOrSameLevel) {
    // Level1Completed moves on after more than 1 completion, Level2Completed after more than 5.
    struct Case {
        const char* scene;
        int completions;
        bool educational;
        const char* want;
        // The count left after the choice: 0 when the level is finished, otherwise unchanged. For
        // Level2Completed, 5 is not more than 5, so the player stays on Level2 with 5; 6 leads to
        // Level3 with 0.
        int sessionsAfter;
    };
    const Case cases[] = {
        {"Level1Completed", 1, false, "Level1", 1},    {"Level1Completed", 1, true, "Level1Quiz", 1},
        {"Level1Completed", 2, false, "Level2", 0},    {"Level1Completed", 2, true, "Level1Quiz", 0},
        {"Level2Completed", 1, true, "Level2Quiz", 1}, {"Level2Completed", 5, false, "Level2", 5},
        {"Level2Completed", 5, true, "Level2Quiz", 5}, {"Level2Completed", 6, true, "Level2Quiz", 0},
        {"Level2Completed", 6, false, "Level3", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scene) + " after " + std::to_string(c.completions) +
                     (c.educational ? " with the quiz" : ""));
        boot();
        // Both values must be set before the scene is entered, because the screen reads them at
        // its start and not when the choice is made.
        session().SessionsCompletedForLevel = c.completions;
        session().Educational = c.educational;
        enter(c.scene);
        the<InBetweenSceneManager>().LoadNextLevelIfAllSessionsCompleted();
        EXPECT_EQ(session().SessionsCompletedForLevel, c.sessionsAfter);
        // A finished level goes through its quiz, which then leads on to the next level.
        EXPECT_EQ(session().QuizThenNextLevel, c.educational && c.sessionsAfter == 0);
        frames(1);
        EXPECT_EQ(engine->activeSceneName(), c.want);
    }
}

// The start sees 1 completion with the quiz on, so the way leads to Level2Quiz. If the later
// values were used, 9 completions with the quiz off would lead to Level3 instead.
TEST_F(LevelFlowTest, LevelCompletedSceneKeepsTheCountAndQuizFlagOfItsStart) {
    boot();
    session().SessionsCompletedForLevel = 1;
    session().Educational = true;
    enter("Level2Completed");
    // Changes made on the screen after it started do not change where it goes.
    session().Educational = false;
    session().SessionsCompletedForLevel = 9;
    the<InBetweenSceneManager>().LoadNextLevelIfAllSessionsCompleted();
    frames(1);
    EXPECT_EQ(engine->activeSceneName(), "Level2Quiz");
}

TEST_F(LevelFlowTest, TutorialPlaysItsHintsAndMovesOnByItself) {
    boot();
    enter("Tutorial");
    EXPECT_EQ(the<TutorialScene>().CurrentSceneID, 1);
    EXPECT_EQ(on<Animator>("DragHint").currentStateName(), "dragToDock");
    EXPECT_EQ(on<Animator>("RotateHint").currentStateName(), "doubleTapToRotate");
    // The wait counts from the scene's start, whatever the player does meanwhile.
    EXPECT_EQ(secondsUntilScene("Level1", 4.0f), 4.0f);
}

TEST_F(LevelFlowTest, APlayThroughFollowsTheChain) {
    // Menu -> tutorial -> first level, twice round the level (each time through its quiz), then
    // the next level: the transitions in the order a player meets them.
    boot();
    Prefs::setInt("educational", 1); // each level's record gives the session the stored quiz flag
    button("PlayButton").press();
    frames(1);
    ASSERT_EQ(engine->activeSceneName(), "Tutorial");
    // Only the arrival matters here; the exact wait of the tutorial has its own test.
    ASSERT_GT(secondsUntilScene("Level1", 5.0f), 0.0f);
    frames(1);

    for (int completion = 1; completion <= 2; ++completion) {
        SCOPED_TRACE("completion " + std::to_string(completion));
        ASSERT_EQ(engine->activeSceneName(), "Level1");
        for (int round = 0; round < 10; ++round) {
            // Each docked round is worth 2 points here, so ten rounds bring 20.
            dockRound(20.0f, 2);
        }
        ASSERT_GT(secondsUntilScene("Level1Completed", 5.0f), 0.0f);
        frames(1);
        // The argument is the bonus added on the completed screen, which makes 25 points for each
        // pass.
        passLevelCompletedScreen(5);
        the<InBetweenSceneManager>().LoadNextLevelIfAllSessionsCompleted();
        frames(1);
        // The quiz follows each completion; it returns to the level until the level is done, then
        // leads on to the next one.
        ASSERT_EQ(engine->activeSceneName(), "Level1Quiz");
        // Level1Completed moves on after more than 1 completion, so the first pass leaves the flag
        // off and the second sets it.
        EXPECT_EQ(session().QuizThenNextLevel, completion == 2);
        // Stands in for the end of the quiz, which is not played here: the test itself loads the
        // scene that the flag calls for.
        session().LoadScene(engine->buildIndexOf(completion == 1 ? "Level1" : "Level2"));
        frames(2);
    }
    EXPECT_EQ(engine->activeSceneName(), "Level2");
    EXPECT_EQ(session().LevelNumber, 2);
    EXPECT_EQ(session().SessionsCompletedForLevel, 0);
    // Two passes of 10 rounds at 2 points plus a bonus of 5 make 50; reloading the level between
    // them loses no points.
    EXPECT_EQ(session().ScorePlayerTotal, 2 * (10 * 2 + 5));
    EXPECT_EQ(session().TotalRoundsCompleted, 20);
}

TEST_F(LevelFlowTest, ContinueFromTheStoredRecord) {
    struct Case {
        const char* name;
        int storedScene, storedLevel, storedScore;
        int sessionScore;
        const char* want;
        int wantLevel, wantScore, scoreEvents;
    };
    // Without a stored scene, the stored level 4 and score 25 are ignored and the level number
    // stays at 9. With one, the level is always taken over, but the score only when the session
    // has none: 0 becomes 25 with one event, while 40 stays 40 without an event.
    const Case cases[] = {
        {"nothing stored", 0, 4, 25, 0, "Tutorial", 9, 0, 0},
        {"stored place, empty session", 5, 2, 25, 0, "Level2", 2, 25, 1},
        {"stored place, session with points", 5, 2, 25, 40, "Level2", 2, 40, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boot();
        (void)Prefs::deleteAll();
        // A zero in the row means that the key is left out of the store, not that 0 is written.
        if (c.storedScene != 0) {
            Prefs::setInt("sceneLastPlayer", c.storedScene);
        }
        Prefs::setInt("levelPlayer", c.storedLevel);
        Prefs::setInt("scorePlayerTotal", c.storedScore);
        // No row stores a 9, so finding it afterwards proves that the press left the level number
        // alone.
        session().LevelNumber = 9;
        session().ScorePlayerTotal = c.sessionScore;
        // Lies below the stored 25 and the session's 40, so raising it by mistake would be
        // noticed.
        session().HighScore = 10;
        int scoreEvents = 0;
        EventToken token = session().OnScoreChanged.add([&scoreEvents](int) { ++scoreEvents; });
        button("ContinueButton").press();
        session().OnScoreChanged.remove(token);
        EXPECT_EQ(session().LevelNumber, c.wantLevel);
        EXPECT_EQ(session().ScorePlayerTotal, c.wantScore);
        EXPECT_EQ(session().HighScore, 10) << "a continued score does not raise the high score";
        EXPECT_EQ(scoreEvents, c.scoreEvents);
        frames(1);
        EXPECT_EQ(engine->activeSceneName(), c.want);
    }
}

TEST_F(LevelFlowTest, HomeRemembersTheLevelAndResumeReturnsToIt) {
    boot();
    enter("Level2");
    button("HomeButton").press();
    frames(1);
    ASSERT_EQ(engine->activeSceneName(), "Boot");
    // Index 5 is Level2 in the build list: the session keeps the level that was left, although the
    // active scene is now the menu. Resume depends on this.
    EXPECT_EQ(session().CurrentSceneID, 5);
    button("ResumeButton").press();
    frames(1);
    EXPECT_EQ(engine->activeSceneName(), "Level2");
}

TEST_F(LevelFlowTest, ReplayAndPlayBothRestoreLives) {
    boot();
    session().TimeOverCountDownKillPlayer();
    session().TimeOverCountDownKillPlayer();
    session().IncreasePlayerScore(12);
    button("PlayButton").press();
    EXPECT_EQ(session().Lives, 3) << "play starts a new game with full lives";
    EXPECT_EQ(session().ScorePlayerTotal, 0);
    frames(1);

    // Fills the values again after play has cleared them, so that the zeros checked after the
    // replay come from the replay button.
    session().IncreasePlayerScore(12);
    session().CurrentPlayerHighScore = 12;
    session().LevelNumber = 3;
    session().GoToEndScene();
    frames(2);
    ASSERT_EQ(engine->activeSceneName(), "zEnd");
    button("ReplayButton").press();
    EXPECT_EQ(session().Lives, 3);
    EXPECT_EQ(session().ScorePlayerTotal, 0);
    EXPECT_EQ(session().CurrentPlayerHighScore, 0);
    EXPECT_EQ(session().LevelNumber, 0);
    frames(1);
    EXPECT_EQ(engine->activeSceneName(), "Level1");
}

TEST_F(LevelFlowTest, LevelButtonsLoadNeighboursAndAnyIndex) {
    struct Case {
        const char* op;
        ArgValue arg;
        const char* want;
        float wait;
    };
    // Neighbours go by build index, so the scene before Level2 is Level1's quiz and not Level1.
    // Both neighbour calls wait 2 s, while loading by index takes effect within a frame.
    const Case cases[] = {
        {"LoadNextScene", {}, "Level2Completed", 2.0f},
        {"LoadPreviousPlayedLevelScene", {}, "Level1Quiz", 2.0f},
        {"LoadSceneByID", 11, "zEnd", kFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op);
        boot();
        enter("Level2");
        call(the<LevelManagerPuzzle>(), c.op, c.arg);
        EXPECT_EQ(secondsUntilScene(c.want, c.wait + 1.0f), c.wait);
    }
    boot();
    enter("Level2");
    session().ReloadTheCurrentScene();
    frames(1);
    EXPECT_EQ(engine->activeSceneName(), "Level2");
}

TEST_F(LevelFlowTest, TouchInputSwitchesTheTouchManager) {
    boot();
    enter("Level1");
    LevelManagerPuzzle& level = the<LevelManagerPuzzle>();
    FingerManager* manager = engine->findObjectOfType<FingerManager>();
    ASSERT_NE(manager, nullptr);
    level.DisableTouchInput();
    EXPECT_FALSE(manager->enabled());
    level.EnableTouchInput();
    EXPECT_TRUE(manager->enabled());

    enter("Level2"); // no touch manager here
    LogCapture log;
    // The level manager is looked up again because the reference above belongs to the Level1
    // scene.
    the<LevelManagerPuzzle>().DisableTouchInput();
    EXPECT_TRUE(log.contains("no touch manager"));
}

TEST_F(LevelFlowTest, QuitEndsTheMainLoop) {
    boot();
    EXPECT_FALSE(engine->quitRequested());
    button("QuitButton").press();
    // The press only sets a request, which is why the test can go on and read it.
    EXPECT_TRUE(engine->quitRequested());
}

TEST_F(LevelFlowTest, PrivacyPolicyOpensOverHttpsOnTheConfiguredHost) {
    boot();
    std::vector<std::string> opened;
    // Replaces the browser with a recorder. It holds a reference to the local list, so it must be
    // replaced before the test ends, as happens below.
    WebLinks::setOpener([&opened](const std::string& url) -> Status {
        opened.push_back(url);
        return Ok{};
    });
    ASSERT_TRUE(WebLinks::setHost("research.example.org").ok());
    button("PrivacyButton").press();
    EXPECT_EQ(opened,
              std::vector<std::string>{"https://research.example.org/quarvel/index.php/privacy-policy-2/"});

    // An opener that fails, or none at all: the press logs why and nothing else happens.
    LogCapture log;
    WebLinks::setOpener([](const std::string&) -> Status { return makeError("the browser refused"); });
    button("PrivacyButton").press();
    EXPECT_TRUE(log.contains("the browser refused"));
    // An empty function stands for having no opener at all, which is reported differently from one
    // that fails.
    WebLinks::setOpener({});
    button("PrivacyButton").press();
    EXPECT_TRUE(log.contains("no web browser"));
    EXPECT_EQ(engine->activeSceneName(), "Boot");
}

TEST(WebLinksTest, HostsAreCheckedAndOnlyHttpsIsUsed) {
    ASSERT_TRUE(WebLinks::setHost("good.example.org").ok());
    struct Case {
        const char* host;
        bool ok;
        // The host expected after a successful call, without the https prefix and the trailing
        // slash. It is null in refused rows, where the comparison below uses the previous host
        // instead.
        const char* kept;
    };
    // A port is kept as part of the host, but an empty one or one above 65535 is refused. So are
    // other schemes, a path, a space, a leading dot and an empty name.
    const Case cases[] = {
        {"www.example.org", true, "www.example.org"},
        {"https://www.example.org/", true, "www.example.org"},
        {"example.org:8443", true, "example.org:8443"},
        {"10.0.0.7", true, "10.0.0.7"},
        {"http://www.example.org", false, nullptr},
        {"ftp://www.example.org", false, nullptr},
        {"", false, nullptr},
        {"www.example.org/privacy", false, nullptr},
        {"www example.org", false, nullptr},
        {"example.org:", false, nullptr},
        {"example.org:99999", false, nullptr},
        {".example.org", false, nullptr},
        {"https://", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        // The host is static and carries over from row to row, so it is set back here; otherwise a
        // refused row would be compared with whatever the last accepted row left.
        ASSERT_TRUE(WebLinks::setHost("good.example.org").ok());
        Status set = WebLinks::setHost(c.host);
        EXPECT_EQ(set.ok(), c.ok);
        EXPECT_EQ(WebLinks::host(), c.ok ? c.kept : "good.example.org")
            << "a refused host keeps the previous";
        EXPECT_EQ(WebLinks::pageUrl("/p").value(), "https://" + WebLinks::host() + "/p");
    }
}

TEST(WebLinksTest, SettingsFileGivesTheHost) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quarvel_web_links_test";
    std::filesystem::create_directories(dir);
    struct Case {
        const char* name;
        // Written to the file as it stands, so that a row can also hold broken JSON.
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {"good", R"({"webHost": "study.example.net"})", true},
        {"http", R"({"webHost": "http://study.example.net"})", false},
        {"not json", R"({"webHost": )", false},
        {"no host", R"({"host": "study.example.net"})", false},
        {"number", R"({"webHost": 7})", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(WebLinks::setHost("before.example.org").ok());
        const std::filesystem::path file = dir / (std::string(c.name) + ".json");
        FILE* f = std::fopen(file.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(c.text, f);
        // The file must be closed before it is loaded, since the text may still sit in the
        // stream's buffer until then.
        std::fclose(f);
        Status loaded = WebLinks::loadSettings(file);
        EXPECT_EQ(loaded.ok(), c.ok);
        if (!c.ok) {
            // The error has to name the file, so that a bad setting can be traced to its source.
            EXPECT_NE(loaded.error().find(file.string()), std::string::npos) << loaded.error();
        }
        EXPECT_EQ(WebLinks::host(), c.ok ? "study.example.net" : "before.example.org");
    }
    // A missing file is reported as a failure too, not passed over as if there were no settings.
    EXPECT_FALSE(WebLinks::loadSettings(dir / "missing.json").ok());
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace qv::puzzle::test
