// Widgets authored in a scene file: bindings by name carry each widget's value, and bad fields are
// refused with the file, object, component and field named.

#include "ui_fixture.h"

#include "platform/core/log.h"
#include "platform/data/component_builder.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qv::ui::test {

/// Records what the scene's bindings deliver.
class UIProbe : public Component {
public:
    // Every binding appends here, so a single comparison checks the values, their order and that
    // nothing was reported twice.
    std::vector<std::string> calls;
    // The value is kept as a rounded whole percentage, so a small float error in the slider does
    // not change the text: 0.2499 and 0.25 both give "volume 25".
    void volume(float v) {
        calls.push_back("volume " + std::to_string(static_cast<int>(std::lround(v * 100))));
    }
    void sound(bool on) { calls.push_back(on ? "sound on" : "sound off"); }
    void level(int i) { calls.push_back("level " + std::to_string(i)); }
    // These strings are what a scene's "op" fields refer to. Renaming one here without changing
    // kScene makes the load fail.
    static void reflect(ComponentBuilder<UIProbe>& b) {
        b.op("volume", &UIProbe::volume).op("sound", &UIProbe::sound).op("level", &UIProbe::level);
    }
};
// Registration lets the loader turn the "UIProbe" type name in the scene into this class.
QV_REGISTER_COMPONENT(UIProbe);

namespace {

class SceneDataTest : public UITest {
protected:
    // Goes through a real file, so the tests cover the same path as shipped scenes. Failure is
    // returned and not asserted, because one test expects it.
    Status load(const std::string& json) {
        // The running test's name becomes the file name, so tests do not overwrite each other's
        // scenes. Several loads within one test reuse the same file.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        const std::filesystem::path dir = std::filesystem::path(QV_UI_TEST_OUTPUT_DIR) / "scenes";
        std::filesystem::create_directories(dir);
        const std::filesystem::path file = dir / (std::string(info->name()) + ".json");
        // The temporary stream closes at the end of this statement, so the text is fully written
        // before the loader opens the file.
        std::ofstream(file) << json;
        // The fixture's own canvas goes with the scene it replaces.
        canvas = nullptr;
        canvasObject = nullptr;
        Status loaded = engine.loadSceneNow(file.string());
        // The inherited pointers now follow the loaded scene, or stay null if it has no canvas.
        canvas = engine.findObjectOfType<Canvas>();
        canvasObject = canvas ? &canvas->gameObject() : nullptr;
        return loaded;
    }
};

// A canvas with a button, a slider, a toggle and a drop-down in a column, centred at canvas
// x 540 and heights 1500, 1200, 900, 600.
constexpr const char* kScene = R"({"objects": [
  {"id": "probe", "name": "Probe", "components": [{"type": "UIProbe"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
    {"id": "label", "name": "Label", "components": [
      {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [540, 1800], "sizeDelta": [600, 100]},
      {"type": "Text", "text": "Ready"}]},
    {"id": "page", "name": "Page", "components": [{"type": "ActiveSwitch"}]},
    {"name": "Go", "components": [
      {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [540, 1500], "sizeDelta": [400, 150]},
      {"type": "Image"},
      {"type": "Button", "onClick": [{"target": "label", "op": "SetText", "arg": "Go!"}, {"target": "page", "op": "Hide"}]}]},
    {"name": "Volume", "components": [
      {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [540, 1200], "sizeDelta": [800, 80]},
      {"type": "Image"},
      {"type": "Slider", "value": 0.5, "onValueChanged": {"target": "probe", "op": "volume"}}]},
    {"name": "Sound", "components": [
      {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [540, 900], "sizeDelta": [200, 100]},
      {"type": "Image"},
      {"type": "Toggle", "isOn": true, "onValueChanged": {"target": "probe", "op": "sound"}}]},
    {"name": "Level", "components": [
      {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [540, 600], "sizeDelta": [500, 100]},
      {"type": "Image"},
      {"type": "Dropdown", "options": ["GCSE", "A-level"], "captionText": "caption",
       "onValueChanged": {"target": "probe", "op": "level"}}],
     "children": [{"id": "caption", "name": "Caption", "components": [{"type": "Text"}]}]}
  ]}
]})";

