// The player's stored record: its keys and formats, the settings screen, progress saving, and
// saves that never write an old snapshot over what others stored meanwhile.

#include "puzzle_test_support.h"

#include "platform/prefs/prefs_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"
#include "puzzle/session/game_data.h"
#include "puzzle/session/player_persistence.h"

#include <functional>

namespace qv::puzzle::test {
namespace {

const char* const kAllKeys[] = {"SoundsLevel", "MusicLevel",      "highScore",        "educational",
                                "levelPlayer", "sceneLastPlayer", "scorePlayerTotal", "randomId"};

/// The record as the store holds it now, read key by key (not through `LoadData`).
struct Stored {
    float sounds, music;
    int highScore, educational, levelPlayer, sceneLastPlayer, scorePlayerTotal, randomId;

    static Stored now() {
        return {Prefs::getFloat("SoundsLevel"),    Prefs::getFloat("MusicLevel"),
                Prefs::getInt("highScore"),        Prefs::getInt("educational"),
                Prefs::getInt("levelPlayer"),      Prefs::getInt("sceneLastPlayer"),
                Prefs::getInt("scorePlayerTotal"), Prefs::getInt("randomId")};
    }
    bool operator==(const Stored&) const = default;
};

void PrintTo(const Stored& s, std::ostream* os) {
    *os << "{sounds " << s.sounds << ", music " << s.music << ", highScore " << s.highScore
        << ", educational " << s.educational << ", levelPlayer " << s.levelPlayer << ", sceneLastPlayer "
        << s.sceneLastPlayer << ", scorePlayerTotal " << s.scorePlayerTotal << ", randomId " << s.randomId
        << "}";
}

using PlayerRecordTest = PuzzleTest;

TEST_F(PlayerRecordTest, CleanInstallGivesHalfVolumesAndStoresOnlyThem) {
    PrefsStore& store = Prefs::store();
    const PlayerData record = PlayerPersistence::LoadData();
    EXPECT_EQ(record, (PlayerData{0.5f, 0.5f, false, 0, 0, 0, 0, 0}));
    for (const char* key : kAllKeys) {
        const bool volume = std::string_view(key) == "SoundsLevel" || std::string_view(key) == "MusicLevel";
        EXPECT_EQ(store.hasKey(key), volume) << key;
    }
    EXPECT_TRUE(store.hasFloat("SoundsLevel") && store.hasFloat("MusicLevel"))
        << "volumes are stored as floats";

    // A stored volume is read, never reset to the default.
    Prefs::setFloat("MusicLevel", 0.2f);
    EXPECT_FLOAT_EQ(PlayerPersistence::LoadData().MusicLevel, 0.2f);
}

// The boot scene's RandomId gives the session the installation's anonymous number: drawn and stored
// on a clean install, the stored one afterwards.
TEST_F(PlayerRecordTest, SessionTakesThePlayersAnonymousNumber) {
    enter("BootResearch");
    const int drawn = Prefs::getInt("randomId");
    EXPECT_GE(drawn, 10000);
    EXPECT_LT(drawn, 99999);
    EXPECT_EQ(session().RandomIDplayer, drawn);

    TearDown();
    SetUp();
    Prefs::setInt("randomId", 54321);
    enter("BootResearch");
    EXPECT_EQ(session().RandomIDplayer, 54321);
    EXPECT_EQ(Prefs::getInt("randomId"), 54321) << "a stored number is never replaced";
}

TEST_F(PlayerRecordTest, KeysAndFormatsRoundTrip) {
    PlayerPersistence::SaveData(PlayerData{0.25f, 0.75f, true, 48, 3, 8, 31, 54321});
    EXPECT_EQ(Stored::now(), (Stored{0.25f, 0.75f, 48, 1, 3, 8, 31, 54321}));
    PrefsStore& store = Prefs::store();
    for (const char* key :
         {"highScore", "educational", "levelPlayer", "sceneLastPlayer", "scorePlayerTotal", "randomId"}) {
        EXPECT_TRUE(store.hasInt(key)) << key << " is an integer";
    }
    EXPECT_EQ(PlayerPersistence::LoadData(), (PlayerData{0.25f, 0.75f, true, 48, 3, 8, 31, 54321}));

    // An older install that wrote any non-zero value for the quiz flag reads it as on and gets
    // it back as 1 at the next save.
    Prefs::setInt("educational", 7);
    PlayerData record = PlayerPersistence::LoadData();
    EXPECT_TRUE(record.Educational);
    PlayerPersistence::SaveData(record);
    EXPECT_EQ(Prefs::getInt("educational"), 1);
    record.Educational = false;
    PlayerPersistence::SaveData(record);
    EXPECT_EQ(Prefs::getInt("educational"), 0);
}

TEST_F(PlayerRecordTest, SettingsScreenShowsAndSavesTheRecord) {
    PlayerPersistence::SaveData(PlayerData{0.8f, 0.3f, true, 42, 2, 5, 19, 0});
    boot();
    ASSERT_TRUE(engine->loadSceneNow("Settings").ok());
    ui::Slider& music = on<ui::Slider>("MusicSlider");
    ui::Slider& sounds = on<ui::Slider>("SoundsSlider");
    ui::Toggle& quiz = on<ui::Toggle>("QuizToggle");
    // Showing the record is no change by the player: on the real screen the widgets' changes save
    // the record, and a save from the first slider moved would store the other's old value.
    int widgetChanges = 0;
    (void)music.valueChanged.add([&widgetChanges](float) { ++widgetChanges; });
    (void)sounds.valueChanged.add([&widgetChanges](float) { ++widgetChanges; });
    (void)quiz.valueChanged.add([&widgetChanges](bool) { ++widgetChanges; });
    frames(1);
    EXPECT_FLOAT_EQ(music.value(), 0.3f);
    EXPECT_FLOAT_EQ(sounds.value(), 0.8f);
    EXPECT_TRUE(quiz.isOn());
    EXPECT_EQ(widgetChanges, 0);
    EXPECT_TRUE(session().Educational);
    EXPECT_EQ(session().HighScore, 42);

    music.setValue(0.1f);
    sounds.setValue(0.9f);
    button("SaveButton").press();
    EXPECT_FLOAT_EQ(Prefs::getFloat("MusicLevel"), 0.1f);
    EXPECT_FLOAT_EQ(Prefs::getFloat("SoundsLevel"), 0.9f);
    EXPECT_EQ(Prefs::getInt("educational"), 1);

    button("QuizButton").press();
    EXPECT_FALSE(session().Educational);
    EXPECT_EQ(Prefs::getInt("educational"), 0);

    button("ResetHighScoreButton").press();
    EXPECT_EQ(session().HighScore, 0);
    EXPECT_EQ(Prefs::getInt("highScore"), 0);

    // Reset progress: the next continue starts at build index 1 with no points.
    session().ScorePlayerTotal = 19;
    int lastScoreEvent = -1;
    (void)session().OnScoreChanged.add([&lastScoreEvent](int v) { lastScoreEvent = v; });
    button("ResetProgressButton").press();
    EXPECT_EQ(lastScoreEvent, 0);
    session().OnScoreChanged.clear();
    EXPECT_EQ(Stored::now(), (Stored{0.9f, 0.1f, 0, 0, 0, 1, 0, 0}));
    enter("Boot");
    button("ContinueButton").press();
    frames(1);
    EXPECT_EQ(engine->activeSceneName(), "Tutorial");
    EXPECT_EQ(session().ScorePlayerTotal, 0);
}

TEST_F(PlayerRecordTest, ScreensWithoutWidgetsKeepTheStoredVolumes) {
    PlayerPersistence::SaveData(PlayerData{0.8f, 0.3f, false, 0, 0, 0, 0, 0});
    boot();
    enter("Level2"); // its record component has no sliders and no toggle
    session().Educational = true;
    the<GameData>().SavePlayerPrefs();
    EXPECT_EQ(Stored::now(), (Stored{0.8f, 0.3f, 0, 1, 0, 0, 0, 0}));
}

TEST_F(PlayerRecordTest, NewHighScoreIsSavedAtOnce) {
    Prefs::setInt("highScore", 5);
    boot();
    enter("Level1");
    EXPECT_EQ(session().HighScore, 5);
    dockRound(20.0f, 2);
    dockRound(20.0f, 2);
    EXPECT_EQ(Prefs::getInt("highScore"), 5) << "4 points do not beat 5";
    dockRound(20.0f, 2);
    EXPECT_EQ(Prefs::getInt("highScore"), 6);
    session().UpdateScoreWithBonusPoints(10);
    EXPECT_EQ(Prefs::getInt("highScore"), 16) << "the level bonus raises it too";
}

TEST_F(PlayerRecordTest, ProgressIsSavedOnTheFirstDockedRoundAfterEachNewLevelCompletedScreen) {
    boot();
    session().RandomIDplayer = 24680;
    struct Step {
        const char* what;
        std::function<void()> act;
        int levelPlayer, sceneLastPlayer, scorePlayerTotal;
    };
    const Step steps[] = {
        {"first level, first round",
         [this] {
             enter("Level1");
             dockRound(20.0f, 2);
         },
         0, 0, 0},
        {"first level, second round", [this] { dockRound(20.0f, 2); }, 0, 0, 0},
        {"level-completed screen, back to the level",
         [this] {
             passLevelCompletedScreen(3); // total 7
             enter("Level1");
         },
         0, 0, 0},
        // The round count event comes before the round's own points: 7, not 9.
        {"first round after the screen", [this] { dockRound(20.0f, 2); }, 1, 2, 7},
        {"second round after the screen", [this] { dockRound(20.0f, 2); }, 1, 2, 7},
        {"the same level reloaded after a time-out",
         [this] {
             enter("Level1");
             dockRound(20.0f, 1);
         },
         1, 2, 7},
        {"next screen, next level",
         [this] {
             passLevelCompletedScreen(0); // total 12
             enter("Level2");
             dockRound(20.0f, 2);
         },
         2, 5, 12},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(Prefs::getInt("levelPlayer"), step.levelPlayer);
        EXPECT_EQ(Prefs::getInt("sceneLastPlayer"), step.sceneLastPlayer);
        EXPECT_EQ(Prefs::getInt("scorePlayerTotal"), step.scorePlayerTotal);
        EXPECT_EQ(Prefs::getInt("randomId"), step.levelPlayer > 0 ? 24680 : 0);
    }
    // Continue now resumes there.
    session().ScorePlayerTotal = 0;
    session().LevelNumber = 0;
    enter("Boot");
    button("ContinueButton").press();
    frames(1);
    EXPECT_EQ(engine->activeSceneName(), "Level2");
    EXPECT_EQ(session().LevelNumber, 2);
    EXPECT_EQ(session().ScorePlayerTotal, 12);
}

TEST_F(PlayerRecordTest, SavesKeepWhatOthersStoredAfterTheRecordWasLoaded) {
    // The record component of a level loads its snapshot when the level starts; afterwards the
    // telemetry picks the player number, the level-completed screen stores a score and another
    // screen a volume. None of its saves may write its old snapshot back over those.
    struct Case {
        const char* save;
        std::function<void(PuzzleTest&)> act;
        std::function<void(Stored&)> owned;
    };
    const Case cases[] = {
        {"new high score", [](PuzzleTest& t) { t.session().IncreasePlayerScore(50); },
         [](Stored& s) { s.highScore = 50; }},
        {"save settings", [](PuzzleTest& t) { t.the<GameData>().SavePlayerPrefs(); },
         [](Stored& s) { s.educational = 1; }},
        {"toggle the quiz",
         [](PuzzleTest& t) {
             t.session().Educational = false;
             t.the<GameData>().ToggleEducational();
         },
         [](Stored& s) { s.educational = 1; }},
        {"reset high score", [](PuzzleTest& t) { t.the<GameData>().ResetHighScore(); },
         [](Stored& s) { s.highScore = 0; }},
        {"reset progress", [](PuzzleTest& t) { t.the<GameData>().ResetPlayerLastLevel(); },
         [](Stored& s) {
             s.scorePlayerTotal = 0;
             s.levelPlayer = 0;
             s.sceneLastPlayer = 1;
         }},
        {"progress",
         [](PuzzleTest& t) {
             t.session().LevelNumber = 4;
             t.session().ScorePlayerTotal = 33;
             t.dockRound(20.0f, 2);
         },
         [](Stored& s) {
             s.levelPlayer = 4;
             s.sceneLastPlayer = 2;
             s.scorePlayerTotal = 33;
             s.highScore = 35; // the round's points beat the stored 10
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        boot();
        (void)Prefs::deleteAll();
        PlayerPersistence::SaveData(PlayerData{0.5f, 0.5f, false, 10, 3, 2, 20, 0});
        session().Educational = false;
        session().ScorePlayerTotal = 0;
        session().LevelNumber = 0;
        session().RandomIDplayer = 0; // the session has not learnt the number yet
        enter("Level1");              // its record component takes its snapshot here
        session().Educational = true;

        Prefs::setInt("randomId", 54321);
        Prefs::setInt("scorePlayerTotal", 77);
        Prefs::setFloat("MusicLevel", 0.9f);
        Stored expected = Stored::now();
        c.owned(expected);
        c.act(*this);
        EXPECT_EQ(Stored::now(), expected);
        EXPECT_EQ(the<GameData>().playerdata, PlayerPersistence::LoadData())
            << "the snapshot follows the store";
    }
}

TEST_F(PlayerRecordTest, RecordComponentSkipsWidgetsThatCarryNoWidget) {
    boot();
    enter("Settings");
    GameData& record = the<GameData>();
    // Point the quiz toggle at an object without one: shown nowhere, saved from the session.
    record.EducationalToggle = Ref<GameObject>(engine->find("SaveButton"));
    LogCapture log;
    record.LoadPrefsOnOptionsUI();
    EXPECT_TRUE(log.contains("carries no toggle"));
}

} // namespace
} // namespace qv::puzzle::test
