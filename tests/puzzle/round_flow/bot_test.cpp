// The puzzle bot on the game's own scenes: from the title menu through level 1 to its
// level-completed screen, three time-outs to "zEnd", every level solvable in its time, and the
// bump and hint modes. The level scenes and templates are the real assets; the level-completed and
// quiz scenes of the chain are the game's screens placed after each level.

#include "platform/data/assets.h"
#include "platform/input/input_service.h"
#include "platform/physics/physics_service.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/engine.h"
#include "platform/tween/tween_service.h"
#include "puzzle/bot/puzzle_bot.h"
#include "puzzle/session/game_manager_puzzle.h"
#include "telemetry/dataquarvel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>

namespace qv::puzzle::test {
namespace {

namespace fs = std::filesystem;

/// The chain of scenes: boot, then each level followed by its level-completed and quiz scenes, and
/// the end scene, as the level flow lays them out.
std::vector<std::string> chain() {
    std::vector<std::string> names{"Boot"};
    for (int level = 1; level <= 5; ++level) {
        char name[16];
        std::snprintf(name, sizeof name, "Level%02d", level);
        names.push_back(name);
        names.push_back(std::string(name) + "Completed");
        names.push_back(std::string(name) + "Quiz");
    }
    names.push_back("zEnd");
    return names;
}

class PuzzleBotTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previousRoot = assetsRoot();
        setAssetsRoot(QV_GAME_ASSETS);
        // The game's scenes, and for each level its level-completed and quiz screens.
        m_dir = fs::temp_directory_path() / ("quarvel_bot_" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        for (const char* scene :
             {"Boot", "Menu", "zEnd", "Level01", "Level02", "Level03", "Level04", "Level05"}) {
            fs::copy_file(fs::path(QV_GAME_ASSETS) / "scenes" / (std::string(scene) + ".json"),
                          m_dir / (std::string(scene) + ".json"));
        }
        for (int level = 1; level <= 5; ++level) {
            char name[16];
            std::snprintf(name, sizeof name, "Level%02d", level);
            std::ofstream(m_dir / (std::string(name) + "Completed.json"))
                << R"({"objects": [{"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},)"
                << R"( {"template": "Prefabs/LevelCompleted/LevelCompletedScreen"}]})";
            std::ofstream(m_dir / (std::string(name) + "Quiz.json"))
                << R"({"objects": [{"name": "Main Camera", "tag": "MainCamera", "components": [{"type": "Camera"}]},)"
                << R"( {"template": "Prefabs/Quiz/QuizScreen"}]})";
        }

        engine = std::make_unique<Engine>();
        auto store = PrefsStore::openInMemory();
        ASSERT_TRUE(store.ok());
        engine->addService(std::make_unique<PrefsService>(std::move(store.value())));
        engine->addService(std::make_unique<InputService>());
        engine->addService(std::make_unique<PhysicsService>());
        TweenService::install(*engine);
        engine->setBuildList(chain(), m_dir);
    }
    void TearDown() override {
        engine.reset();
        fs::remove_all(m_dir);
        setAssetsRoot(m_previousRoot);
    }

    /// Boots, then (when given) goes straight to `scene` instead of the title menu.
    void start(const std::string& scene = {}) {
        Status boot = engine->loadSceneNow("Boot");
        ASSERT_TRUE(boot.ok()) << boot.error();
        engine->frame(1.0f / 60.0f);
        engine->frame(1.0f / 60.0f);
        if (!scene.empty()) {
            Status level = engine->loadSceneNow(scene);
            ASSERT_TRUE(level.ok()) << level.error();
        }
    }

    PuzzleBotResult play(PuzzleBotModes modes, int levels = 1) {
        PuzzleBotOptions options;
        options.modes = modes;
        options.levels = levels;
        options.maxFrames = 60 * 60 * 10;
        return runPuzzleBot(*engine, options, [this](const std::string& line) { lines.push_back(line); });
    }

    std::string transcript() const {
        std::string out;
        for (const std::string& line : lines) {
            out += "\n  " + line;
        }
        return out;
    }

    std::unique_ptr<Engine> engine;
    std::vector<std::string> lines;

private:
    fs::path m_previousRoot;
    fs::path m_dir;
};

TEST_F(PuzzleBotTest, PlaysLevelOneFromTheTitleMenuToItsLevelCompletedScreen) {
    start();
    const PuzzleBotResult result = play(PuzzleBotModes{});
    EXPECT_TRUE(result.finished) << transcript();
    EXPECT_EQ(result.summaryLine(), "rounds=3 docked=3 timed_out=0 scene=Level01Completed") << transcript();
    EXPECT_EQ(lines.back(), result.summaryLine());
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(
        std::regex_match(lines.front(), std::regex("round 1 scene=Level01 keys=2 mode=solve result=docked "
                                                   "time_left=[0-9.]+ attempts=1 score=[12]")))
        << lines.front();
    EXPECT_GE(GameManagerPuzzle::Instance()->ScorePlayerTotal, 3);
}

