// The bonus bar and the shop of the shipped level scene, pressed as a finger presses them: a used-up
// bonus opens the shop, a purchase says what it did and refreshes the bar, the game stands still
// while the shop is open, and the bonus bought is used on the drop. The same screens are drawn at a
// phone, a tall phone, a tablet and a landscape window (pictures under the build's
// tests/blocks/bonus/screens/).

#include "blocks/shell/bonus_manager.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/ui_controller.h"
#include "blocks/shell_fixture.h"
#include "platform/core/log.h"
#include "platform/render/render_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"

#include <filesystem>
#include <string>

namespace qv::blocks::test {
namespace {

using Kind = PlayerPrefsManager::bonusTypes;

class ShopTest : public ShellTest {
protected:
    /// Level 2 with its drug found (play starts at once), slow-down and no line unlocked with the
    /// given stocks, the other two locked, `quarks` to spend; the level started.
    void play(int slowStock, int noLineStock, int quarks) {
        PlayerPrefsManager::SetDifficulty(2.0f);
        PlayerPrefsManager::SetPiecesTypes(1.0f);
        PlayerPrefsManager::SetUnlockedLigand(2);
        PlayerPrefsManager::UnlockBonus(Kind::slow, 1);
        PlayerPrefsManager::UnlockBonus(Kind::noLine, 1);
        PlayerPrefsManager::SetBonusAmount(Kind::slow, slowStock);
        PlayerPrefsManager::SetBonusAmount(Kind::noLine, noLineStock);
        PlayerPrefsManager::SetQuarks(quarks);
        enter(UIController::kLevelScene);
        tap("StartButton");
        frames(2);
    }
    BonusManager& bonus() { return the<BonusManager>(); }
    bool shown(const std::string& name) {
        GameObject* o = engine->find(name);
        return o && o->activeInHierarchy();
    }
    std::string textOf(const std::string& name) {
        GameObject* o = engine->find(name);
        const ui::Text* t = o ? o->getComponent<ui::Text>() : nullptr;
        return t ? t->text() : std::string("<none>");
    }
};

TEST_F(ShopTest, AUsedUpBonusOpensTheShopWhereAPurchaseRefreshesTheBarAndIsUsedOnTheDrop) {
    play(0, 2, 12);
    // The bar: slow-down used up (faded, "Buy"), no line in stock, easier and autodock locked.
    EXPECT_TRUE(shown("slowButtonInactive"));
    EXPECT_FALSE(shown("slowButton"));
    EXPECT_TRUE(shown("noLineButton"));
    EXPECT_EQ(textOf("noLineStock"), "2");
    EXPECT_TRUE(shown("easierLock"));
    EXPECT_TRUE(shown("autodockLock"));
    EXPECT_FALSE(shown("slowLock"));

    tap("slowButtonInactive");
    ASSERT_TRUE(shown("BonusShop"));
    EXPECT_EQ(engine->clock().timeScale(), 0.0f);
    EXPECT_EQ(textOf("ShopQuarks"), "12");
    EXPECT_TRUE(shown("slowBuy"));
    EXPECT_FALSE(shown("easierBuy")) << "a locked bonus is not offered";
    EXPECT_TRUE(shown("easierLockedNote"));
    EXPECT_EQ(textOf("noLineButtonText"), "2");

    // The game stands still while the shop is open.
    const Tetromino* first = the<Game>().kinoAt(0);
    ASSERT_NE(first, nullptr);
    const float y = first->transform().position().y;
    frames(30);
    EXPECT_EQ(first->transform().position().y, y);

    tap("slowBuy");
    EXPECT_EQ(PlayerPrefsManager::GetQuarks(), 2);
    EXPECT_EQ(PlayerPrefsManager::GetBonusAmount(Kind::slow), 1);
    EXPECT_EQ(textOf("ShopQuarks"), "2");
    EXPECT_EQ(textOf("QuarksValue"), "2");
    EXPECT_EQ(textOf("slowButtonText"), "1");
    EXPECT_NE(textOf("ShopMessage").find("You bought 1 Slow down"), std::string::npos)
        << textOf("ShopMessage");
    EXPECT_TRUE(shown("slowButton")) << "the bonus bought is ready to use";
    EXPECT_EQ(textOf("slowStock"), "1");

    // Too few quarks for a second one: nothing is taken, and the shop says why.
    tap("slowBuy");
    EXPECT_EQ(PlayerPrefsManager::GetQuarks(), 2);
    EXPECT_EQ(PlayerPrefsManager::GetBonusAmount(Kind::slow), 1);
    EXPECT_NE(textOf("ShopMessage").find("Not enough quarks: Slow down costs 10, you have 2"),
              std::string::npos)
        << textOf("ShopMessage");

    tap("ShopClose");
    EXPECT_FALSE(shown("BonusShop"));
    EXPECT_EQ(engine->clock().timeScale(), 1.0f);
    frames(5);
    EXPECT_LT(first->transform().position().y, y);

    tap("slowButton");
    EXPECT_TRUE(bonus().isSlowedDown);
    EXPECT_EQ(PlayerPrefsManager::GetBonusAmount(Kind::slow), 0);
    EXPECT_TRUE(shown("slowButtonInactive")) << "used up again";

    // The quark counter opens the shop too; Back (Escape, the Android back key) closes it and the
    // game runs again, in the same level.
    tap("QuarkShop");
    EXPECT_TRUE(shown("BonusShop"));
    ASSERT_TRUE(input->injectKeyDown("Escape").ok());
    frames(1);
    ASSERT_TRUE(input->injectKeyUp("Escape").ok());
    frames(2);
    EXPECT_FALSE(shown("BonusShop"));
    EXPECT_EQ(engine->clock().timeScale(), 1.0f);
    EXPECT_EQ(engine->activeSceneName(), UIController::kLevelScene);

    // Leaving the scene with the shop open gives the time back.
    tap("QuarkShop");
    EXPECT_TRUE(shown("BonusShop"));
    enter(UIController::kLevelScene);
    EXPECT_EQ(engine->clock().timeScale(), 1.0f);
}

TEST_F(ShopTest, InDeveloperModeEveryBonusIsOnTheBarAndUsingOneKeepsItsStock) {
    Game::isDebug = true;
    PlayerPrefsManager::SetDifficulty(3.0f);
    PlayerPrefsManager::SetPiecesTypes(1.0f);
    PlayerPrefsManager::SetUnlockedLigand(3);
    enter(UIController::kLevelScene); // nothing unlocked, nothing in stock
    tap("StartButton");
    frames(2);
    for (const char* name : {"slow", "noLine", "easier", "autodock"}) {
        const std::string n = name;
        EXPECT_TRUE(shown(n + "Button")) << n;
        EXPECT_FALSE(shown(n + "Lock")) << n;
        EXPECT_EQ(textOf(n + "Stock"), "1") << n;
    }
    tap("easierButton");
    tap("slowButton");
    EXPECT_EQ(bonus().numProteinsDeleted, 1);
    EXPECT_TRUE(bonus().isSlowedDown);
    EXPECT_EQ(PlayerPrefsManager::GetBonusAmount(Kind::easier), 1);
    EXPECT_EQ(PlayerPrefsManager::GetBonusAmount(Kind::slow), 1);
    EXPECT_TRUE(shown("slowButton"));
}

class ShopScreensTest : public ShopTest, public ::testing::WithParamInterface<PixelSize> {};

TEST_P(ShopScreensTest, TheBonusBarAndTheShopDraw) {
    const PixelSize size = GetParam();
    RenderServiceOptions options;
    options.target.size = size;
    auto installed = RenderService::install(*engine, options);
    ASSERT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error());
    RenderService* render = installed.value();
    input->setScreenSize(size);
    const std::filesystem::path dir = std::filesystem::path(QV_BLOCKS_TEST_OUTPUT) / "screens";
    std::filesystem::create_directories(dir);
    const auto shoot = [&](const std::string& name) {
        const std::string file =
            (dir / (name + "_" + std::to_string(size.w) + "x" + std::to_string(size.h) + ".png")).string();
        render->requestScreenshot(file);
        frames(1);
        EXPECT_TRUE(render->lastScreenshotStatus().ok()) << file;
    };

    LogCapture log;
    play(0, 3, 47);
    seconds(2.0f);
    shoot("bonus_bar");
    tap("QuarkShop");
    tap("noLineBuy");
    shoot("bonus_shop");
    EXPECT_FALSE(log.contains("not found"));
    EXPECT_EQ(log.count(LogLevel::Error), 0);
}

// A phone, a tall phone, a tablet and a landscape window.
INSTANTIATE_TEST_SUITE_P(Shapes, ShopScreensTest,
                         ::testing::Values(PixelSize{540, 960}, PixelSize{720, 1560}, PixelSize{1200, 1600},
                                           PixelSize{1280, 720}),
                         [](const ::testing::TestParamInfo<PixelSize>& info) {
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

} // namespace
} // namespace qv::blocks::test
