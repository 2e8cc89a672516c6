// The puzzle bot on the game's own scenes, as shipped: from the title menu through level 1 to its
// level-completed screen, three time-outs to "zEnd", every level solvable in its time, and the
// bump and hint modes. Scenes, templates and build order are the real assets.

#include "shipped_game_fixture.h"

#include "puzzle/session/game_manager_puzzle.h"
#include "telemetry/dataquarvel.h"

#include <algorithm>
#include <regex>

namespace qv::puzzle::test {
namespace {

using PuzzleBotTest = ShippedGameTest;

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
