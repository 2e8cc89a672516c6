#pragma once

// An engine for the falling-block shell's tests (quiz, input, level flow): input, an in-memory
// SQLite preference store, physics, pointer-over events and tweens, the game's build list; the assets root is
// a fresh folder per test whose resources/ and sprites/ link the game's own, with a question table the test
// may replace. Header-only, so each test folder's executable takes it as it is.

#include "blocks/board/game.h"
#include "platform/audio/audio_service.h"
#include "platform/data/assets.h"
#include "platform/data/scene_loader.h"
#include "platform/input/input_service.h"
#include "platform/input/pointer_over.h"
#include "platform/physics/physics_service.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/engine.h"
#include "platform/tween/tween_service.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_rect.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <typeinfo>
#include <unistd.h>

namespace qv::blocks::test {

inline std::filesystem::path gameAssets() { return std::filesystem::path(QV_GAME_ASSETS); }

class ShellTest : public ::testing::Test {
public:
    static constexpr float kFrame = 1.0f / 60.0f;
    static constexpr PixelSize kScreen{1080, 1920};

    void SetUp() override {
        m_previousRoot = assetsRoot();
        static std::atomic<int> serial{0};
        assets = std::filesystem::temp_directory_path() /
                 ("quarvel_blocks_shell_" + std::to_string(getpid()) + "_" + std::to_string(++serial));
        std::filesystem::remove_all(assets);
        std::filesystem::create_directories(assets / "resources");
        for (const auto& entry : std::filesystem::directory_iterator(gameAssets() / "resources")) {
            if (entry.path().filename() != "Alevel.csv") {
                std::filesystem::create_symlink(entry.path(), assets / "resources" / entry.path().filename());
            }
        }
        std::filesystem::copy_file(gameAssets() / "resources" / "Alevel.csv",
                                   assets / "resources" / "Alevel.csv");
        for (const char* linked : {"sprites", "scenes", "settings.json"}) {
            std::filesystem::create_symlink(gameAssets() / linked, assets / linked);
        }
        setAssetsRoot(assets);
        clearTemplateCache();
        AudioService::recorder().clearHistory();
        Game::isDebug = Game::isDemo = Game::isDemoTamrix = Game::isNoScience = false;

        engine = std::make_unique<Engine>();
        input = &engine->addService(std::make_unique<InputService>());
        input->setScreenSize(kScreen);
        auto store = PrefsStore::openInMemory();
        ASSERT_TRUE(store.ok());
        engine->addService(std::make_unique<PrefsService>(std::move(store.value())));
        engine->addService(std::make_unique<PhysicsService>());
        PointerOverService::install(*engine);
        TweenService::install(*engine);
        Status list = engine->loadBuildList(assets / "scenes" / "build.json");
        ASSERT_TRUE(list.ok()) << list.error();
    }

    void TearDown() override {
        engine.reset();
        Game::isDebug = Game::isDemo = Game::isDemoTamrix = Game::isNoScience = false;
        setAssetsRoot(m_previousRoot);
        clearTemplateCache();
        std::error_code ignored;
        std::filesystem::remove_all(assets, ignored);
    }

    /// Replaces this test's "Alevel" table.
    void writeTable(const std::string& text) const {
        std::ofstream out(assets / "resources" / "Alevel.csv", std::ios::binary | std::ios::trunc);
        out << text;
    }

    void frames(int n, float dt = kFrame) {
        for (int i = 0; i < n; ++i) {
            engine->frame(dt);
        }
    }
    void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }

    /// Loads a scene file (or build name) now and runs one frame.
    void enter(const std::string& scene) {
        Status loaded = engine->loadSceneNow(scene);
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        frames(1);
    }

    /// The first live T, active or not; aborts the test when there is none.
    template <class T> T& the() {
        T* found = engine->findObjectOfType<T>(true);
        if (!found) {
            ADD_FAILURE() << "no " << typeid(T).name() << " in the loaded scenes";
            std::abort();
        }
        return *found;
    }

    /// A finger down and up on the centre of a UI object, wherever its canvas puts it on screen.
    void tap(GameObject& object) {
        const auto placement = ui::placementOf(object, input->screenSize());
        ASSERT_TRUE(placement.has_value()) << object.name();
        const ui::Canvas* canvas = nullptr;
        for (Transform* t = &object.transform(); t && !canvas; t = t->parent()) {
            canvas = t->gameObject().getComponent<ui::Canvas>();
        }
        ASSERT_NE(canvas, nullptr) << object.name() << " is not under a canvas";
        const Rect r = placement->canvasRect();
        const Vec2 centre = canvas->rootCanvas()->canvasToScreen(Vec2{r.x + r.w / 2, r.y + r.h / 2});
        input->injectTouchDown(++m_touch, centre);
        frames(1);
        input->injectTouchUp(m_touch, centre);
        frames(1);
    }
    void tap(const std::string& name) {
        GameObject* object = engine->find(name);
        ASSERT_NE(object, nullptr) << name << " is not on screen";
        tap(*object);
    }

    std::unique_ptr<Engine> engine;
    InputService* input = nullptr;
    std::filesystem::path assets;

private:
    std::filesystem::path m_previousRoot;
    int64_t m_touch = 100;
};

} // namespace qv::blocks::test
