// The widget demo: the UI canvas over the media demo scene, drawn headless and written beside the
// build (ui_media_demo.png, ui_media_demo_open.png with the drop-down open and the toast shown,
// ui_demo.png on its own) to be looked at; pressed through injected touches.

#include "platform/core/log.h"
#include "platform/data/scene_loader.h"
#include "platform/input/input_service.h"
#include "platform/render/render_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/audio/audio_service.h"
#include "platform/tween/tween_service.h"
#include "platform/ui/button.h"
#include "platform/ui/canvas.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/image.h"
#include "platform/ui/panel.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv::ui::test {
namespace {

std::string outputPath(const std::string& file) { return std::string(QV_UI_TEST_OUTPUT_DIR) + "/" + file; }

// Each test gets a new fixture, so every scene starts on its own engine with nothing left from
// another test. The services are added before a scene is loaded, which lets the loaded components
// find them.
class DemoSceneTest : public ::testing::Test {
protected:
    DemoSceneTest() : input(engine.addService(std::make_unique<InputService>())) {
        TweenService::install(engine);
        AudioOptions audio;
        audio.headless = true;
        engine.addService(std::make_unique<AudioService>(audio));
        input.setScreenSize(PixelSize{540, 960});
        RenderServiceOptions options;
        options.target.size = PixelSize{540, 960};
        auto installed = RenderService::install(engine, options);
        // A constructor cannot use the ASSERT macros, so a failed install is only recorded here
        // and leaves render null. Each test therefore asserts render before it does anything else.
        EXPECT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error());
        render = installed.ok() ? installed.value() : nullptr;
    }

    // Frames advance by a fixed 1/60 s whatever the real time, so the same count brings a scene to
    // the same moment on any machine.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            engine.frame(1.0f / 60.0f);
        }
    }
    // The request is placed first, the frame that follows serves it, and only then does the status
    // speak of this picture. A save therefore also moves the scene on by one frame.
    void save(const std::string& file) {
        render->requestScreenshot(outputPath(file));
        frames(1);
        EXPECT_TRUE(render->lastScreenshotStatus().ok());
    }
    /// Taps the centre of an object's rectangle.
    void tapOn(const std::string& name) {
        GameObject* o = engine.find(name);
        ASSERT_NE(o, nullptr) << name;
        // The optional is read unchecked: the named object must carry a UIRect and sit under a
        // canvas.
        const Rect r = *o->getComponent<UIRect>()->canvasRect();
        // Canvas units become screen pixels by halving, which holds for a canvas of 1080 x 1920
        // units on this 540 x 960 screen: a centre at (540, 960) is touched at (270, 480).
        const Vec2 at = Vec2{r.x + r.w / 2, r.y + r.h / 2} * 0.5f;
        // Press and release get a frame each, so the widgets see the finger down before they see
        // it lifted.
        input.injectTouchDown(1, at);
        frames(1);
        input.injectTouchUp(1, at);
        frames(1);
    }

    // Must stay declared before input, because members are built in this order and input is bound
    // to a service that engine already holds.
    Engine engine;
    InputService& input;
    RenderService* render = nullptr;
};

TEST_F(DemoSceneTest, EveryWidgetOverTheMediaDemo) {
    ASSERT_NE(render, nullptr);
    LogCapture log;
    ASSERT_TRUE(engine.loadSceneNow(std::string(QUARVEL_ASSETS_DIR) + "/scenes/media_demo.json").ok());
    // The media demo carries the widget canvas itself.
    frames(44);
    // With the frame that save runs, the picture is taken 45 frames, or 0.75 s, after loading.
    save("ui_media_demo.png");

    // One of every widget.
    EXPECT_NE(engine.findObjectOfType<Canvas>(), nullptr);
    EXPECT_NE(engine.findObjectOfType<Panel>(), nullptr);
    EXPECT_NE(engine.findObjectOfType<Text>(), nullptr);
    auto* slider = engine.findObjectOfType<Slider>();
    // Looked up by object name, so a second Toggle elsewhere in the scene could not be checked by
    // mistake.
    auto* toggle = engine.find("Sound")->getComponent<Toggle>();
    auto* checkbox = engine.findObjectOfType<Checkbox>();
    auto* dropdown = engine.findObjectOfType<Dropdown>();
    ASSERT_TRUE(slider && toggle && checkbox && dropdown);
    EXPECT_EQ(engine.find("Docking Fill")->getComponent<Image>()->fillMethod(), FillMethod::Horizontal);
    EXPECT_EQ(engine.find("Ring Fill")->getComponent<Image>()->fillMethod(), FillMethod::Radial360);
    EXPECT_EQ(engine.find("Level Caption")->getComponent<Text>()->text(), "GCSE");
    EXPECT_FLOAT_EQ(slider->value(), 0.6f);

    // The Play button's binding shows the toast; the switch and the tick box flip.
    EXPECT_EQ(engine.find("Hint Toast"), nullptr);
    tapOn("Play");
    EXPECT_NE(engine.find("Hint Toast"), nullptr);
    tapOn("Sound Label");
    EXPECT_FALSE(toggle->isOn());
    tapOn("Hints Box");
    EXPECT_FALSE(checkbox->isOn());
    // These second taps put the tick box and the switch back on, so the next picture shows them as
    // the scene started.
    tapOn("Hints Box");
    tapOn("Sound Label");
    tapOn("Level");
    ASSERT_TRUE(dropdown->isExpanded());
    frames(2);
    save("ui_media_demo_open.png");
    EXPECT_EQ(log.count(LogLevel::Warning), 0);
    EXPECT_EQ(log.count(LogLevel::Error), 0);
    // Any captured line fails the test, whatever its level, and its text goes into the report to
    // show what was logged.
    for (const LogLine& line : log.lines()) {
        ADD_FAILURE() << line.text;
    }
}

TEST_F(DemoSceneTest, TheWidgetSceneOnItsOwn) {
    ASSERT_NE(render, nullptr);
    LogCapture log;
    ASSERT_TRUE(engine.loadSceneNow(std::string(QUARVEL_ASSETS_DIR) + "/scenes/ui_demo.json").ok());
    frames(2);
    save("ui_demo.png");
    EXPECT_EQ(log.count(LogLevel::Warning) + log.count(LogLevel::Error), 0);
}

} // namespace
} // namespace qv::ui::test
