// Every scene of the docking puzzle at seven screen shapes, run as the game runs it (the game's own
// services, the boot scene first, then the scene), drawn off-screen and saved as PNGs for people
// to look at (build folder tests/puzzle/screens/shots/). Each picture is checked for what makes a
// screen unplayable: a key or the dock outside the part of the world the player sees, a widget cut
// by the screen's edge, two widgets on top of each other, a widget over a key or the dock.
//
// The scenes are listed here rather than read from the build list: the other games' scenes come
// with their own layouts and their own checks.

#include "game_app.h"

#include "platform/input/input_service.h"
#include "platform/physics/polygon_collider2d.h"
#include "platform/render/camera.h"
#include "platform/render/render_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/active_switch.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/image.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_rect.h"
#include "puzzle/round/dock_to_start_position.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/play_area.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/protein_trigger.h"
#include "puzzle/round/spawn_manager.h"
#include "util/screen_queries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::puzzle::test {
namespace {

struct Shape {
    const char* name;
    PixelSize size;
};

// Phones 9:16 (small and full HD), 9:19.5 and 9:21; tablets 3:4 and 10:16; a 16:10 landscape window.
const Shape kShapes[] = {{"phone_9x16_540", {540, 960}},  {"phone_9x16_1080", {1080, 1920}},
                         {"phone_9x19_5", {720, 1560}},   {"phone_9x21", {720, 1680}},
                         {"tablet_3x4", {768, 1024}},     {"tablet_10x16", {800, 1280}},
                         {"landscape_16x10", {1280, 800}}};

// The puzzle's scenes of the build list; levels are looked at twice (tutorial card, round in play).
const char* const kScenes[] = {"Menu",
                               "Settings",
                               "TutorialDrag",
                               "TutorialRotate",
                               "TutorialCharges",
                               "Level01",
                               "Level01Completed",
                               "Level01Quiz",
                               "Level02",
                               "Level02Completed",
                               "Level02Quiz",
                               "Level03",
                               "Level03Completed",
                               "Level03Quiz",
                               "Level04",
                               "Level04Completed",
                               "Level04Quiz",
                               "Level05",
                               "Level05Completed",
                               "Level05Quiz",
                               "zEnd"};

struct Case {
    const char* scene;
    Shape shape;
};

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (const char* scene : kScenes) {
        for (const Shape& shape : kShapes) {
            cases.push_back({scene, shape});
        }
    }
    return cases;
}

/// Screen rectangles: pixels, origin bottom-left, y up.
bool overlap(const Rect& a, const Rect& b, float slack = 1.0f) {
    return a.x + slack < b.x + b.w && b.x + slack < a.x + a.w && a.y + slack < b.y + b.h &&
           b.y + slack < a.y + a.h;
}

bool inside(const Rect& inner, const Rect& outer, float slack = 1.0f) {
    return inner.x >= outer.x - slack && inner.y >= outer.y - slack &&
           inner.x + inner.w <= outer.x + outer.w + slack && inner.y + inner.h <= outer.y + outer.h + slack;
}

std::string describe(const Rect& r) {
    return "(" + std::to_string(static_cast<int>(r.x)) + ", " + std::to_string(static_cast<int>(r.y)) + ", " +
           std::to_string(static_cast<int>(r.w)) + " x " + std::to_string(static_cast<int>(r.h)) + ")";
}

bool isAncestor(const GameObject& maybe, const GameObject& of) {
    for (const Transform* t = of.transform().parent(); t; t = t->parent()) {
        if (&t->gameObject() == &maybe) {
            return true;
        }
    }
    return false;
}

/// A widget the player reads or touches, with where it is on the screen.
struct Widget {
    GameObject* object = nullptr;
    ui::Canvas* canvas = nullptr;
    Rect screen;
    std::string what;
};

class ScreenShapesTest : public ::testing::TestWithParam<Case> {
protected:
    void SetUp() override {
        AppOptions options;
        options.headless = true;
        options.size = GetParam().shape.size;
        options.scene = "Boot";
        options.dataDir.clear();
        app = std::make_unique<GameApp>(options);
        const Status started = app->start();
        ASSERT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
        engine = &app->engine();
        frames(2);
        const Status loaded = engine->loadSceneNow(std::string(GetParam().scene));
        ASSERT_TRUE(loaded.ok()) << (loaded.ok() ? "" : loaded.error());
    }

