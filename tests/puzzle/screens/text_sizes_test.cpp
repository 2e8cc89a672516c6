// Text sizes at a phone's and a tablet's density: every text the game draws, on every shipped
// screen and on every panel those screens can show (dialogs, notices, hints, the pause panel, the
// falling-block game's cards and shop, a drop-down's open list), is laid out at least 12 sp high,
// the smallest body text of Android's type scale (Material Design's "Body small"; sp equals dp at
// the default font scale). The size checked is the one the text was last drawn at, after best fit
// and the canvas's scaling, so a text squeezed by best fit below the minimum fails too. One boot
// per device, geometric checks only: the pictures to look at come from the headless runner.

#include "game_app.h"

#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/text.h"
#include "puzzle/round/hints_display.h"
#include "puzzle/round/spawn_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

// Named apart from the other screen tests: they are compiled together in unity builds.
namespace qv::puzzle::test::text_sizes {
namespace {

/// The smallest readable text, in scale-independent pixels (1/160 inch at the default font scale).
constexpr float kMinimumTextSp = 12.0f;

struct Device {
    const char* name;
    PixelSize size;
    float dpi;
};

// A 5-inch full-HD phone and a 10.1-inch 2560 x 1600 tablet, upright as the app runs on them.
const Device kDevices[] = {{"phone_5in_1080x1920", {1080, 1920}, 441.0f},
                           {"tablet_10in_1600x2560", {1600, 2560}, 299.0f}};

// Every screen of the build list a pupil can reach (the boot screen only passes through).
const char* const kScreens[] = {
    "Menu",         "Settings",         "TutorialDrag", "TutorialRotate", "TutorialCharges",
    "Level01",      "Level01Completed", "Level01Quiz",  "Level02",        "Level02Completed",
    "Level02Quiz",  "Level03",          "Level03Quiz",  "Level04",        "Level04Completed",
    "Level05",      "Level05Quiz",      "zEnd",         "01a Start",      "01b Options",
    "01c LogBook",  "02 Level_01",      "03a EndGame",  "Level",          "GameOver",
    "DriftDocking", "Transcription"};

std::string pathOf(const GameObject& object) {
    std::string path = object.name();
    for (const Transform* t = object.transform().parent(); t; t = t->parent()) {
        path = t->gameObject().name() + "/" + path;
    }
    return path;
}

class TextSizesTest : public ::testing::TestWithParam<Device> {
protected:
    void SetUp() override {
        AppOptions options;
        options.headless = true;
        options.size = GetParam().size;
        options.dpi = GetParam().dpi;
        app = std::make_unique<GameApp>(options);
        const Status started = app->start();
        ASSERT_TRUE(started.ok()) << (started.ok() ? "" : started.error());
        engine = &app->engine();
        frames(2);
    }

    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine->frame(1.0f / 30.0f);
        }
    }

    /// The smallest whole pixel size that still reads as the minimum on this screen (text is drawn
    /// at whole pixel sizes: a size a fraction of a pixel short of the minimum is the nearest).
    [[nodiscard]] int minimumPixels() const {
        return static_cast<int>(std::floor(kMinimumTextSp * GetParam().dpi / kDensityDpi));
    }

    /// Checks every text drawn now; `state` names the screen and what is open on it.
    void measure(const std::string& state) {
        for (ui::Text* text : engine->findObjectsOfType<ui::Text>()) {
            const auto* canvas = text->gameObject().getComponentInParent<ui::Canvas>();
            const TextMetrics& drawn = text->lastMetrics();
            if (!text->isActiveAndEnabled() || !canvas || !canvas->isActiveAndEnabled() ||
                text->text().empty() || drawn.fontSize <= 0 || text->drawColor().a < 0.05f) {
                continue;
            }
            const float sp = static_cast<float>(drawn.fontSize) * kDensityDpi / GetParam().dpi;
            // Each text is reported once, where it was first seen too small.
            if (drawn.fontSize < minimumPixels() &&
                reported.insert(engine->activeSceneName() + ": " + pathOf(text->gameObject())).second) {
                ADD_FAILURE() << state << ": \"" << pathOf(text->gameObject()) << "\" (\""
                              << text->text().substr(0, 40) << "\") is drawn " << drawn.fontSize
                              << " px = " << sp << " sp high, under " << kMinimumTextSp << " sp (authored "
                              << text->fontSize()
                              << (text->bestFit() ? ", best fit down to " + std::to_string(text->minSize())
                                                  : std::string())
                              << ")";
            }
            if (smallestSp == 0.0f || sp < smallestSp) {
                smallestSp = sp;
                smallestWhat = state + ": " + pathOf(text->gameObject());
            }
        }
    }