TEST_F(PuzzleBotTest, ThreeTimeOutsEndTheGame) {
    start("Level01");
    const PuzzleBotResult result = play(PuzzleBotModes{false, false, true});
    EXPECT_TRUE(result.finished) << transcript();
    EXPECT_EQ(result.summaryLine(), "rounds=3 docked=0 timed_out=3 scene=zEnd") << transcript();
    EXPECT_EQ(GameManagerPuzzle::Instance()->Lives, 0);
}

TEST_F(PuzzleBotTest, WithTheQuizOnALevelIsFollowedByAQuestionAndPlayedAgain) {
    start();
    Prefs::setInt("educational", 1);
    const PuzzleBotResult result = play(PuzzleBotModes{}, 2);
    EXPECT_TRUE(result.finished) << transcript();
    EXPECT_EQ(result.summaryLine(), "rounds=6 docked=6 timed_out=0 scene=Level01Completed") << transcript();
    EXPECT_EQ(result.levelsCompleted, 2);
}

class EveryLevelTest : public PuzzleBotTest, public ::testing::WithParamInterface<int> {};

TEST_P(EveryLevelTest, TheBotDocksEveryRoundInTime) {
    char name[16];
    std::snprintf(name, sizeof name, "Level%02d", GetParam());
    start(name);
    const PuzzleBotResult result = play(PuzzleBotModes{});
    EXPECT_TRUE(result.finished) << transcript();
    EXPECT_EQ(result.timedOut, 0) << transcript();
    EXPECT_EQ(result.docked, result.rounds) << transcript();
    EXPECT_EQ(result.scene, std::string(name) + "Completed") << transcript();

    // The level's last round as the research record has it: the player's number, and the docked
    // key found among the round's keys with the selections and drags that brought it in.
    const telemetry::Dataquarvel& record = telemetry::Dataquarvel::Shared();
    EXPECT_EQ(record.docked, 1);
    EXPECT_EQ(record.random_id, GameManagerPuzzle::Instance()->RandomIDplayer);
    EXPECT_GE(record.random_id, 10000);
    const int ids[] = {record.key_id_1, record.key_id_2, record.key_id_3, record.key_id_4};
    const int selected[] = {record.key_id_1_times_selected, record.key_id_2_times_selected,
                            record.key_id_3_times_selected, record.key_id_4_times_selected};
    const int rotated[] = {record.key_id_1_times_rotate, record.key_id_2_times_rotate,
                           record.key_id_3_times_rotate, record.key_id_4_times_rotate};
    const auto slot = std::find(std::begin(ids), std::end(ids), record.dock_id) - std::begin(ids);
    ASSERT_LT(slot, 4) << "the docked key is one of the round's keys";
    EXPECT_GE(selected[slot], 1);
    EXPECT_GE(record.how_many_drags, 1);
    int selections = 0;
    int turns = 0;
    for (int i = 0; i < 4; ++i) {
        selections += selected[i];
        turns += rotated[i];
    }
    // The bot touches nothing but keys: every touch (a drag, or one of the two taps of a quarter
    // turn) selects the key it begins on and is one entry of the touch statistics.
    EXPECT_EQ(selections, record.how_many_drags);
    EXPECT_LE(2 * turns, record.how_many_drags);
}

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevelTest, ::testing::Range(1, 6),
                         [](const auto& info) { return "Level" + std::to_string(info.param); });

TEST_F(PuzzleBotTest, BumpingAWrongKeyFirstCostsAttemptsAndTheHintIsCountedOnce) {
    start("Level02");
    const PuzzleBotResult result = play(PuzzleBotModes{true, true, false});
    EXPECT_TRUE(result.finished) << transcript();
    EXPECT_EQ(result.docked, 4) << transcript();
    int bumpedRounds = 0;
    for (const std::string& line : lines) {
        std::smatch m;
        if (std::regex_search(line, m, std::regex("result=docked .*attempts=([0-9]+)")) &&
            std::stoi(m[1]) >= 2) {
            ++bumpedRounds;
        }
    }
    EXPECT_GE(bumpedRounds, 3) << "a bump counts an attempt before the winning one" << transcript();
    EXPECT_EQ(telemetry::Dataquarvel::Shared().hint_pressed, 1) << "the last round's record: one hint";
}

} // namespace
} // namespace qv::puzzle::test
