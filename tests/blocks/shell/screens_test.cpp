// Every screen of the level flow drawn through the real renderer at a phone, a tall phone and a
// tablet shape, with no sprite missing and no text or layout error in the log. The pictures are
// saved under the build's tests/blocks/shell/screens/ for people to look at.

#include "blocks/board/game.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/quiz_manager.h"
#include "blocks/shell/ui_controller.h"
#include "blocks/shell_fixture.h"
#include "platform/core/log.h"
#include "platform/render/render_service.h"
#include "platform/scene/game_object.h"

#include <filesystem>
#include <string>

namespace qv::blocks::test {
namespace {

// ShellTest supplies the engine and the touch input; this class adds a renderer of the shape under
// test. Call install() before the first shoot(), because render and the output folder are not set
// until then.
class ScreensTest : public ShellTest, public ::testing::WithParamInterface<PixelSize> {
protected:
    void install(PixelSize size) {
        RenderServiceOptions options;
        options.target.size = size;
        options.sketchUnseenFrames = true; // only the saved frames are looked at
        auto installed = RenderService::install(*engine, options);
        ASSERT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error());
        render = installed.value();
        // SetUp left the input at 1080x1920. tap() places its touches by the input's screen size,
        // so it has to match the render target or the taps would miss the buttons.
        input->setScreenSize(size);
        m_size = size;
        m_dir = std::filesystem::path(QV_BLOCKS_TEST_OUTPUT) / "screens";
        std::filesystem::create_directories(m_dir);
    }
    // The request is served by the frame that follows it, so each picture also moves the game on
    // by one frame. "riddle" at 540x960 becomes riddle_540x960.png; the size keeps the shapes from
    // overwriting each other.
    void shoot(const std::string& name) {
        const std::string file =
            (m_dir / (name + "_" + std::to_string(m_size.w) + "x" + std::to_string(m_size.h) + ".png"))
                .string();
        render->requestScreenshot(file);
        frames(1);
        EXPECT_TRUE(render->lastScreenshotStatus().ok()) << file;
    }
    UIController& flow() { return the<UIController>(); }

    RenderService* render = nullptr;

private:
    PixelSize m_size{};
    std::filesystem::path m_dir;
};

TEST_P(ScreensTest, EveryScreenOfTheLevelFlowDraws) {
    {
        install(GetParam());
        LogCapture log;
        PlayerPrefsManager::SetDifficulty(1.0f);
        PlayerPrefsManager::SetPiecesTypes(1.0f);
        enter(UIController::kLevelScene);
        shoot("start_panel");
        tap("StartButton");
        shoot("tutorial_basic");
        tap("BasicTutorialClose");
        shoot("riddle");
        tap("RiddleClose");
        seconds(3.0f);
        shoot("drop_falling");
        // Stands in for playing the level: the docked count is set to its target and the animation
        // marked done, then two frames let the flow react and open the card.
        the<Game>().protein_score = 4500;
        flow().subLevelNumber = 3;
        flow().proteinsDocked = flow().numProteinsToDock;
        the<Game>().isAnimationDone = true;
        frames(2);
        shoot("drug_card_01");
        tap("DrugOk");
        shoot("bonus_notice");
        tap("BonusOk");
        shoot("quiz_question");
        QuizManager& quiz = the<QuizManager>();
        // The answer is read from the live quiz, so the tap is right whichever question came up; a
        // rightAnswer of 2 taps "Answer2".
        tap("Answer" + std::to_string(quiz.currentQuestion->rightAnswer));
        tap("Submit");
        shoot("quiz_right");
        // Nothing is tapped here: the flow leaves the "right" screen by itself, and 2.4 s is 144
        // frames.
        seconds(2.4f);
        shoot("quiz_answer");
        tap("BackToGame");
        shoot("between_levels");

        // Each group has four difficulty steps: level 5 is step 1 of group 2, 9 is step 1 of group
        // 3, 16 is step 4 of group 4.
        for (int level : {5, 9, 16}) {
            PlayerPrefsManager::SetDifficulty(static_cast<float>((level - 1) % 4 + 1));
            PlayerPrefsManager::SetPiecesTypes(static_cast<float>((level - 1) / 4 + 1));
            PlayerPrefsManager::ReSetUnlockedTutorials();
            enter(UIController::kLevelScene);
            flow().StartLevel();
            frames(1);
            if (level == 5) {
                shoot("tutorial_charges");
            }
            flow().UnlockAndContinue(level);
            frames(1);
            shoot("drug_card_" + std::to_string(level));
        }
        PlayerPrefsManager::SetDifficulty(2.0f);
        enter(UIController::kLevelScene);
        flow().StartLevel();
        frames(1);
        shoot("tutorial_two_fingers");
        flow().GameOver();
        frames(1);
        shoot("game_over");
        PlayerPrefsManager::SetFinalScore(48250.0f);
        enter(UIController::kEndScene);
        shoot("end_game");

        // Checked by text as well, since the count below sees only Error lines.
        EXPECT_FALSE(log.contains("not found"));
        EXPECT_EQ(log.count(LogLevel::Error), 0);
    }
}

// A phone, a tall phone, a tablet.
INSTANTIATE_TEST_SUITE_P(Shapes, ScreensTest,
                         ::testing::Values(PixelSize{540, 960}, PixelSize{720, 1560}, PixelSize{1200, 1600}),
                         [](const ::testing::TestParamInfo<PixelSize>& info) {
                             // Names the cases 540x960 and so on; gtest accepts only letters,
                             // digits and underscores here.
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

} // namespace
} // namespace qv::blocks::test
