// Touch targets at a phone's and a tablet's density: every control a pupil presses on the title
// menu, the puzzle's screens and the two small modes answers presses over at least 48 dp (48/160
// inch) about its centre, however small it is drawn, unless a neighbour nearer to the press
// shares the spot. One boot per screen, geometric checks through the UI's own hit test, one
// picture and one real tap at the edge of the smallest control's target.

#include "game_app.h"

#include "platform/input/input_script.h"
#include "platform/input/input_service.h"
#include "platform/render/render_service.h"
#include "platform/scene/game_object.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_service.h"
#include "puzzle/round/spawn_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace qv::puzzle::test {
namespace {

struct Device {
    const char* name;
    PixelSize size;
    float dpi;
};

// A 5-inch full-HD phone (2203 px across its diagonal) and a 10.1-inch 2560 x 1600 tablet.
const Device kDevices[] = {{"phone_5in_1080x1920", {1080, 1920}, 441.0f},
                           {"tablet_10in_1600x2560", {1600, 2560}, 299.0f}};

const char* const kScreens[] = {"Menu",        "Settings", "Level01",      "Level01Completed",
                                "Level01Quiz", "zEnd",     "DriftDocking", "Transcription"};

struct Control {
    Component* control = nullptr;
    Rect screen;
    std::string what;
};

float distanceTo(const Rect& r, Vec2 p) {
    const float dx = std::max({r.x - p.x, 0.0f, p.x - (r.x + r.w)});
    const float dy = std::max({r.y - p.y, 0.0f, p.y - (r.y + r.h)});
    return std::sqrt(dx * dx + dy * dy);
}

class TouchTargetsTest : public ::testing::TestWithParam<Device> {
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

    /// The controls a finger can press now: switched on, on a canvas.
    [[nodiscard]] std::vector<Control> controls() const {
        std::vector<Control> out;
        const PixelSize size = GetParam().size;
        auto add = [&](Component* c, const char* kind) {
            if (!c->isActiveAndEnabled()) {
                return;
            }
            auto* canvas = c->gameObject().getComponentInParent<ui::Canvas>();
            const auto placement = ui::placementOf(c->gameObject(), size);
            if (!canvas || !canvas->isActiveAndEnabled() || !placement) {
                return;
            }
            const float scale = canvas->rootCanvas()->scaleFor(size);
            const Rect r = placement->canvasRect();
            out.push_back({c, Rect{r.x * scale, r.y * scale, r.w * scale, r.h * scale},
                           std::string(kind) + " " + c->gameObject().name()});
        };
        for (auto* b : engine->findObjectsOfType<ui::Button>()) {
            add(b, "button");
        }
        for (auto* t : engine->findObjectsOfType<ui::Toggle>()) {
            add(t, "toggle");
        }
        for (auto* s : engine->findObjectsOfType<ui::Slider>()) {
            add(s, "slider");
        }
        for (auto* d : engine->findObjectsOfType<ui::Dropdown>()) {
            add(d, "drop-down");
        }
        return out;
    }

    /// Presses at the centre of each control and 48 dp apart about it (less a pixel) must reach it,
    /// or a control at least as near to the press. Returns the smallest control.
    Control checkScreen(const std::string& screen) {
        ui::UIService* ui = ui::UIService::find(*engine);
        EXPECT_NE(ui, nullptr);
        const float minimum = ui->minimumTouchTargetPixels();
        EXPECT_NEAR(minimum, 48.0f * GetParam().dpi / 160.0f, 0.01f);
        const std::vector<Control> all = controls(); // none on a tally that moves on by itself
        Control smallest;
        for (const Control& c : all) {
            const Vec2 centre{c.screen.x + c.screen.w / 2, c.screen.y + c.screen.h / 2};
            const float reachX = std::max(c.screen.w, minimum) / 2 - 1.0f;
            const float reachY = std::max(c.screen.h, minimum) / 2 - 1.0f;
            const Vec2 probes[] = {centre, centre + Vec2{reachX, 0}, centre - Vec2{reachX, 0},
                                   centre + Vec2{0, reachY}, centre - Vec2{0, reachY}};
            for (const Vec2& p : probes) {
                const ui::UIHit hit = ui->raycast(p);
                if (hit.handler == c.control) {
                    continue;
                }
                const Control* other = nullptr;
                for (const Control& o : all) {
                    other = o.control == hit.handler ? &o : other;
                }
                EXPECT_TRUE(other != nullptr &&
                            distanceTo(other->screen, p) <= distanceTo(c.screen, p) + 0.5f)
                    << screen << ": a press at (" << p.x << ", " << p.y << ") beside " << c.what
                    << " reached "
                    << (other ? other->what
                              : (hit.graphic ? "a picture over it, " + hit.graphic->gameObject().name()
                                             : std::string("nothing")));
            }
            if (smallest.control == nullptr ||
                std::min(c.screen.w, c.screen.h) < std::min(smallest.screen.w, smallest.screen.h)) {
                smallest = c;
            }
        }
        return smallest;
    }