    void TearDown() override { app.reset(); }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->frame(kFrame);
        }
    }
    void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }

    /// Runs until the round is in play (keys arrived, dock risen), ten seconds at most.
    bool playUntilRoundReady() {
        for (int i = 0; i < static_cast<int>(15.0f / kFrame); ++i) {
            SpawnManager* s = engine->findObjectOfType<SpawnManager>();
            if (s && s->roundsSpawned() > 0 && s->dockToStartPosition && s->dockToStartPosition->positioned &&
                std::all_of(s->proteinPuzzleScriptComponentsListSpawned.begin(),
                            s->proteinPuzzleScriptComponentsListSpawned.end(),
                            [](const Ref<ProteinPuzzle>& k) { return k && k->positioned; })) {
                seconds(0.5f); // the arrival turns end
                return true;
            }
            engine->frame(kFrame);
        }
        return false;
    }

    /// Saves this frame as `<scene>_<label>_<shape>.png` and checks it; with `roundInPlay` also
    /// the keys and the dock.
    void snapshot(const std::string& label, bool roundInPlay = false) {
        RenderService* render = RenderService::find(*engine);
        ASSERT_NE(render, nullptr);
        const std::filesystem::path dir(QV_SCREENS_DIR);
        std::filesystem::create_directories(dir);
        const std::string file =
            (dir / (std::string(GetParam().scene) + "_" + label + "_" + GetParam().shape.name + ".png"))
                .string();
        render->requestScreenshot(file);
        frames(1);
        EXPECT_TRUE(render->lastScreenshotStatus().ok()) << file;
        SCOPED_TRACE(label);
        checkLayout(roundInPlay);
    }

    [[nodiscard]] std::vector<Widget> widgets() const {
        const PixelSize size = GetParam().shape.size;
        std::vector<Widget> out;
        const auto visible = [](const Component& c) { return c.isActiveAndEnabled(); };
        auto consider = [&](GameObject& object, const std::string& what) {
            // A label or picture inside a control is part of that control.
            for (const Transform* t = object.transform().parent(); t; t = t->parent()) {
                const GameObject& up = t->gameObject();
                if (up.getComponent<ui::Button>() || up.getComponent<ui::Toggle>() ||
                    up.getComponent<ui::Slider>() || up.getComponent<ui::Dropdown>()) {
                    return;
                }
            }
            auto* canvas = object.getComponentInParent<ui::Canvas>();
            const auto placement = ui::placementOf(object, size);
            if (!canvas || !placement) {
                return;
            }
            const float scale = canvas->rootCanvas()->scaleFor(size);
            const Rect r = placement->canvasRect();
            out.push_back({&object, canvas->rootCanvas(),
                           Rect{r.x * scale, r.y * scale, r.w * scale, r.h * scale},
                           what + " " + object.name()});
        };
        for (ui::Button* b : engine->findObjectsOfType<ui::Button>()) {
            if (visible(*b)) {
                consider(b->gameObject(), "button");
            }
        }
        for (ui::Toggle* t : engine->findObjectsOfType<ui::Toggle>()) {
            if (visible(*t)) {
                consider(t->gameObject(), "toggle");
            }
        }
        for (ui::Slider* s : engine->findObjectsOfType<ui::Slider>()) {
            if (visible(*s)) {
                consider(s->gameObject(), "slider");
            }
        }
        for (ui::Dropdown* d : engine->findObjectsOfType<ui::Dropdown>()) {
            if (visible(*d)) {
                consider(d->gameObject(), "drop-down");
            }
        }
        for (ui::Text* t : engine->findObjectsOfType<ui::Text>()) {
            if (visible(*t) && !t->text().empty() && t->color().a > 0.05f &&
                !t->gameObject().getComponent<ui::Button>()) {
                consider(t->gameObject(), "text \"" + t->text().substr(0, 24) + "\"");
            }
        }
        return out;
    }

    /// A canvas that covers the whole screen with a picture (a tutorial card's dim, a menu's
    /// backdrop) is meant to lie over whatever is below it.
    [[nodiscard]] std::vector<ui::Canvas*> coveringCanvases() const {
        const PixelSize size = GetParam().shape.size;
        const Rect whole{0, 0, static_cast<float>(size.w), static_cast<float>(size.h)};
        std::vector<ui::Canvas*> out;
        for (ui::Image* image : engine->findObjectsOfType<ui::Image>()) {
            auto* canvas = image->gameObject().getComponentInParent<ui::Canvas>();
            const auto placement = ui::placementOf(image->gameObject(), size);
            if (!image->isActiveAndEnabled() || image->color().a < 0.3f || !canvas || !placement) {
                continue;
            }
            const float scale = canvas->rootCanvas()->scaleFor(size);
            const Rect r = placement->canvasRect();
            if (inside(whole, Rect{r.x * scale, r.y * scale, r.w * scale, r.h * scale})) {
                out.push_back(canvas->rootCanvas());
            }
        }
        return out;
    }

    void checkLayout(bool roundInPlay) {
        const PixelSize size = GetParam().shape.size;
        const Rect screen{0, 0, static_cast<float>(size.w), static_cast<float>(size.h)};
        const std::vector<Widget> all = widgets();
        const std::vector<ui::Canvas*> covering = coveringCanvases();
        const auto covers = [&](const ui::Canvas* c) {
            return std::find(covering.begin(), covering.end(), c) != covering.end();
        };
        for (const Widget& w : all) {
            EXPECT_TRUE(inside(w.screen, screen)) << w.what << " leaves the screen: " << describe(w.screen);
        }
        for (size_t i = 0; i < all.size(); ++i) {
            for (size_t j = i + 1; j < all.size(); ++j) {
                const Widget& a = all[i];
                const Widget& b = all[j];
                if (isAncestor(*a.object, *b.object) || isAncestor(*b.object, *a.object)) {
                    continue;
                }
                if (a.canvas != b.canvas && (covers(a.canvas) || covers(b.canvas))) {
                    continue;
                }
                EXPECT_FALSE(overlap(a.screen, b.screen))
                    << a.what << " " << describe(a.screen) << " overlaps " << b.what << " "
                    << describe(b.screen);
            }
        }
        if (roundInPlay) {
            checkPlayArea(all, covers);
        }
    }

    /// Keys and the dock's top (its sites and snap point) inside the main camera's picture and on
    /// the screen, and under no widget of the HUD.
    template <class Covers> void checkPlayArea(const std::vector<Widget>& all, const Covers& covers) {
        Camera* camera = findTaggedCamera(*engine, "MainCamera");
        ASSERT_NE(camera, nullptr);
        const PixelSize size = GetParam().shape.size;
        const Rect screen{0, 0, static_cast<float>(size.w), static_cast<float>(size.h)};
        const Rect world = camera->visibleWorldRect();
        const auto toScreen = [&](const Rect& r) {
            const Vec2 a = camera->worldToScreen(Vec2{r.x, r.y});
            const Vec2 b = camera->worldToScreen(Vec2{r.x + r.w, r.y + r.h});
            return Rect{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
        };
        std::vector<std::pair<std::string, Rect>> pieces;
        for (ProteinPuzzle* key : engine->findObjectsOfType<ProteinPuzzle>()) {
            // The key's solid outline: its picture's square has clear corners.
            const auto* outline = key->gameObject().getComponent<PolygonCollider2D>();
            if (outline && key->positioned) {
                const Bounds2D b = outline->bounds();
                pieces.emplace_back("key " + key->gameObject().name(),
                                    Rect{b.min().x, b.min().y, b.size().x, b.size().y});
            }
        }
        for (DockingLogicPuzzle* dock : engine->findObjectsOfType<DockingLogicPuzzle>()) {
            if (!dock->CheckPointSnap || !dock->isActiveAndEnabled()) {
                continue;
            }
            // The dock's picture runs off the bottom on purpose; its top, where keys go, must show.
            const Vec2 snap = dock->CheckPointSnap->transform().position().xy();
            pieces.emplace_back("dock top of " + dock->transform().root()->gameObject().name(),
                                Rect{snap.x - 1.8f, snap.y - 1.6f, 3.6f, 2.4f});
        }
        // Where the keys may go: under no widget, so that a key anywhere in it can be picked up.
        for (const PlayArea* area : engine->findObjectsOfType<PlayArea>()) {
            pieces.emplace_back("the keys' play area",
                                Rect{area->min.x, area->min.y, area->max.x - area->min.x, area->max.y - area->min.y});
        }
        for (const auto& [what, bounds] : pieces) {
            EXPECT_TRUE(inside(bounds, world, 0.02f)) << what << " leaves the camera's picture: world "
                                                      << describe(bounds) << " of " << describe(world);
            const Rect onScreen = toScreen(bounds);
            EXPECT_TRUE(inside(onScreen, screen)) << what << " leaves the screen: " << describe(onScreen);
            for (const Widget& w : all) {
                if (!covers(w.canvas)) {
                    EXPECT_FALSE(overlap(onScreen, w.screen, 2.0f))
                        << w.what << " " << describe(w.screen) << " covers " << what << " "
                        << describe(onScreen);
                }
            }
        }
    }

    static constexpr float kFrame = 1.0f / 30.0f;
    int64_t m_touch = 9000;
    std::unique_ptr<GameApp> app;
    Engine* engine = nullptr;
};

