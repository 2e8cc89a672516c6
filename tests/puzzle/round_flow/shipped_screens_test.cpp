// The screens this flow changed, drawn off-screen from the shipped scenes at a phone (540 x 960)
// and a tablet (1536 x 2048) and saved as PNGs for people to look at (build folder
// tests/puzzle/round_flow/screens/): the end scene after a win, the HUD with "NEW BEST!" over the
// first tip card, the title menu with nothing to continue or resume. Each text must fit its box.

#include "shipped_game_fixture.h"

#include "platform/input/input_service.h"
#include "platform/render/render_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"
#include "platform/ui/ui_rect.h"
#include "puzzle/session/game_manager_puzzle.h"

#include <filesystem>

namespace qv::puzzle::test {
namespace {

struct ScreenShape {
    const char* name;
    PixelSize pixels;
};

class ShippedScreensTest : public ShippedGameTest, public ::testing::WithParamInterface<ScreenShape> {
protected:
    void SetUp() override {
        ShippedGameTest::SetUp();
        engine->service<InputService>()->setScreenSize(GetParam().pixels);
        RenderServiceOptions options;
        options.target.size = GetParam().pixels;
        options.sketchUnseenFrames = true; // only the saved frames are looked at
        auto installed = RenderService::install(*engine, options);
        ASSERT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error());
        render = installed.value();
    }

    void snapshot(const std::string& screen) {
        const std::filesystem::path dir(QV_SHIPPED_SCREENS_DIR);
        std::filesystem::create_directories(dir);
        const std::string file = (dir / (screen + "_" + GetParam().name + ".png")).string();
        render->requestScreenshot(file);
        engine->frame(1.0f / 60.0f);
        EXPECT_TRUE(render->lastScreenshotStatus().ok());
        for (ui::Text* text : engine->findObjectsOfType<ui::Text>()) {
            if (text->text().empty()) {
                continue;
            }
            const auto placement = ui::placementOf(text->gameObject(), GetParam().pixels);
            ASSERT_TRUE(placement.has_value());
            const float scale = text->gameObject().getComponentInParent<ui::Canvas>()->rootCanvas()->scaleFor(
                GetParam().pixels);
            const Rect box = placement->canvasRect();
            EXPECT_LE(text->lastMetrics().width, box.w * scale + 1.0f) << screen << ": " << text->text();
            EXPECT_LE(text->lastMetrics().height, box.h * scale + 1.0f) << screen << ": " << text->text();
        }
    }

    RenderService* render = nullptr;
};

TEST_P(ShippedScreensTest, EndSceneAfterAWin) {
    start();
    GameManagerPuzzle& session = *GameManagerPuzzle::Instance();
    session.IncreasePlayerScore(86);
    ASSERT_TRUE(engine->loadSceneNow("zEnd").ok());
    runUntil([] { return false; }, 1.0);
    EXPECT_EQ(textOf("Title"), "Game completed!");
    snapshot("end_won");
}

TEST_P(ShippedScreensTest, HudWithNewBestOverTheFirstTip) {
    start("Level01");
    engine->frame(1.0f / 60.0f);
    GameManagerPuzzle::Instance()->IncreasePlayerScore(2);
    runUntil([] { return false; }, 0.9);
    snapshot("hud_new_best");
}

TEST_P(ShippedScreensTest, MenuWithNothingToContinueOrResume) {
    start();
    runUntil([&] { return engine->activeSceneName() == "Menu"; });
    runUntil([] { return false; }, 1.5);
    snapshot("menu_fresh");
}

INSTANTIATE_TEST_SUITE_P(Shapes, ShippedScreensTest,
                         ::testing::Values(ScreenShape{"phone_540x960", {540, 960}},
                                           ScreenShape{"tablet_1536x2048", {1536, 2048}}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace qv::puzzle::test