    std::unique_ptr<GameApp> app;
    Engine* engine = nullptr;
};

TEST_P(TouchTargetsTest, EveryControlAnswersOverAtLeast48Dp) {
    Control smallest;
    std::string smallestOn;
    for (const char* screen : kScreens) {
        SCOPED_TRACE(screen);
        ASSERT_TRUE(engine->loadSceneNow(std::string(screen)).ok());
        frames(45);
        if (std::string(screen) == "Level01") {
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
        const Control c = checkScreen(screen);
        if (c.control && (!smallest.control || std::min(c.screen.w, c.screen.h) <
                                                   std::min(smallest.screen.w, smallest.screen.h))) {
            smallest = c;
            smallestOn = screen;
        }
    }
    ASSERT_NE(smallest.control, nullptr);
    const float side = std::min(smallest.screen.w, smallest.screen.h);
    std::printf("%s: smallest control %s on %s, drawn %.0f x %.0f px (%.0f dp); touch target %.0f px\n",
                GetParam().name, smallest.what.c_str(), smallestOn.c_str(), smallest.screen.w,
                smallest.screen.h, side * 160.0f / GetParam().dpi,
                ui::UIService::find(*engine)->minimumTouchTargetPixels());

    // The settings screen drawn, and its smallest control pressed at the edge of its target.
    ASSERT_TRUE(engine->loadSceneNow(std::string("Settings")).ok());
    frames(45);
    auto* render = RenderService::find(*engine);
    ASSERT_NE(render, nullptr);
    const std::filesystem::path dir(QV_SCREENS_DIR);
    std::filesystem::create_directories(dir);
    render->requestScreenshot(
        (dir / (std::string("touch_targets_settings_") + GetParam().name + ".png")).string());
    frames(1);
    EXPECT_TRUE(render->lastScreenshotStatus().ok());
    Control toggle;
    for (const Control& c : controls()) {
        if (c.what == "toggle Quiz Toggle") {
            toggle = c;
        }
    }
    ASSERT_NE(toggle.control, nullptr);
    const bool before = static_cast<ui::Toggle*>(toggle.control)->isOn();
    const float minimum = ui::UIService::find(*engine)->minimumTouchTargetPixels();
    // Just above the switch, 48 dp about its centre less two pixels: beside it where it is drawn
    // smaller than that (the phone), on its edge where it is not (the tablet). Below it the
    // question level's drop-down is nearer.
    const Vec2 at{toggle.screen.x + toggle.screen.w / 2,
                  toggle.screen.y + toggle.screen.h / 2 + std::max(toggle.screen.h, minimum) / 2 - 2};
    auto script = parseInputScript("frame 0 touch down 1 " + std::to_string(at.x) + " " +
                                       std::to_string(at.y) + "\nframe 3 touch up 1",
                                   "tap");
    ASSERT_TRUE(script.ok());
    engine->service<InputService>()->playScript(std::move(script.value()));
    frames(6);
    EXPECT_NE(static_cast<ui::Toggle*>(toggle.control)->isOn(), before)
        << "the tap at the edge of the switch's touch target missed it";
}

INSTANTIATE_TEST_SUITE_P(Devices, TouchTargetsTest, ::testing::ValuesIn(kDevices),
                         [](const ::testing::TestParamInfo<Device>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace qv::puzzle::test