TEST_P(ScreenShapesTest, ShowsEverythingWholeAndApart) {
    const std::string scene = GetParam().scene;
    if (scene.rfind("Level", 0) == 0 && scene.size() == 7) {
        // A level opens with its tutorial card on a new play-through, then the round.
        seconds(1.5f);
        snapshot("start");
        ASSERT_TRUE(playUntilRoundReady()) << "the round never came into play";
        snapshot("round", true);
        return;
    }
    seconds(scene.find("Completed") != std::string::npos ? 3.0f : 1.5f);
    snapshot("screen");
}

// The privacy notice opens by touch from the settings screen, shows whole at every shape, and
// closes again; it needs no network.
class PrivacyNoticeTest : public ScreenShapesTest {};

TEST_P(PrivacyNoticeTest, OpensByTouchFromTheSettingsAndCloses) {
    seconds(1.0f);
    const auto tap = [this](const std::string& name) {
        GameObject* object = engine->find(name);
        ASSERT_NE(object, nullptr) << name;
        const auto placement = ui::placementOf(*object, GetParam().shape.size);
        ASSERT_TRUE(placement.has_value()) << name;
        const float scale =
            object->getComponentInParent<ui::Canvas>()->rootCanvas()->scaleFor(GetParam().shape.size);
        const Rect r = placement->canvasRect();
        const Vec2 centre{(r.x + r.w / 2) * scale, (r.y + r.h / 2) * scale};
        engine->service<InputService>()->injectTouchDown(++m_touch, centre);
        frames(2);
        engine->service<InputService>()->injectTouchUp(m_touch);
        frames(2);
    };
    // The notice starts hidden, so it is reached through the switch that shows it.
    auto* noticeSwitch = engine->findObjectOfType<ui::ActiveSwitch>();
    ASSERT_NE(noticeSwitch, nullptr);
    GameObject* notice = noticeSwitch->targetObject();
    ASSERT_NE(notice, nullptr);
    EXPECT_EQ(notice->name(), "Privacy Notice");
    EXPECT_FALSE(notice->activeInHierarchy());
    tap("Privacy");
    ASSERT_TRUE(notice->activeInHierarchy()) << "the Privacy button did not open the notice";
    auto* words = engine->find("Notice Text")->getComponent<ui::Text>();
    ASSERT_NE(words, nullptr);
    EXPECT_NE(words->text().find("never your name"), std::string::npos);
    EXPECT_NE(words->text().find("To stop sharing"), std::string::npos);
    snapshot("privacy_notice");
    tap("Close Notice");
    EXPECT_FALSE(notice->activeInHierarchy()) << "Close did not close the notice";
}