TEST_F(SceneDataTest, BindingsCarryTheWidgetsValues) {
    ASSERT_TRUE(load(kScene).ok());
    step();
    auto* probe = engine.find("Probe")->getComponent<UIProbe>();
    // The caption already shows option 0 before any tap, yet the probe hears no "level 0": the
    // final list of calls would reveal it.
    EXPECT_EQ(engine.find("Caption")->getComponent<Text>()->text(), "GCSE");

    // One click runs both entries of the onClick list: the label's text changes and the page is
    // hidden.
    tap(Vec2{540, 1500});
    EXPECT_EQ(engine.find("Label")->getComponent<Text>()->text(), "Go!");
    EXPECT_EQ(engine.find("Page"), nullptr) << "hidden by its ActiveSwitch";
    // The slider is 800 wide around 540, so it starts at 140, and (340 - 140) / 800 = 0.25.
    tap(Vec2{340, 1200}); // a quarter along the slider
    tap(Vec2{540, 900});
    tap(Vec2{540, 600}); // opens the list; its second item is the second row below
    GameObject* list = engine.findObjectOfType<Dropdown>()->listObject();
    ASSERT_NE(list, nullptr);
    // Rows are children of the list, counted from 0, so child 1 is "A-level". Its place is read
    // from the live layout, which keeps the test independent of the row height.
    const Rect second = *list->transform().child(1)->gameObject().getComponent<UIRect>()->canvasRect();
    tap(Vec2{540, second.y + second.h / 2});
    // Exact equality also shows that the starting values, 0.5 and on, were not reported while
    // loading.
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"volume 25", "sound off", "level 1"}));

    // Operations by name, as other data would call them.
    const ComponentType* slider = ComponentRegistry::instance().find("Slider");
    ASSERT_NE(slider, nullptr);
    // The argument travels as an ArgValue and the component by reference, with no compile-time tie
    // to the method's name.
    slider->findOperation("SetValueWithoutNotify")->call(*engine.findObjectOfType<Slider>(), ArgValue{0.9f});
    EXPECT_FLOAT_EQ(engine.findObjectOfType<Slider>()->value(), 0.9f);
    // The value changed but the count is still 3, so the binding was not called.
    EXPECT_EQ(probe->calls.size(), 3u);
}

TEST_F(SceneDataTest, BadWidgetFieldsAreRefusedWithTheirPlace) {
    // Each row pairs one faulty component with the text its error message must contain.
    const struct {
        const char* component;
        const char* fragment;
    } cases[] = {
        {R"({"type": "Image", "fillAmount": "full"})", "fillAmount"},
        {R"({"type": "Dropdown", "options": ["a", 2]})", "options"},
        {R"({"type": "Slider", "fillRect": "nowhere"})", "fillRect"},
        {R"({"type": "Button", "onClick": {"target": "self", "op": "NoSuchOp"}})", "NoSuchOp"},
        {R"({"type": "UIRect", "pivot": [0.5]})", "pivot"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.component);
        // The object has the id "self", so the target in the Button row resolves and only its
        // operation name is wrong. The canvas is valid, which leaves the row's component as the
        // one cause of failure.
        const std::string json =
            std::string(R"({"objects": [{"id": "self", "name": "Broken", "components": [)") +
            R"({"type": "Canvas"}, )" + c.component + "]}]}";
        const Status loaded = load(json);
        // Has to stop the test here, since the checks below read an error that exists only when
        // loading failed.
        ASSERT_FALSE(loaded.ok());
        EXPECT_NE(loaded.error().find("Broken"), std::string::npos) << loaded.error();
        EXPECT_NE(loaded.error().find(c.fragment), std::string::npos) << loaded.error();
    }
}

} // namespace
} // namespace qv::ui::test