    /// Shows, one at a time, each object of the scene that is switched off and holds texts (a
    /// dialog, a card, a notice, a panel), with whatever inside it is switched off and holds texts
    /// too, and checks it once it has settled (cards pop in).
    void measurePanels(const std::string& screen) {
        std::vector<GameObject*> panels;
        for (ui::Text* text : engine->findObjectsOfType<ui::Text>(true)) {
            GameObject* top = nullptr;
            for (Transform* t = &text->gameObject().transform(); t; t = t->parent()) {
                top = t->gameObject().activeSelf() ? top : &t->gameObject();
            }
            if (top && std::find(panels.begin(), panels.end(), top) == panels.end()) {
                panels.push_back(top);
            }
        }
        for (GameObject* panel : panels) {
            std::vector<GameObject*> shownNow;
            for (ui::Text* text : engine->findObjectsOfType<ui::Text>(true)) {
                std::vector<GameObject*> chain;
                bool inside = false;
                for (Transform* t = &text->gameObject().transform(); t; t = t->parent()) {
                    chain.push_back(&t->gameObject());
                    inside = inside || &t->gameObject() == panel;
                    if (&t->gameObject() == panel) {
                        break;
                    }
                }
                for (auto it = chain.rbegin(); inside && it != chain.rend(); ++it) {
                    if (!(*it)->activeSelf()) {
                        (*it)->setActive(true);
                        shownNow.push_back(*it);
                    }
                }
            }
            frames(20);
            measure(screen + " with " + pathOf(*panel) + " shown");
            for (auto it = shownNow.rbegin(); it != shownNow.rend(); ++it) {
                (*it)->setActive(false);
            }
        }
    }

    static constexpr float kDensityDpi = 160.0f;
    std::unique_ptr<GameApp> app;
    Engine* engine = nullptr;
    float smallestSp = 0.0f;
    std::string smallestWhat;
    std::set<std::string> reported;
};

TEST_P(TextSizesTest, EveryTextIsAtLeast12SpOnEveryScreen) {
    for (const char* screen : kScreens) {
        SCOPED_TRACE(screen);
        ASSERT_TRUE(engine->loadSceneNow(std::string(screen)).ok());
        frames(45);
        if (engine->findObjectOfType<SpawnManager>()) {
            // The round's HUD, once the tutorial card has gone.
            for (int i = 0; i < 600; ++i) {
                auto* s = engine->findObjectOfType<SpawnManager>();
                if (s && s->roundsSpawned() > 0) {
                    break;
                }
                frames(1);
            }
            frames(30);
        }
        measure(screen);
        if (auto* hints = engine->findObjectOfType<HintsDisplay>()) {
            hints->DisplayHintInfo();
            frames(20);
            measure(std::string(screen) + " with its hint open");
            hints->DeleteHintInfo();
        }
        for (ui::Dropdown* list : engine->findObjectsOfType<ui::Dropdown>()) {
            list->show();
            frames(2);
            measure(std::string(screen) + " with the list of " + pathOf(list->gameObject()) + " open");
            list->hide();
        }
        measurePanels(screen);
    }
    ASSERT_GT(smallestSp, 0.0f) << "no text was drawn";
    std::printf("%s: smallest text %.1f sp (%s); minimum %d px\n", GetParam().name, smallestSp,
                smallestWhat.c_str(), minimumPixels());
}

INSTANTIATE_TEST_SUITE_P(Devices, TextSizesTest, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<Device>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace qv::puzzle::test::text_sizes