INSTANTIATE_TEST_SUITE_P(Settings, PrivacyNoticeTest, ::testing::ValuesIn([] {
                             std::vector<Case> cases;
                             for (const Shape& shape : kShapes) {
                                 cases.push_back({"Settings", shape});
                             }
                             return cases;
                         }()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.shape.name);
                         });

INSTANTIATE_TEST_SUITE_P(Scenes, ScreenShapesTest, ::testing::ValuesIn(allCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.scene) + "_" + info.param.shape.name;
                         });

// A key's charge signs read "+" and "-" at every quarter turn: the white bar of each "-" is drawn
// lying flat and the cross of each "+" as wide as it is tall, on the real key templates.
class UprightSignsTest : public ::testing::TestWithParam<const char*> {};

TEST_P(UprightSignsTest, EverySignReadsTheSameAtEveryQuarterTurn) {
    for (int turn : {0, 90, 180, 270}) {
        SCOPED_TRACE("turned " + std::to_string(turn));
        const std::filesystem::path dir = std::filesystem::path(QV_SCREENS_DIR) / "keys";
        std::filesystem::create_directories(dir);
        const std::filesystem::path scene =
            dir / (std::string(GetParam()) + "_" + std::to_string(turn) + ".json");
        std::ofstream(scene) << R"({"objects": [
            {"name": "Main Camera", "tag": "MainCamera", "position": [0, 0, -10],
             "components": [{"type": "Camera", "orthographicSize": 2, "backgroundColor": "#000000"}]},
            {"name": "Key", "template": "Prefabs/Keys/)"
                             << GetParam() << R"(", "rotation": )" << turn << R"(}]})";
        AppOptions options;
        options.headless = true;
        options.size = PixelSize{600, 600};
        options.scene = scene.string();
        GameApp app(options);
        ASSERT_TRUE(app.start().ok());
        Engine& engine = app.engine();
        for (int i = 0; i < 45; ++i) { // the key's arrival turn ends
            engine.frame(1.0f / 30.0f);
        }
        RenderService* render = RenderService::find(engine);
        ASSERT_NE(render, nullptr);
        const auto picture = render->renderToImage(engine);
        ASSERT_TRUE(picture.ok());
        render->requestScreenshot(
            (dir / (std::string(GetParam()) + "_" + std::to_string(turn) + ".png")).string());
        engine.frame(1.0f / 30.0f);
        Camera* camera = findTaggedCamera(engine, "MainCamera");
        ASSERT_NE(camera, nullptr);
        const float glyphRadius = 0.12f * camera->pixelsPerUnit(); // inside the sign's disc
        int signs = 0;
        for (ProteinTrigger* point : engine.findObjectsOfType<ProteinTrigger>()) {
            const Vec2 at = camera->worldToPixel(point->transform().position().xy());
            int minX = 1 << 20, maxX = -1, minY = 1 << 20, maxY = -1;
            for (int y = static_cast<int>(at.y - glyphRadius); y <= static_cast<int>(at.y + glyphRadius);
                 ++y) {
                for (int x = static_cast<int>(at.x - glyphRadius); x <= static_cast<int>(at.x + glyphRadius);
                     ++x) {
                    const Pixel p = picture.value().at(x, y);
                    if (p.r > 225 && p.g > 225 && p.b > 225) {
                        minX = std::min(minX, x);
                        maxX = std::max(maxX, x);
                        minY = std::min(minY, y);
                        maxY = std::max(maxY, y);
                    }
                }
            }
            ASSERT_GE(maxX, 0) << point->gameObject().name() << ": no sign drawn";
            const float w = static_cast<float>(maxX - minX + 1);
            const float h = static_cast<float>(maxY - minY + 1);
            if (point->charge < 0) {
                EXPECT_GT(w, 2.5f * h) << point->gameObject().name() << ": the minus is " << w << " x " << h;
            } else {
                EXPECT_NEAR(w, h, 0.2f * w)
                    << point->gameObject().name() << ": the plus is " << w << " x " << h;
            }
            ++signs;
        }
        EXPECT_GE(signs, 3);
    }
}

INSTANTIATE_TEST_SUITE_P(Keys, UprightSignsTest,
                         ::testing::Values("Amylase", "Trypsin", "Lysozyme", "Kinase", "Insulin", "Ferritin",
                                           "Collagen", "Actin"));

} // namespace
} // namespace qv::puzzle::test
