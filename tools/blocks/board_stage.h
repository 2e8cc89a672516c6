/*
 * Builds a running board from nothing: open() creates the engine, adds its services, stores the
 * player's settings, then writes a scene as JSON and loads it. The services and settings are in
 * place before the load, so the scene's components start with them present. Afterwards the caller
 * steps the engine itself, reaches the board through board() and can use sortDrop() to put the
 * pieces where a correct docking needs them. Both helpers rely on an open() that returned true.
 */
#pragma once

// A falling-block board on its own for the team's tools (the benchmark, the picture maker): an
// engine with an in-memory store, input, physics, pointer-over events, tweens and, when asked,
// the off-screen software renderer at 540 x 960; a scene with the board camera, the board, its
// level flow, bin, score line and rating graphics, written to a temporary file and loaded.

#include "blocks/board/game.h"
#include "blocks/piece/tetromino.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/ui_controller.h"
#include "platform/core/result.h"
#include "platform/data/assets.h"
#include "platform/input/input_service.h"
#include "platform/input/pointer_over.h"
#include "platform/physics/physics_service.h"
#include "platform/prefs/prefs_service.h"
#include "platform/render/render_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/tween/tween_service.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace qv::blocks::tools {

// Both pointers are null until open() runs. A failed open() can leave `engine` set with no board
// in it, so go by the return value, not by the pointer.
struct BoardStage {
    std::unique_ptr<Engine> engine;
    // Borrowed, not owned. It stays null when open() is told to go without a renderer, so code
    // that takes screenshots must pass true.
    RenderService* render = nullptr;

    /// Builds the engine and loads the board at difficulty `L`, group `group`. False on error.
    bool open(bool withRenderer, int L, int group, const std::string& assets) {
        setAssetsRoot(assets);
        EngineConfig config;
        // A fixed seed, so that whatever the engine draws from it repeats from one run to the
        // next.
        config.seed = 7;
        engine = std::make_unique<Engine>(config);
        auto store = PrefsStore::openInMemory();
        if (!store.ok()) {
            return false;
        }
        engine->addService(std::make_unique<PrefsService>(std::move(store.value())));
        engine->addService(std::make_unique<InputService>());
        engine->addService(std::make_unique<PhysicsService>());
        PointerOverService::install(*engine);
        TweenService::install(*engine);
        if (withRenderer) {
            RenderServiceOptions options;
            options.target.size = PixelSize{540, 960};
            auto installed = RenderService::install(*engine, options);
            if (!installed.ok()) {
                return false;
            }
            render = installed.value();
        }
        PlayerPrefsManager::SetDifficulty(static_cast<float>(L));
        // The group is given twice, here as a setting and below as the `piecesType` of the
        // UIController; the two must agree.
        PlayerPrefsManager::SetPiecesTypes(static_cast<float>(group));
        PlayerPrefsManager::SetSpeed(1.0f);

        using nlohmann::json;
        // The board's references are resolved by id: "flow" and "bonus" name components, while
        // "line", "ok", "good", "great", "spark" and "shape" name whole objects, so renaming an id
        // means changing both ends. nlohmann::json turns a braced list of string-led pairs into an
        // object, which is why a lone component needs one more pair of braces to become an array
        // of one. Taken about its centre, the well spans x from -0.5 to 19.5, so lanes 0 to 19 sit
        // mid-column.
        const json objects = json::array({
            {{"name", "Camera"},
             {"tag", "MainCamera"},
             {"position", {9.5, 16.5}},
             {"components",
              {{{"type", "Camera"}, {"orthographicSize", 18.5}, {"backgroundColor", "#1d2b45"}}}}},
            {{"name", "Board"},
             {"tag", "GameController"},
             {"components",
              {{{"type", "Game"},
                {"uiController", "flow"},
                {"bonusManager", "bonus"},
                {"scoreLine", "line"},
                {"Ok", "ok"},
                {"Good", "good"},
                {"Great", "great"},
                {"CorrectShape", "shape"},
                {"sparkEffect", "spark"},
                {"ScoreLineAnimation", true},
                {"au_bad", "LiveLostSound"},
                {"au_good", "WinningSound"},
                {"au_change", "OnSwipeSound"}},
               {{"type", "SoundPlayer"}}}}},
            {{"name", "Flow"},
             {"tag", "UIController"},
             {"components", {{{"type", "UIController"}, {"id", "flow"}, {"piecesType", group}}}}},
            {{"name", "Swipe"}, {"tag", "SwipeController"}, {"components", {{{"type", "SwipeGestures"}}}}},
            {{"name", "Bonus"}, {"components", {{{"type", "BonusManager"}, {"id", "bonus"}}}}},
            {{"name", "Well"},
             {"position", {9.5, 17}},
             {"components",
              {{{"type", "SpriteRenderer"},
                {"size", {20, 35}},
                {"color", "#263a5c"},
                {"sortingOrder", -1}}}}},
            {{"template", "Prefabs/Blocks/Bin"}, {"position", {18, 31.5}}},
            {{"template", "Prefabs/Blocks/ScoreLine"}, {"id", "line"}, {"position", {9.5, 14}}},
            {{"template", "Prefabs/Blocks/Ok"}, {"id", "ok"}, {"position", {-15.5, 20}}},
            {{"template", "Prefabs/Blocks/Good"}, {"id", "good"}, {"position", {-15.5, 20}}},
            {{"template", "Prefabs/Blocks/Great"}, {"id", "great"}, {"position", {-15.5, 20}}},
            {{"template", "Prefabs/Blocks/Spark"}, {"id", "spark"}, {"position", {9.5, 3}}},
            {{"name", "SlideTarget"}, {"id", "shape"}, {"position", {40, 2}}},
        });
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quarvel-blocks-stage";
        std::filesystem::create_directories(dir);
        const std::filesystem::path file = dir / "Board.json";
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete on disk before the load below reads it. The path is the same each time, and a
        // later open() overwrites the file.
        std::ofstream(file) << json{{"objects", objects}}.dump(1);
        if (!engine->loadSceneNow(file.string()).ok()) {
            return false;
        }
        // One short step, so the caller receives a board that has already been through a frame.
        engine->frame(0.02f);
        return true;
    }

    // Looks the board up by its tag on each call and dereferences the result unchecked, hence the
    // need for a loaded scene.
    [[nodiscard]] Game& board() const { return *engine->findWithTag("GameController")->getComponent<Game>(); }

    /// Every piece of the drop upright over its own protein (empty pieces over the fillers) at `y`.
    void sortDrop(float y) const {
        Game& g = board();
        int filler = 0;
        for (int i = 0; i < 4; ++i) {
            if (Tetromino* k = g.kinoAt(i)) {
                // A correct piece takes the slot of its own index; the others take the slots after
                // the proteins, in turn. At difficulty 2 the correct pieces 0 and 1 go to slots 0
                // and 1, and the empty ones to 2 + 0 and 2 + 1. `filler` advances only for an
                // empty piece, since the other branch is not evaluated.
                const size_t slot =
                    k->isCorrect ? static_cast<size_t>(i) : static_cast<size_t>(g.difficultyLevel + filler++);
                // Position and rotation change, but the falling speed does not, so the pieces go
                // on falling from `y` unless the caller alters it.
                k->transform().setPosition(Vec3{static_cast<float>(g.proteinPositions[slot]), y, 0.0f});
                k->transform().setRotation(0.0f);
            }
        }
    }
};

} // namespace qv::blocks::tools
