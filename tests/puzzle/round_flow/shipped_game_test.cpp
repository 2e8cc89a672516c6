// The game as a pupil, a teacher and the research team meet it, on the shipped scenes from the
// title menu: the whole game with the quiz on and off, a new game after a game over, the best
// stored against the best shown, volumes and question set across a restart, the end scene after a
// win and after the last life, and nothing of a finished round left in the scene.

#include "shipped_game_fixture.h"

#include "audio/audio_manager.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/game_object.h"
#include "platform/scene/scene.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "puzzle/hud/end_screen.h"
#include "puzzle/hud/high_score_puzzle.h"
#include "puzzle/hud/lives_ui.h"
#include "puzzle/hud/score_ui.h"
#include "puzzle/quiz/question_manager_puzzle.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/session/game_manager_puzzle.h"
#include "puzzle/session/level_manager_puzzle.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <regex>
#include <unistd.h>

namespace qv::puzzle::test {
namespace {

namespace fs = std::filesystem;

// Pads to two digits as the scene names do: 1 gives "Level01".
std::string levelName(int level) {
    char name[16];
    std::snprintf(name, sizeof name, "Level%02d", level);
    return name;
}

// The pattern may match anywhere in a line, so callers anchor it with ^ and $ where the whole line
// counts.
int countOf(const std::vector<std::string>& lines, const std::string& pattern) {
    const std::regex re(pattern);
    return static_cast<int>(std::count_if(lines.begin(), lines.end(),
                                          [&](const std::string& l) { return std::regex_search(l, re); }));
}

const char* shownText(const Ref<ui::Text>& ref) { return ref ? ref->text().c_str() : "<none>"; }

// --- The whole game ----------------------------------------------------------------------------

struct QuizCase {
    // Becomes the last part of the test's name through the generator at the instantiation.
    const char* name;
    bool quizOn;
};

class WholeGameTest : public ShippedGameTest, public ::testing::WithParamInterface<QuizCase> {};

// Plays from the title menu to the end scene in one run. Checks on the best score happen inside
// the bot's callback, while the scene each line speaks of is still loaded; the order and number of
// levels and quizzes are read from the collected lines afterwards.
TEST_P(WholeGameTest, EveryLevelOnceThenTheCompletedEndSceneWithScoreAndBest) {
    const QuizCase c = GetParam();
    // Written before Boot loads, so the choice is already stored when the game starts.
    Prefs::setInt("educational", c.quizOn ? 1 : 0);
    start();
    // After every docked round the best shown is the best stored, and never below the score.
    std::vector<std::string> bestMismatches;
    PuzzleBotOptions options;
    // Far more than the five levels there are, so the run ends at the end scene and not at the
    // level count.
    options.levels = 99;
    // 216,000 frames, an hour at 60 frames a second: a bound for a run that gets stuck, not an
    // expected length.
    options.maxFrames = 60 * 60 * 60;
    // The bot is called directly instead of through play() because the callback has to do more
    // than store the line.
    const PuzzleBotResult result = runPuzzleBot(*engine, options, [&](const std::string& line) {
        lines.push_back(line);
        const GameManagerPuzzle* session = GameManagerPuzzle::Instance();
        const int stored = Prefs::getInt("highScore");
        // The HUD is compared at the end of a round, when it is on screen. At a "level " line the
        // stored best is compared with the session's own numbers instead, which need no HUD.
        if (line.rfind("round ", 0) == 0) {
            const HighScorePuzzle* best = engine->findObjectOfType<HighScorePuzzle>();
            const ScoreUI* score = engine->findObjectOfType<ScoreUI>();
            const std::string shown = best ? shownText(best->highScoreText) : "<no HUD>";
            const int shownScore = score && score->scoreText ? std::stoi(score->scoreText->text()) : -1;
            // The order of the two tests matters: std::stoi is reached only when the shown text
            // equals the stored number, so a placeholder such as "<no HUD>" is reported as a
            // mismatch and does not throw.
            if (shown != std::to_string(stored) || std::stoi(shown) < shownScore) {
                // Mismatches are collected instead of asserted on the spot, so the run goes on and
                // the final check prints each of them with the line it happened at.
                bestMismatches.push_back(line + ": best shown " + shown + ", stored " +
                                         std::to_string(stored) + ", score shown " +
                                         std::to_string(shownScore));
            }
        } else if (line.rfind("level ", 0) == 0 && session &&
                   (stored != session->HighScore || session->HighScore < session->ScorePlayerTotal)) {
            bestMismatches.push_back(line + ": stored best " + std::to_string(stored) + ", session best " +
                                     std::to_string(session->HighScore) + ", score " +
                                     std::to_string(session->ScorePlayerTotal));
        }
    });
    ASSERT_TRUE(result.finished) << transcript();
    EXPECT_EQ(result.scene, "zEnd") << transcript();
    EXPECT_EQ(result.levelsCompleted, 5) << transcript();
    EXPECT_EQ(result.timedOut, 0) << transcript();
    EXPECT_TRUE(bestMismatches.empty()) << ::testing::PrintToString(bestMismatches);

    for (int level = 1; level <= 5; ++level) {
        const std::string name = levelName(level);
        EXPECT_EQ(countOf(lines, "^level [0-9] completed scene=" + name + "Completed$"), 1)
            << name << " is played once" << transcript();
        // Three questions (NumberOfQuestionsToPlay 2) after each level with the quiz on, none without.
        EXPECT_EQ(countOf(lines, "^quiz scene=" + name + "Quiz answer=(right|wrong)$"), c.quizOn ? 3 : 0)
            << transcript();
    }
    if (c.quizOn) {
        // The quiz comes between a level's screen and the next level.
        const auto at = [&](const std::string& prefix) {
            // Index of the first line that starts with the prefix, or lines.size() when there is
            // none.
            return std::find_if(lines.begin(), lines.end(),
                                [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }) -
                   lines.begin();
        };
        EXPECT_LT(at("level 1 completed scene=Level01Completed"), at("quiz scene=Level01Quiz"));
        // Level 1 takes rounds 1 to 3, so round 4 is the first of Level02. The trailing space
        // keeps longer scene names that begin with Level02 from matching.
        EXPECT_LT(at("quiz scene=Level01Quiz"), at("round 4 scene=Level02 "));
        // Five levels with three questions each.
        EXPECT_EQ(result.answers, 15);
    }

    const GameManagerPuzzle& session = *GameManagerPuzzle::Instance();
    const EndScreen* end = engine->findObjectOfType<EndScreen>();
    ASSERT_NE(end, nullptr);
    EXPECT_TRUE(end->won());
    EXPECT_EQ(textOf("Title"), "Game completed!");
    // The end scene's text is built from the session's numbers, so the expected string comes from
    // the session too and no score has to be fixed here.
    EXPECT_EQ(textOf("Score"), "Final score " + std::to_string(session.ScorePlayerTotal) + "    Best " +
                                   std::to_string(session.HighScore));
    EXPECT_GT(session.ScorePlayerTotal, 0);
    EXPECT_EQ(session.HighScore, Prefs::getInt("highScore"));
}

INSTANTIATE_TEST_SUITE_P(Quiz, WholeGameTest, ::testing::Values(QuizCase{"On", true}, QuizCase{"Off", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- A new game after a game over ---------------------------------------------------------------

struct NewGameCase {
    const char* name;
    // Name of the menu object to press; both ways into a game must restore the lives.
    const char* button;
};

class NewGameAfterGameOverTest : public ShippedGameTest, public ::testing::WithParamInterface<NewGameCase> {};

// Loses a game by time-outs, returns to the menu through the end scene and starts again with the
// button under test. The second game must begin with three lives and last exactly three time-outs,
// which shows that the lives were really refilled and not just displayed so.
TEST_P(NewGameAfterGameOverTest, StartsWithFullLives) {
    // Progress stored earlier: level 1 completed, continue in Level02.
    Prefs::setInt("levelPlayer", 1);
    Prefs::setInt("sceneLastPlayer", 7);
    start("Level01");
    PuzzleBotModes timeOut;
    // The bot docks nothing and lets the countdown run out. Each round costs a life, so three
    // lives make exactly the three rounds in the summary line.
    timeOut.timeOut = true;
    PuzzleBotResult over = play(timeOut);
    ASSERT_EQ(over.summaryLine(), "rounds=3 docked=0 timed_out=3 scene=zEnd") << transcript();
    EXPECT_EQ(textOf("Title"), "Game over");
    EXPECT_FALSE(engine->findObjectOfType<EndScreen>()->won());

    ASSERT_TRUE(pressButton("Home"));
    ASSERT_TRUE(runUntil([&] { return engine->activeSceneName() == "Menu"; }));
    // The scene name changes before the menu's components have started; this frame starts them so
    // the press finds a working button.
    engine->frame(1.0f / 60.0f);
    ASSERT_TRUE(pressButton(GetParam().button));
    // Waits for the lives display instead of a scene name, so the same wait serves both buttons
    // wherever they lead.
    ASSERT_TRUE(runUntil([&] { return engine->findObjectOfType<LivesUI>() != nullptr; }, 60.0));
    engine->frame(1.0f / 60.0f);
    EXPECT_EQ(GameManagerPuzzle::Instance()->Lives, 3);
    // The session's count and the HUD text are checked separately, as one could be right while the
    // other still shows the finished game.
    const LivesUI* lives = engine->findObjectOfType<LivesUI>();
    EXPECT_STREQ(shownText(lives->livesText), "3");

    // Three more time-outs end this game too, and no further.
    lines.clear();
    // The bot's result counts from zero with each run, so the second summary must equal the first;
    // a life carried over or lost would change the number of rounds.
    over = play(timeOut);
    EXPECT_EQ(over.summaryLine(), "rounds=3 docked=0 timed_out=3 scene=zEnd") << transcript();
    EXPECT_EQ(GameManagerPuzzle::Instance()->Lives, 0);
}

INSTANTIATE_TEST_SUITE_P(Buttons, NewGameAfterGameOverTest,
                         ::testing::Values(NewGameCase{"Play", "PlayButton"},
                                           NewGameCase{"Continue", "Continue"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Looks at the menu twice in one engine: first on an empty store, then after progress and a last
// scene have been set and the menu loaded afresh.
TEST_F(ShippedGameTest, ContinueAndResumeAreGreyedWithNothingToGoBackTo) {
    start();
    ASSERT_TRUE(runUntil([&] { return engine->activeSceneName() == "Menu"; }));
    engine->frame(1.0f / 60.0f);
    const auto interactable = [&](const std::string& name) {
        for (ui::Button* button : engine->findObjectsOfType<ui::Button>()) {
            if (button->gameObject().name() == name) {
                return button->interactable();
            }
        }
        // A button that is not found reads as interactable, so the checks for a greyed one cannot
        // pass on a menu that lacks it.
        return true;
    };
    EXPECT_FALSE(interactable("Continue"));
    EXPECT_FALSE(interactable("Resume"));
    EXPECT_TRUE(interactable("PlayButton"));
    // A press on a greyed button does nothing.
    ASSERT_TRUE(pressButton("Resume"));
    // Two frames give a scene change, had the press asked for one, time to take effect before the
    // name is read.
    engine->frame(1.0f / 60.0f);
    engine->frame(1.0f / 60.0f);
    EXPECT_EQ(engine->activeSceneName(), "Menu");

    // Progress stored and a level left through home: both are offered.
    Prefs::setInt("levelPlayer", 1);
    Prefs::setInt("sceneLastPlayer", 7);
    GameManagerPuzzle::Instance()->CurrentSceneID = 7;
    // Loading the menu again makes new buttons, which take their state from the values just set.
    ASSERT_TRUE(engine->loadSceneNow("Menu").ok());
    engine->frame(1.0f / 60.0f);
    EXPECT_TRUE(interactable("Continue"));
    EXPECT_TRUE(interactable("Resume"));
}

// --- Volumes and question set across a restart ---------------------------------------------------

TEST_F(ShippedGameTest, StoredVolumesAndQuestionSetHoldAcrossARestart) {
    // The process id keeps test processes running side by side out of each other's folder; what an
    // earlier process with the same id left is removed first, so the store starts empty.
    const fs::path dir = fs::temp_directory_path() / ("quarvel_restart_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path prefsFile = dir / "prefs.sqlite";
    // The widget type cannot be deduced from the arguments, which is why calls spell out
    // find.operator()<T>(name).
    const auto find = [&]<class T>(const std::string& name) -> T* {
        for (T* widget : engine->findObjectsOfType<T>()) {
            if (widget->gameObject().name() == name) {
                return widget;
            }
        }
        return nullptr;
    };
    // Usable from any point where the menu is open or about to open. A frame follows each scene
    // change so the widgets have started before they are pressed or set.
    const auto openSettings = [&] {
        ASSERT_TRUE(runUntil([&] { return engine->activeSceneName() == "Menu"; }));
        engine->frame(1.0f / 60.0f);
        ASSERT_TRUE(pressButton("Settings"));
        ASSERT_TRUE(runUntil([&] { return engine->activeSceneName() == "Settings"; }));
        engine->frame(1.0f / 60.0f);
    };

    // Replaces the in-memory engine that SetUp made with one whose preferences live in the file.
    makeEngine(prefsFile);
    start();
    openSettings();
    // The two levels differ, so values stored under each other's key would be noticed.
    find.operator()<ui::Slider>("Sounds Slider")->setValue(0.2f);
    find.operator()<ui::Slider>("Music Slider")->setValue(0.9f);
    find.operator()<ui::Dropdown>("Questions Dropdown")->setValue(1);
    ASSERT_TRUE(pressButton("Back"));
    engine->frame(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(Prefs::getFloat("SoundsLevel"), 0.2f);
    EXPECT_FLOAT_EQ(Prefs::getFloat("MusicLevel"), 0.9f);
    EXPECT_EQ(Prefs::getInt("questionsType"), 1);

    // The game starts again on the same store.
    makeEngine(prefsFile);
    start();
    const AudioManager* catalogue = AudioManager::instance();
    ASSERT_NE(catalogue, nullptr);
    // Checked before Settings is opened: the stored levels must reach the sources at start-up.
    // ThemeMusic follows the music level, and the other sounds follow the sounds level.
    for (const Sound& sound : catalogue->sounds) {
        ASSERT_TRUE(sound.audioSource) << sound.name;
        EXPECT_FLOAT_EQ(sound.audioSource->volume(), sound.name == "ThemeMusic" ? 0.9f : 0.2f) << sound.name;
    }
    openSettings();
    EXPECT_FLOAT_EQ(find.operator()<ui::Slider>("Sounds Slider")->value(), 0.2f);
    EXPECT_FLOAT_EQ(find.operator()<ui::Slider>("Music Slider")->value(), 0.9f);
    EXPECT_EQ(find.operator()<ui::Dropdown>("Questions Dropdown")->value(), 1);
    EXPECT_EQ(textOf("Caption"), "GCSE");
    // This visit changes nothing, so the levels must leave Settings as they came in.
    ASSERT_TRUE(pressButton("Back"));
    engine->frame(1.0f / 60.0f);
    EXPECT_FLOAT_EQ(Prefs::getFloat("SoundsLevel"), 0.2f) << "nothing overwrote a stored level";
    EXPECT_FLOAT_EQ(Prefs::getFloat("MusicLevel"), 0.9f);
    EXPECT_EQ(GameManagerPuzzle::Instance()->QuestionsType, 1);

    // The quiz asks from the stored set.
    ASSERT_TRUE(engine->loadSceneNow("Level01Quiz").ok());
    // The question manager picks its file once it has started, which takes a frame; stored index 1
    // must give the same set that the dropdown's caption names.
    engine->frame(1.0f / 60.0f);
    EXPECT_EQ(engine->findObjectOfType<QuestionManagerPuzzle>()->FileToLoad, "GCSE");
    // The engine holds the open store, so it goes before the folder is deleted. TearDown resets it
    // again, which is harmless on an empty pointer.
    engine.reset();
    fs::remove_all(dir);
}

// --- Nothing of a finished round stays ----------------------------------------------------------

class RoundLeftoversTest : public ShippedGameTest, public ::testing::WithParamInterface<int> {};

// Plays ten rounds of one level and counts the live objects at the end of each. The parameter is
// the level number.
TEST_P(RoundLeftoversTest, TenRoundsLeaveTheSceneAsOneDid) {
    const std::string name = levelName(GetParam());
    start(name);
    engine->frame(1.0f / 60.0f);
    LevelManagerPuzzle* level = engine->findObjectOfType<LevelManagerPuzzle>();
    ASSERT_NE(level, nullptr);
    // Raised before the bot starts, so ten rounds fit in one loaded scene and anything left over
    // can add up.
    level->NumberOfRoundsForLevel = 10;
    std::vector<std::size_t> objects;
    PuzzleBotOptions options;
    options.maxFrames = 60 * 60 * 20;
    const PuzzleBotResult result = runPuzzleBot(*engine, options, [&](const std::string& line) {
        lines.push_back(line);
        if (line.rfind("round ", 0) == 0) {
            std::size_t count = 0;
            // The persistent scene is counted as well, since an object left there would outlive
            // the level.
            for (Scene* scene : {&engine->activeScene(), &engine->persistentScene()}) {
                for (const auto& object : scene->objects()) {
                    // An object whose destruction has been requested may still be in the list; it
                    // is on its way out and does not count as left behind.
                    count += object->isDestroyRequested() ? 0 : 1;
                }
            }
            objects.push_back(count);
        }
    });
    ASSERT_TRUE(result.finished) << transcript();
    ASSERT_EQ(result.docked, 10) << transcript();
    ASSERT_EQ(objects.size(), 10u);
    // The count at a round's end varies by a short-lived effect or two; a round that leaves
    // something behind makes it climb round after round.
    const auto most = [&](std::size_t from, std::size_t to) {
        return *std::max_element(objects.begin() + static_cast<std::ptrdiff_t>(from),
                                 objects.begin() + static_cast<std::ptrdiff_t>(to));
    };
    EXPECT_LE(most(7, 10), most(1, 4) + 1) << ::testing::PrintToString(objects);
}

// Range excludes its end, so this runs levels 1 to 5.
INSTANTIATE_TEST_SUITE_P(Levels, RoundLeftoversTest, ::testing::Range(1, 6),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

} // namespace
} // namespace qv::puzzle::test
