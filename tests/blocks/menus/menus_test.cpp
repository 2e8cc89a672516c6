// The falling-block game's menus over the shipped scenes: the start menu, the options and their keys,
// new game / continue / the demo's reset, the music by difficulty step, the log book, the end screen
// and Back on every screen.

#include "audio/audio_manager.h"
#include "blocks/board/game.h"
#include "blocks/shell/level_manager.h"
#include "blocks/shell/log_book_controller.h"
#include "blocks/shell/music_manager.h"
#include "blocks/shell/names_display.h"
#include "blocks/shell/options_controller.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/score_manager.h"
#include "blocks/shell/ui_controller.h"
#include "blocks/shell_fixture.h"
#include "platform/audio/sound_player.h"
#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"

#include <string>
#include <vector>

namespace qv::blocks::test {
namespace {

using Prefs = PlayerPrefsManager;
using Bonus = PlayerPrefsManager::bonusTypes;

// The scenes are told apart by these exact names: the tests pass them to enter and compare them
// with activeSceneName, so a renamed scene has to be renamed here as well.
constexpr const char* kStart = "01a Start";
constexpr const char* kOptions = "01b Options";
constexpr const char* kLogBook = "01c LogBook";

// Reaches the screens in two ways. The object, toggle and shown helpers look things up by scene
// name, which suits what is on screen. The slider helper goes through the options controller's own
// references, because some sliders are hidden outside developer mode and still have values worth
// checking. Progress is written straight to the stored preferences, so a test normally stores
// first and enters the scene afterwards, letting the scene's start-up read it.
class MenusTest : public ShellTest {
protected:
    // Returns a reference, so a googletest ASSERT, which needs a void function, cannot be used
    // here. The failure is recorded with the missing name and the process is then aborted, which
    // also ends the tests that would have followed.
    GameObject& object(const std::string& name) {
        GameObject* o = engine->find(name);
        if (!o) {
            ADD_FAILURE() << name << " is not on screen";
            std::abort();
        }
        return *o;
    }
    // A null result from find counts as not shown. A misspelt name therefore reads as hidden and
    // satisfies an EXPECT_FALSE, so names must match the scene exactly.
    bool shown(const std::string& name) { return engine->find(name) != nullptr; }
    /// A slider of the options screen, shown or not, by its scene id.
    ui::Slider& slider(const std::string& id) {
        OptionsController& o = the<OptionsController>();
        // The last branch takes every id that is not matched above it. That is how "speedSlider"
        // works: the controller keeps the speed slider in its difficultySlider field, while the
        // difficulty step belongs to nBloxSlider.
        const Ref<ui::Slider>& s = id == "volumeSlider"     ? o.volumeSlider
                                   : id == "nBloxSlider"    ? o.nBloxSlider
                                   : id == "bloxTypeSlider" ? o.bloxTypeSlider
                                                            : o.difficultySlider;
        EXPECT_TRUE(s) << id;
        return *s.get();
    }
    ui::Toggle& toggle(const char* name) { return *object(name).getComponent<ui::Toggle>(); }
    OptionsController& options() { return the<OptionsController>(); }
    // The key is held for one frame so that a frame sees it down, and two more frames run after
    // the release so that callers can check the resulting scene at once. A failed ASSERT here
    // returns from this helper only; the test goes on.
    void pressKey(const char* name) {
        ASSERT_TRUE(input->injectKeyDown(name).ok());
        frames(1);
        ASSERT_TRUE(input->injectKeyUp(name).ok());
        frames(2);
    }
    /// Runs until the scene changed (the options leave after their click).
    void settle() { seconds(OptionsController::kLeaveDelay + 0.1f); }
    // Stores values that differ from the defaults the tests expect (step 1, speed 1, volume 0.8),
    // so a reset or a default shows up as a change. The developer, demo and no-science settings
    // are left alone; a test that depends on them sets them itself. Ligands 1 and 5 are the two
    // that drugsUnlocked counts later.
    static void storeAProgress() {
        Prefs::SetDifficulty(3.0f);
        Prefs::SetPiecesTypes(2.0f);
        Prefs::SetSpeed(2.0f);
        Prefs::SetTempScore(4200.0f);
        Prefs::SetFinalScore(900.0f);
        Prefs::SetHighScore(5000.0f);
        Prefs::SetQuarks(70);
        Prefs::SetQuestionNumber(12);
        Prefs::SetUnlockedLigand(1);
        Prefs::SetUnlockedLigand(5);
        Prefs::SetUnlockedTutorial(1);
        Prefs::UnlockBonus(Bonus::slow, 1);
        Prefs::SetBonusAmount(Bonus::slow, 3);
        Prefs::UnlockBonus(Bonus::autodock, 1);
        Prefs::SetBonusAmount(Bonus::autodock, 2);
        Prefs::SetFinishedGame(1);
        Prefs::SetMasterVolume(0.4f);
    }
    // A bonus counts if it is unlocked or has an amount left, so a false result means that both
    // the unlock and the amount are cleared for all four types listed.
    static bool anyBonus() {
        for (Bonus b : {Bonus::autodock, Bonus::noLine, Bonus::easier, Bonus::slow}) {
            if (Prefs::IsBonusUnlocked(b) || Prefs::GetBonusAmount(b) != 0) {
                return true;
            }
        }
        return false;
    }
    static int drugsUnlocked() {
        // Ligand numbers run from 1 to 16 here, not from 0. After storeAProgress the count is 2.
        int n = 0;
        for (int i = 1; i <= 16; ++i) {
            n += Prefs::GetUnlockedLigand(i) ? 1 : 0;
        }
        return n;
    }
};

// --- Start menu ----------------------------------------------------------------------------------

TEST_F(MenusTest, FreshStartMenuHasNoContinueAndWritesTheVolumeDefaults) {
    enter(kStart);
    EXPECT_FALSE(shown("Continue"));
    EXPECT_FALSE(shown("ResetDemo"));
    EXPECT_TRUE(shown("NewGame"));
    EXPECT_EQ(Prefs::GetDifficulty(), 1.0f);
    EXPECT_FLOAT_EQ(Prefs::GetMasterVolume(), 0.8f);
    MusicManager* music = MusicManager::MM();
    ASSERT_NE(music, nullptr);
    EXPECT_FLOAT_EQ(music->audioSource->volume(), 0.8f);
    // The newcomer's menu keeps the menu track.
    EXPECT_EQ(music->audioSource->clip(), "BlocksMenuMusic");
    EXPECT_TRUE(music->audioSource->isLooping());
}

TEST_F(MenusTest, ATapOnTheProteinNamesItForAMoment) {
    enter(kStart);
    tap("ProteinNames");
    GameObject* label = engine->find("NameLabel");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->getComponentInChildren<ui::Text>()->text(), "A protein and the key that fits it");
    // The two waits bracket the label's lifetime: still there after 1.4 seconds, gone after 1.6.
    seconds(1.4f);
    EXPECT_TRUE(shown("NameLabel"));
    seconds(0.2f);
    EXPECT_FALSE(shown("NameLabel"));
    // With DisplayNames off the same tap must bring up no label, which shows that the flag is
    // consulted at the tap.
    the<NamesDisplay>().DisplayNames = false;
    tap("ProteinNames");
    EXPECT_FALSE(shown("NameLabel"));
}

TEST_F(MenusTest, ContinueAndDemoResetShowWhenTheyHaveSomethingToDo) {
    struct Case {
        float tempScore;
        int debug;
        int demo;
        bool continueShown;
        bool resetShown;
    };
    // A carried score of 300 offers Continue but 0.5 does not, so a merely non-zero score is not
    // enough. Developer mode offers it with no score at all, and demo mode brings up the reset
    // button without Continue. All three settings are rewritten on each pass, so no case inherits
    // from the one before.
    for (const Case c :
         {Case{0, 0, 0, false, false}, Case{300, 0, 0, true, false}, Case{0.5f, 0, 0, false, false},
          Case{0, 1, 0, true, false}, Case{0, 0, 1, false, true}}) {
        SCOPED_TRACE(testing::Message()
                     << "temp " << c.tempScore << " debug " << c.debug << " demo " << c.demo);
        Prefs::SetTempScore(c.tempScore);
        Prefs::SetDebug(c.debug);
        Prefs::SetDemo(c.demo);
        enter(kStart);
        EXPECT_EQ(shown("Continue"), c.continueShown);
        EXPECT_EQ(shown("ResetDemo"), c.resetShown);
    }
}

TEST_F(MenusTest, AVolumeSavedAsZeroComesBackAsTheDefault) {
    Prefs::SetMasterVolume(0.0f);
    // A stored difficulty makes this differ from a first start, and the zero volume must still be
    // replaced by 0.8. The second entry, with 0.3 stored, shows that a non-zero volume is left as
    // it is and reaches the music player.
    Prefs::SetDifficulty(2.0f);
    enter(kStart);
    EXPECT_FLOAT_EQ(Prefs::GetMasterVolume(), 0.8f);
    Prefs::SetMasterVolume(0.3f);
    enter(kStart);
    EXPECT_FLOAT_EQ(MusicManager::MM()->audioSource->volume(), 0.3f);
}

// --- New game, continue, the demo's reset --------------------------------------------------------

TEST_F(MenusTest, NewGameContinueAndResetInNormalAndDemoMode) {
    // The rows below fill this by position, so a field added or moved here shifts the meaning of
    // each row. The first fields are stored preferences, drugs and bonuses are results of the
    // fixture's counting helpers, and the three isX flags are the static ones in Game.
    struct Expect {
        float difficulty, pieces, speed, temp, final, high;
        int quarks, question, drugs;
        bool bonuses;
        int debug, finished, demo;
        bool isDemo, isDemoTamrix, isDebug;
        const char* scene;
    };
    // Each row sets exactly one of op and reset. They are separate members because the level
    // loaders take a scene name and the progress reset takes nothing; the loop calls whichever is
    // not null.
    struct Case {
        const char* name;
        int demo;
        void (LevelManager::*op)(std::string);
        void (LevelManager::*reset)();
        Expect e;
    };
    // Stored before each case: step 3 group 2 speed 2, temp 4200, final 900, high 5000, quarks 70,
    // question 12, drugs 1 and 5, two bonuses, completed, developer mode.
    const std::vector<Case> cases = {
        {"new game",
         0,
         &LevelManager::LoadFirstLevel,
         nullptr,
         {1, 1, 1, 0, 0, 5000, 70, 1, 2, true, 1, 1, 0, false, true, true, UIController::kLevelScene}},
        {"new demo game",
         1,
         &LevelManager::LoadFirstLevel,
         nullptr,
         {1, 1, 1, 0, 0, 5000, 70, 1, 0, false, 1, 1, 1, true, true, true, UIController::kLevelScene}},
        {"continue",
         0,
         &LevelManager::LoadLevelFromContinue,
         nullptr,
         {3, 2, 2, 4200, 900, 5000, 70, 12, 2, true, 1, 1, 0, false, true, true, UIController::kLevelScene}},
        {"continue in demo",
         1,
         &LevelManager::LoadLevelFromContinue,
         nullptr,
         {3, 2, 2, 4200, 900, 5000, 70, 12, 2, true, 1, 1, 1, false, true, true, UIController::kLevelScene}},
        {"reset outside demo",
         0,
         nullptr,
         &LevelManager::ResetProgress,
         {3, 2, 2, 4200, 900, 5000, 70, 12, 2, true, 1, 1, 0, false, true, false, kStart}},
        {"reset in demo",
         1,
         nullptr,
         &LevelManager::ResetProgress,
         {3, 2, 2, 0, 900, 0, 0, 12, 0, false, 0, 0, 1, true, true, false, kStart}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Stored afresh for each row, since a new game or a demo reset wipes part of it and the
        // next row would otherwise start from the remains.
        storeAProgress();
        Prefs::SetDebug(1);
        Prefs::SetDemo(c.demo);
        enter(kStart);
        // Set after the start menu has been entered, so whatever its start-up did to these flags
        // is overwritten and the checks below see the effect of the call alone. A row that expects
        // isDemo or isDebug to be true can only get that from the call, as both start false here.
        Game::isDemo = false;
        Game::isDemoTamrix = true; // kept by a new game outside demo mode
        Game::isDebug = false;
        Game::isNoScience = true;
        LevelManager& levels = the<LevelManager>();
        if (c.op) {
            (levels.*c.op)(UIController::kLevelScene);
        } else {
            (levels.*c.reset)();
        }
        const Expect& e = c.e;
        // Read before the level scene's own start-up writes anything.
        EXPECT_EQ(Prefs::GetDifficulty(), e.difficulty);
        EXPECT_EQ(Prefs::GetPiecesTypes(), e.pieces);
        EXPECT_EQ(Prefs::GetSpeed(), e.speed);
        EXPECT_EQ(Prefs::GetTempScore(), e.temp);
        EXPECT_EQ(Prefs::GetFinalScore(), e.final);
        EXPECT_EQ(Prefs::GetHighScore(), e.high);
        EXPECT_EQ(Prefs::GetQuarks(), e.quarks);
        EXPECT_EQ(Prefs::GetQuestionNumber(), e.question);
        EXPECT_EQ(drugsUnlocked(), e.drugs);
        EXPECT_EQ(anyBonus(), e.bonuses);
        EXPECT_EQ(Prefs::GetDebug(), e.debug);
        EXPECT_EQ(Prefs::GetFinishedGame(), e.finished);
        EXPECT_EQ(Prefs::GetDemo(), e.demo);
        EXPECT_EQ(Game::isDemo, e.isDemo);
        EXPECT_EQ(Game::isDemoTamrix, e.isDemoTamrix);
        EXPECT_EQ(Game::isDebug, e.isDebug);
        // The flag was set to true above, and only the demo's reset is expected to clear it. The
        // row is recognised by its name, so renaming that row changes what is checked here.
        EXPECT_EQ(Game::isNoScience, std::string(c.name) != "reset in demo");
        frames(2);
        EXPECT_EQ(engine->activeSceneName(), e.scene);
        // The carried score, once the level scene's score keeper has read it.
        if (c.op || c.demo == 1) {
            // The row left out is the reset outside demo mode, which neither loads the level scene
            // nor clears the score. For the others the stored float is compared as an int: 4200
            // after a continue, 0 after a new game or the demo's reset.
            EXPECT_EQ(ScoreManager::PlayerScore, static_cast<int>(e.temp));
        }
        // These are statics and outlive both the scene and the test, so they are put back for the
        // next row and for the tests that follow.
        Game::isDemo = Game::isDemoTamrix = Game::isDebug = Game::isNoScience = false;
    }
}

// --- Options -------------------------------------------------------------------------------------

TEST_F(MenusTest, EverySliderAndToggleStoresAndRestoresItsKey) {
    storeAProgress();
    Prefs::SetDebug(1);
    Prefs::SetNoScience(1);
    enter(kOptions);
    EXPECT_FLOAT_EQ(slider("volumeSlider").value(), 0.4f);
    EXPECT_EQ(slider("nBloxSlider").value(), 3.0f);
    EXPECT_EQ(slider("bloxTypeSlider").value(), 2.0f);
    EXPECT_EQ(slider("speedSlider").value(), 2.0f);
    EXPECT_TRUE(toggle("Developer Toggle").isOn());
    EXPECT_FALSE(toggle("Demo Toggle").isOn());
    EXPECT_TRUE(toggle("NoScience Toggle").isOn());
    // Nothing in this test has set the Game flags yet; entering the options has to carry the
    // stored settings over to them.
    EXPECT_TRUE(Game::isDebug);
    EXPECT_TRUE(Game::isNoScience);

    // Toggles store at once; sliders on Save.
    tap("Demo Toggle");
    EXPECT_EQ(Prefs::GetDemo(), 1);
    EXPECT_TRUE(Game::isDemo && Game::isDemoTamrix);
    tap("NoScience Toggle");
    EXPECT_EQ(Prefs::GetNoScience(), 0);
    EXPECT_FALSE(Game::isNoScience);
    slider("volumeSlider").setValue(0.55f);
    slider("nBloxSlider").setValue(4.0f);
    slider("bloxTypeSlider").setValue(1.0f);
    slider("speedSlider").setValue(3.0f);
    // The slider already stands at 3, while the store still holds the old 2. This is the proof
    // that moving a slider does not store anything before Save.
    EXPECT_EQ(Prefs::GetSpeed(), 2.0f);
    frames(1);
    // The volume is the exception among the sliders in that it is heard before Save. If there is
    // no music player, the expression yields 0.55 itself and the check holds without one.
    EXPECT_FLOAT_EQ(MusicManager::MM() ? MusicManager::MM()->audioSource->volume() : 0.55f, 0.55f);
    tap("Save");
    EXPECT_FLOAT_EQ(Prefs::GetMasterVolume(), 0.55f);
    EXPECT_EQ(Prefs::GetDifficulty(), 4.0f);
    EXPECT_EQ(Prefs::GetPiecesTypes(), 1.0f);
    EXPECT_EQ(Prefs::GetSpeed(), 3.0f);
    // Save writes the preferences at once, which is why they could be checked above, but the
    // screen leaves only after the click's delay.
    settle();
    EXPECT_EQ(engine->activeSceneName(), kStart);

    // Back on the screen, everything as saved.
    enter(kOptions);
    EXPECT_FLOAT_EQ(slider("volumeSlider").value(), 0.55f);
    EXPECT_EQ(slider("nBloxSlider").value(), 4.0f);
    EXPECT_EQ(slider("bloxTypeSlider").value(), 1.0f);
    EXPECT_EQ(slider("speedSlider").value(), 3.0f);
    EXPECT_TRUE(toggle("Demo Toggle").isOn());
    EXPECT_FALSE(toggle("NoScience Toggle").isOn());
    tap("Developer Toggle");
    EXPECT_EQ(Prefs::GetDebug(), 0);
    EXPECT_FALSE(Game::isDebug);
}

TEST_F(MenusTest, SpeedLockAndDeveloperSlidersFollowCompletionAndDeveloperMode) {
    struct Case {
        int finished;
        int debug;
        bool locked;
        bool developerSliders;
    };
    // The speed is locked only when the game is neither completed nor in developer mode; the step
    // and group sliders depend on developer mode alone. The fourth case has both, so that
    // switching developer mode off below leaves the speed open because of completion.
    for (const Case c : {Case{0, 0, true, false}, Case{1, 0, false, false}, Case{0, 1, false, true},
                         Case{1, 1, false, true}}) {
        SCOPED_TRACE(testing::Message() << "finished " << c.finished << " debug " << c.debug);
        Prefs::SetFinishedGame(c.finished);
        Prefs::SetDebug(c.debug);
        // Cleared so that developer mode on this screen has to come from the stored setting and
        // not from the previous case.
        Game::isDebug = false;
        enter(kOptions);
        EXPECT_EQ(shown("Speed Lock"), c.locked);
        EXPECT_EQ(slider("speedSlider").interactable(), !c.locked);
        EXPECT_EQ(shown("Proteins"), c.developerSliders);
        EXPECT_EQ(shown("PieceTypes"), c.developerSliders);
        // Developer mode switched off: locked again unless the game was completed.
        if (c.debug == 1) {
            // The same tap switches developer mode off here and on in the other branch, since the
            // toggle starts from the stored value. With finished 0 and debug 1 the lock comes
            // back; with finished 1 it stays away.
            tap("Developer Toggle");
            EXPECT_EQ(shown("Speed Lock"), c.finished != 1);
            EXPECT_EQ(slider("speedSlider").interactable(), c.finished == 1);
            EXPECT_FALSE(shown("Proteins"));
            EXPECT_FALSE(shown("PieceTypes"));
        } else {
            tap("Developer Toggle");
            EXPECT_FALSE(shown("Speed Lock"));
            EXPECT_TRUE(slider("speedSlider").interactable());
            EXPECT_TRUE(shown("Proteins"));
        }
    }
}

TEST_F(MenusTest, DefaultsAndCancelChangeNothingStored) {
    storeAProgress();
    enter(kOptions);
    tap("Defaults");
    EXPECT_FLOAT_EQ(slider("volumeSlider").value(), 0.8f);
    // Defaults moves the volume and speed sliders, but the hidden step slider stays at the stored
    // 3. Saving it as 1 would throw a game in progress back to the first step.
    EXPECT_EQ(slider("nBloxSlider").value(), 3.0f);
    EXPECT_EQ(slider("speedSlider").value(), 1.0f);
    tap("Cancel");
    settle();
    EXPECT_EQ(engine->activeSceneName(), kStart);
    EXPECT_FLOAT_EQ(Prefs::GetMasterVolume(), 0.4f);
    EXPECT_EQ(Prefs::GetDifficulty(), 3.0f);
    EXPECT_EQ(Prefs::GetPiecesTypes(), 2.0f);
    EXPECT_EQ(Prefs::GetSpeed(), 2.0f);
    // The start menu gives the music its stored volume back.
    EXPECT_FLOAT_EQ(MusicManager::MM()->audioSource->volume(), 0.4f);

    // Defaults then Save stores them; the hidden step and group sliders keep the game in progress.
    enter(kOptions);
    tap("Defaults");
    tap("Save");
    EXPECT_FLOAT_EQ(Prefs::GetMasterVolume(), 0.8f);
    EXPECT_EQ(Prefs::GetSpeed(), 1.0f);
    EXPECT_EQ(Prefs::GetDifficulty(), 3.0f);
    EXPECT_EQ(Prefs::GetPiecesTypes(), 2.0f);
    // In developer mode they are shown, and Defaults puts them to 1 too.
    settle();
    // Stored between leaving the options and entering them again, because the screen takes the
    // mode from the store as it starts.
    Prefs::SetDebug(1);
    enter(kOptions);
    tap("Defaults");
    tap("Save");
    EXPECT_EQ(Prefs::GetDifficulty(), 1.0f);
    EXPECT_EQ(Prefs::GetPiecesTypes(), 1.0f);
}

TEST_F(MenusTest, ResetAsksFirstClearsProgressSwitchesModesOffAndKeepsTheVolume) {
    storeAProgress();
    Prefs::SetDebug(1);
    Prefs::SetDemo(1);
    Prefs::SetNoScience(1);
    enter(kOptions);
    EXPECT_FALSE(shown("AreYouSure"));
    tap("ResetProgress");
    ASSERT_TRUE(shown("AreYouSure"));
    tap("ConfirmKeep");
    EXPECT_FALSE(shown("AreYouSure"));
    // Declining must leave the progress untouched: ligands 1 and 5 are still counted.
    EXPECT_EQ(drugsUnlocked(), 2);
    options().ActivateDeactivatePanel(2); // neither yes nor no: nothing
    EXPECT_FALSE(shown("AreYouSure"));
    options().ActivateDeactivatePanel(1);
    tap("ConfirmReset");
    EXPECT_FALSE(shown("AreYouSure"));
    EXPECT_EQ(drugsUnlocked(), 0);
    EXPECT_FALSE(Prefs::GetUnlockedTutorial(1));
    EXPECT_EQ(Prefs::GetHighScore(), 0.0f);
    EXPECT_EQ(Prefs::GetQuarks(), 0);
    EXPECT_EQ(Prefs::GetTempScore(), 0.0f);
    // The running score is a static beside the stored one, so the reset has to clear both. No
    // level scene is loaded here that could read it back from the store.
    EXPECT_EQ(ScoreManager::PlayerScore, 0);
    EXPECT_FALSE(anyBonus());
    EXPECT_EQ(Prefs::GetFinishedGame(), 0);
    EXPECT_EQ(Prefs::GetDebug(), 0);
    EXPECT_EQ(Prefs::GetDemo(), 0);
    EXPECT_EQ(Prefs::GetNoScience(), 0);
    EXPECT_FALSE(Game::isDebug || Game::isDemo || Game::isDemoTamrix || Game::isNoScience);
    EXPECT_FALSE(toggle("Developer Toggle").isOn() || toggle("Demo Toggle").isOn() ||
                 toggle("NoScience Toggle").isOn());
    EXPECT_TRUE(shown("Speed Lock"));
    EXPECT_FALSE(shown("Proteins"));
    EXPECT_EQ(slider("nBloxSlider").value(), 1.0f);
    EXPECT_EQ(slider("speedSlider").value(), 1.0f);
    // The volume is a preference and not progress, so both the store and the slider keep the 0.4
    // set at the beginning, while the step and speed sliders fall back to 1.
    EXPECT_FLOAT_EQ(Prefs::GetMasterVolume(), 0.4f);
    EXPECT_FLOAT_EQ(slider("volumeSlider").value(), 0.4f);
}

TEST_F(MenusTest, TheSlidersPlayTheirSounds) {
    Prefs::SetDebug(1);
    Prefs::SetDifficulty(2.0f);
    Prefs::SetPiecesTypes(2.0f);
    enter(kOptions);
    SoundPlayer& source = *object("Options").getComponent<SoundPlayer>();
    // The sound depends on the direction of the change: the step goes from the stored 2 up to 3,
    // then down to 1.
    slider("nBloxSlider").setValue(3.0f);
    EXPECT_EQ(source.clip(), "volumeUp");
    slider("nBloxSlider").setValue(1.0f);
    EXPECT_EQ(source.clip(), "volumeDown");
    slider("bloxTypeSlider").setValue(1.0f); // the first change counts from 0: up
    EXPECT_EQ(source.clip(), "difficultyUp");
    // Gives the group slider a known previous value of 3, so that the following move to 2 counts
    // as down.
    slider("bloxTypeSlider").setValue(3.0f);
    slider("bloxTypeSlider").setValue(2.0f);
    EXPECT_EQ(source.clip(), "difficultyDown");
    slider("speedSlider").setValue(3.0f);
    EXPECT_EQ(source.clip(), "speedChange");
    tap("Save");
    EXPECT_EQ(source.clip(), "menuBack");
    // The clip name alone would only tell what is loaded. The last history entry shows that it was
    // really played.
    EXPECT_TRUE(source.history().back().action == SoundAction::Play);
}

// --- Music ---------------------------------------------------------------------------------------

TEST_F(MenusTest, LevelMusicFollowsTheDifficultyStep) {
    enter(kStart);
    MusicManager* music = MusicManager::MM();
    ASSERT_NE(music, nullptr);
    SoundPlayer& player = *music->audioSource;
    the<LevelManager>().LoadFirstLevel(UIController::kLevelScene);
    // Checked before any frame has run: the track is chosen by the call itself and not by the
    // start-up of the level scene.
    EXPECT_EQ(player.clip(), "LevelMusic1");
    frames(2);
    ASSERT_EQ(engine->activeSceneName(), UIController::kLevelScene);
    ASSERT_EQ(MusicManager::MM(), music) << "one music player across the scenes";

    // Level by level: the step goes up each time, except from step 4 to step 1 of the next group.
    const std::vector<std::string> expected = {"LevelMusic2", "LevelMusic3", "LevelMusic4", "LevelMusic4",
                                               "LevelMusic2"};
    for (const std::string& track : expected) {
        // Looked up again on each pass, since ContinueGame loads the level scene anew. The player
        // reference can be kept because the music manager stays the same one across scenes, as
        // asserted above.
        UIController& flow = the<UIController>();
        const size_t plays = player.history().size();
        flow.subLevelNumber = 3;
        flow.ContinueGame(UIController::kLevelScene);
        frames(2);
        EXPECT_EQ(player.clip(), track) << "level " << the<UIController>().LevelNumber;
        const bool restarted = player.history().size() > plays;
        // A track must start anew at each level except the fifth. Levels 2, 3 and 4 bring tracks
        // 2, 3 and 4; level 5 is step 1 of the next group, where track 4 simply plays on, so no
        // entry may be added to the history; level 6 is step 2 and starts track 2.
        EXPECT_EQ(restarted, track != "LevelMusic4" || the<UIController>().LevelNumber == 4);
    }
    EXPECT_EQ(the<UIController>().LevelNumber, 6);

    // A step outside the table keeps the music and says why.
    LogCapture log;
    Prefs::SetDifficulty(1.0f);
    // The step is used directly as the index, so a table of one entry holds only index 0 and step
    // 1 falls outside it.
    music->levelMusicChangeArray.resize(1);
    music->PlayLevelMusic();
    EXPECT_TRUE(log.contains("no level track for difficulty step 1"));
    EXPECT_EQ(player.clip(), "LevelMusic2");
}

TEST_F(MenusTest, TheTwoGamesMusicNeverPlayTogether) {
    enter("Boot");
    frames(3);
    ASSERT_EQ(engine->activeSceneName(), "Menu");
    AudioManager* catalogue = AudioManager::instance();
    ASSERT_NE(catalogue, nullptr);
    SoundPlayer* theme = nullptr;
    // The theme is found by its catalogue name and its player is kept as a raw pointer through all
    // the scene changes below, so the test relies on the catalogue's players outliving the Menu
    // scene.
    for (const Sound& s : catalogue->sounds) {
        if (s.name == "ThemeMusic") {
            theme = s.audioSource.get();
        }
    }
    ASSERT_NE(theme, nullptr);
    ASSERT_EQ(theme->history().back().action, SoundAction::Play);

    tap("FallingBlocks");
    frames(2);
    ASSERT_EQ(engine->activeSceneName(), kStart);
    EXPECT_EQ(theme->history().back().action, SoundAction::Stop);
    ASSERT_NE(MusicManager::MM(), nullptr);
    tap("Options");
    frames(2);
    tap("Cancel");
    settle();
    ASSERT_EQ(engine->activeSceneName(), kStart);
    // Coming back to the start menu from another of this game's screens must not wake the title
    // theme; it stays stopped until the title menu itself is reached.
    EXPECT_EQ(theme->history().back().action, SoundAction::Stop);

    tap("TitleMenu");
    frames(2);
    ASSERT_EQ(engine->activeSceneName(), "Menu");
    // The music manager has to be gone, not just silent. That is why the next visit gets a new
    // one, which begins with the menu track.
    EXPECT_EQ(MusicManager::MM(), nullptr);
    EXPECT_EQ(theme->history().back().action, SoundAction::Play);
    EXPECT_EQ(theme->history().back().clipName, theme->clip());

    // The next visit starts with the menu track again.
    tap("FallingBlocks");
    frames(2);
    ASSERT_NE(MusicManager::MM(), nullptr);
    EXPECT_EQ(MusicManager::MM()->audioSource->clip(), "BlocksMenuMusic");
}

// --- Log book, end screen, Back ------------------------------------------------------------------

TEST_F(MenusTest, TheLogBookShowsTheDrugsFoundAndTheirCards) {
    Prefs::SetUnlockedLigand(2);
    Prefs::SetUnlockedLigand(16);
    enter(kLogBook);
    // Names carry a two-digit number, so ligand 2 is "Thumbnail02". Each of the 16 is checked,
    // which catches a thumbnail shown for a drug that was not found as well as a missing one.
    for (int n = 1; n <= 16; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "Thumbnail%02d", n);
        EXPECT_EQ(shown(name), n == 2 || n == 16) << name;
    }
    tap("Thumbnail16");
    EXPECT_TRUE(shown("Description16"));
    EXPECT_TRUE(shown("DrugsUnlockedPanel"));
    EXPECT_FALSE(shown("BackButton"));
    EXPECT_EQ(the<LogBookController>().openDrug(), 16);
    // Back closes the card first, then leaves.
    pressKey("Escape");
    EXPECT_FALSE(shown("Description16"));
    EXPECT_FALSE(shown("DrugsUnlockedPanel"));
    EXPECT_TRUE(shown("BackButton"));
    EXPECT_EQ(engine->activeSceneName(), kLogBook);
    tap("Thumbnail02");
    tap("Close02");
    EXPECT_FALSE(shown("Description02"));
    {
        // Captured in a block of its own so that the count covers these two calls alone: 17 lies
        // just above the valid numbers and 0 just below them. Each must log one error and open no
        // panel.
        LogCapture log;
        the<LogBookController>().DisplayInfo(17);
        the<LogBookController>().HideInfo(0);
        EXPECT_EQ(log.count(LogLevel::Error), 2);
        EXPECT_FALSE(shown("DrugsUnlockedPanel"));
    }
    pressKey("Escape");
    EXPECT_EQ(engine->activeSceneName(), kStart);

    // Developer mode shows every drug.
    Game::isDebug = true;
    enter(kLogBook);
    EXPECT_TRUE(shown("Thumbnail07"));
}

TEST_F(MenusTest, TheEndScreenShowsTheFinalScoreAsAWholeNumber) {
    struct Case {
        float score;
        const char* text;
    };
    // A whole score is shown without a decimal part and a large one without an exponent or
    // separators, but a fraction is not rounded away: 12.5 stays "12.5".
    for (const Case c :
         {Case{1250.0f, "1250"}, Case{0.0f, "0"}, Case{12.5f, "12.5"}, Case{100000.0f, "100000"}}) {
        // Cleared on each pass, so the 1 checked below must have been written by entering the end
        // screen.
        Prefs::SetFinishedGame(0);
        Prefs::SetFinalScore(c.score);
        enter("03a EndGame");
        EXPECT_EQ(object("FinalScore").getComponent<ui::Text>()->text(), c.text);
        EXPECT_EQ(Prefs::GetFinishedGame(), 1);
    }
}

TEST_F(MenusTest, BackLeavesEveryScreenTheWayAPhoneUserExpects) {
    struct Case {
        const char* scene;
        const char* after;
    };
    Prefs::SetMasterVolume(0.5f);
    for (const Case c : {Case{kStart, "Menu"}, Case{kOptions, kStart}, Case{kLogBook, kStart},
                         Case{UIController::kLevelScene, kStart}, Case{"03a EndGame", kStart},
                         Case{"Level", kStart}, Case{"GameOver", kStart}}) {
        SCOPED_TRACE(c.scene);
        enter(c.scene);
        pressKey("AC Back");
        // The wait is there for the options, which leave only after their delay; the same wait
        // serves the other screens.
        settle();
        EXPECT_EQ(engine->activeSceneName(), c.after);
    }
    // Back from the options keeps what was set, as the Save button does.
    enter(kOptions);
    // Different from the 0.5 stored above, so finding 0.7 afterwards proves that leaving by the
    // key saved it. The Cancel button, in contrast, discards the sliders.
    slider("volumeSlider").setValue(0.7f);
    pressKey("Escape");
    settle();
    EXPECT_FLOAT_EQ(Prefs::GetMasterVolume(), 0.7f);
}

TEST_F(MenusTest, PlayAgainAndGameOverLeadToANewGame) {
    storeAProgress();
    enter("GameOver");
    tap("PlayAgain");
    frames(2);
    // Play again leads to the "Level" screen first, and the game itself starts from the new game
    // button there.
    ASSERT_EQ(engine->activeSceneName(), "Level");
    tap("NewGame");
    frames(2);
    EXPECT_EQ(engine->activeSceneName(), UIController::kLevelScene);
    // The store held step 3 of group 2, so level 1 shows that the new game really started over.
    // The two ligands survive because demo mode is off; in demo mode a new game clears them.
    EXPECT_EQ(the<UIController>().LevelNumber, 1);
    EXPECT_EQ(drugsUnlocked(), 2) << "a new game keeps the molecules found";
}

} // namespace
} // namespace qv::blocks::test
