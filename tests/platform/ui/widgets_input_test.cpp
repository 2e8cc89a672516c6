// Widgets driven by injected touches and mouse presses through the input service.

#include "ui_fixture.h"

#include "platform/input/finger_manager.h"
#include "platform/ui/button.h"
#include "platform/ui/checkbox.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/panel.h"
#include "platform/ui/slider.h"
#include "platform/ui/text.h"
#include "platform/ui/toggle.h"
#include "platform/ui/toggle_group.h"

#include <vector>

namespace qv::ui::test {
namespace {

// Puts widgets on the fixture's canvas, plays touches and mouse presses at them, and checks both
// the widget's state and what its signals reported. The ButtonTest, SliderTest and DropdownTest
// constructors build a widget and attach a handler that records into a member; the other tests
// build theirs on the bare fixture. GoogleTest constructs a new fixture object for each test, so
// widgets and records never carry over. Input is injected first and a frame is stepped before its
// effect is checked. Positions are canvas units: the 540 pixel wide screen shows 1080 units, so
// (540, 960) is injected as pixel (270, 480).
class ButtonTest : public UITest {
protected:
    ButtonTest() {
        // Spans x 340 to 740 and y 860 to 1060; the points the tests call inside or outside are
        // chosen against these edges.
        button = imageBox("Button", Vec2{540, 960}, Vec2{400, 200})->addComponent<Button>();
        (void)button->clicked.add([this] { ++clicks; });
        step();
    }
    Button* button = nullptr;
    int clicks = 0;
};

// One press gesture and the number of clicks it must produce; `mouse` selects the primary button
// and pointer moves instead of a touch.
struct PressCase {
    const char* name;
    Vec2 down;
    Vec2 move; // where the finger is moved to between down and up (same as down: no move)
    Vec2 up;
    bool mouse;
    int clicks;
};

// A click needs both ends of the press on the button. (700, 1000) is still within its edges, so
// sliding there counts, while (540, 400) lies below the bottom edge at 860. The mouse rows repeat
// two touch rows to hold both input routes to the same rule.
TEST_F(ButtonTest, ClicksOnlyWhenPressedAndReleasedInside) {
    const Vec2 inside{540, 960};
    const Vec2 alsoInside{700, 1000};
    const Vec2 outside{540, 400};
    const PressCase cases[] = {
        {"touch inside, release inside", inside, inside, inside, false, 1},
        {"mouse inside, release inside", inside, inside, inside, true, 1},
        {"slide within the button", inside, alsoInside, alsoInside, false, 1},
        {"press outside, release inside", outside, inside, inside, false, 0},
        {"drag out, release outside", inside, outside, outside, false, 0},
        {"mouse drags out, releases outside", inside, outside, outside, true, 0},
        {"press outside, release outside", outside, outside, outside, false, 0},
    };
    for (const PressCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one button, so the count restarts here; each row also ends with a
        // release, leaving no press held for the next.
        clicks = 0;
        if (c.mouse) {
            input.injectButtonDown(PointerButton::Primary, screenAt(c.down));
            step();
            input.injectPointerMove(screenAt(c.move));
            step(3);
            input.injectButtonUp(PointerButton::Primary, screenAt(c.up));
        } else {
            touchDown(c.down);
            step();
            touchMove(c.move);
            step(3);
            touchUp(c.up);
        }
        step(2);
        EXPECT_EQ(clicks, c.clicks);
    }
}

// The tint follows the press state, not just the finger: it returns to normal as soon as the
// finger leaves, before the release.
TEST_F(ButtonTest, ShadesWhilePressedAndNotWhenDisabled) {
    Image* image = button->gameObject().getComponent<Image>();
    touchDown(Vec2{540, 960});
    step();
    EXPECT_TRUE(button->isPressed());
    EXPECT_EQ(image->tint(), button->pressedColor());
    touchMove(Vec2{540, 300});
    step();
    EXPECT_FALSE(button->isPressed()) << "a finger slid off no longer presses it";
    EXPECT_EQ(image->tint(), button->normalColor());
    touchUp(Vec2{540, 300});
    step();

    button->setInteractable(false);
    // Read with no frame stepped in between, so the disabled colour has to be applied within the
    // setter itself.
    EXPECT_EQ(image->tint(), button->disabledColor());
    tap(Vec2{540, 960});
    EXPECT_EQ(clicks, 0);
    button->setInteractable(true);
    tap(Vec2{540, 960});
    EXPECT_EQ(clicks, 1);
}

// Disabling the game's finger manager must not cut off the widgets, which still have to receive
// the tap.
TEST_F(ButtonTest, WorksWithTheGamesFingerManagerSwitchedOff) {
    auto* manager = engine.createObject("Touch")->addComponent<FingerManager>();
    manager->disableInput();
    step();
    tap(Vec2{540, 960});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(engine.service<UIService>()->isFingerOnUI(0), false) << "the press is over";
}

// Clicks come on release, so ten held frames give none. Each finger's press is tracked separately:
// lifting the first clicks while the second is still down, and lifting the second clicks again.
TEST_F(ButtonTest, HoldingDoesNotRepeatAndTwoFingersClickOnce) {
    touchDown(Vec2{540, 960}, 1);
    step(10);
    EXPECT_EQ(clicks, 0);
    // The argument is not the injected touch id: the finger went down as id 1 and is asked about
    // as 0.
    EXPECT_TRUE(engine.service<UIService>()->isFingerOnUI(0));
    touchDown(Vec2{600, 960}, 2);
    step();
    touchUp(Vec2{540, 960}, 1);
    step();
    EXPECT_EQ(clicks, 1);
    touchUp(Vec2{600, 960}, 2);
    step();
    EXPECT_EQ(clicks, 2) << "each finger's own press clicks";
}

// The handler destroys the button while its own signal is being raised. From then on the test
// reads only the fixture's counter and leaves the `button` pointer alone; the second tap finds
// nothing to click.
TEST_F(ButtonTest, AClickThatDestroysTheButtonIsSafe) {
    (void)button->clicked.add([this] { engine.destroy(&button->gameObject()); });
    tap(Vec2{540, 960});
    EXPECT_EQ(clicks, 1);
    step();
    tap(Vec2{540, 960});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UITest, TheTopmostWidgetWins) {
    std::vector<std::string> log;
    // Each handler holds its own copy of `name`, because the parameter is gone by the time a tap
    // raises the signal; `log` is a reference and outlives the taps.
    auto button = [&](const std::string& name, Vec2 at, GameObject* parent = nullptr) {
        auto* b = imageBox(name, at, Vec2{300, 300}, parent)->addComponent<Button>();
        (void)b->clicked.add([&log, name] { log.push_back(name); });
        return b;
    };
    // The three 300-wide buttons overlap in a row: "back" spans x 350 to 650, "front" 450 to 750
    // and "overlay" 600 to 900. So 400 touches only "back", 550 also "front", and 700 both "front"
    // and "overlay".
    button("back", Vec2{500, 1000});
    button("front", Vec2{600, 1000}); // a later sibling draws on top
    // A second canvas of higher sort order covers both where it overlaps them.
    GameObject* overlayObject = engine.createObject("Overlay");
    overlayObject->addComponent<Canvas>()->setSortOrder(5);
    button("overlay", Vec2{750, 1000}, overlayObject);
    // A child of "back" with no handler of its own passes the press to "back".
    imageBox("icon", Vec2{0, 0}, Vec2{50, 50}, &engine.find("back")->transform().gameObject())
        ->getComponent<UIRect>()
        ->setAnchors(Vec2{0.5f, 0.5f}, Vec2{0.5f, 0.5f});
    step();

    const struct {
        Vec2 at;
        const char* expected;
    } cases[] = {
        {{400, 1000}, "back"}, {{550, 1000}, "front"}, {{700, 1000}, "overlay"}, {{500, 1000}, "front"}};
    for (const auto& c : cases) {
        log.clear();
        tap(c.at);
        // Exactly one entry proves the press did not also reach a covered button, and asserting it
        // stops the test before `log[0]` could be read from an empty list.
        ASSERT_EQ(log.size(), 1u) << c.expected;
        EXPECT_EQ(log[0], c.expected);
    }
    // The icon sits on "back" at (500, 1000) but "front" covers that point; move it clear.
    engine.find("front")->setActive(false);
    log.clear();
    tap(Vec2{500, 1000});
    EXPECT_EQ(log, std::vector<std::string>{"back"});
}

// The dialog is a later sibling than the button and covers it completely, x 140 to 940 and y 560
// to 1360. It carries no image, so the blocking comes from the panel.
TEST_F(UITest, ABlockingPanelStopsPressesBehindIt) {
    int clicks = 0;
    auto* b = imageBox("Button", Vec2{540, 960}, Vec2{300, 200})->addComponent<Button>();
    (void)b->clicked.add([&] { ++clicks; });
    GameObject* dialog = box("Dialog", Vec2{540, 960}, Vec2{800, 800});
    auto* panel = dialog->addComponent<Panel>();
    auto* inner = imageBox("Inner", Vec2{400, 150}, Vec2{200, 100}, dialog)->addComponent<Button>();
    int innerClicks = 0;
    (void)inner->clicked.add([&] { ++innerClicks; });
    step();

    tap(Vec2{540, 960});
    EXPECT_EQ(clicks, 0) << "the panel covers the button";
    EXPECT_TRUE(engine.service<UIService>()->isPointerOverUI(screenAt(Vec2{540, 960})));
    // The dialog's bottom-left corner plus the inner button's offset: 140 + 400 = 540 and 560 +
    // 150 = 710. That is below the covered button's bottom edge at 860, so only the inner button
    // can answer.
    tap(Vec2{540 - 400 + 400, 960 - 400 + 150});
    EXPECT_EQ(innerClicks, 1) << "widgets on the panel still work";

    panel->setBlocksInput(false);
    tap(Vec2{540, 960});
    EXPECT_EQ(clicks, 1);
    dialog->setActive(false);
    // Blocking is switched back on while the dialog is inactive, so the next tap shows that the
    // inactive state overrides the flag.
    panel->setBlocksInput(true);
    tap(Vec2{540, 960});
    EXPECT_EQ(clicks, 2) << "a hidden panel blocks nothing";
}

class SliderTest : public UITest {
protected:
    // Track 800 x 60 centred at (540, 960): from x = 140 to 940. Handle 80 x 80 on it.
    SliderTest() {
        GameObject* root = imageBox("Slider", Vec2{540, 960}, Vec2{800, 60});
        slider = root->addComponent<Slider>();
        GameObject* area = engine.createObject("Handle Area", &root->transform());
        area->addComponent<UIRect>()->stretch();
        GameObject* handle = engine.createObject("Handle", &area->transform());
        auto* handleRect = handle->addComponent<UIRect>();
        handleRect->setSizeDelta(Vec2{80, 80});
        handle->addComponent<Image>();
        GameObject* fill = engine.createObject("Fill", &root->transform());
        auto* fillRect = fill->addComponent<UIRect>();
        // Starts as a strip of no width on the track's left edge at full height, so any width
        // measured later comes from the slider.
        fillRect->setAnchors(Vec2{0, 0}, Vec2{0, 1});
        fillRect->setSizeDelta(Vec2{0, 0});
        fill->addComponent<Image>();
        slider->setHandleRect(handleRect);
        slider->setFillRect(fillRect);
        // Set before the handler is attached, so a change of value during set-up could not end up
        // in `values`. Ten steps over 800 units make one step 80 units long.
        slider->setRange(0.0f, 10.0f);
        (void)slider->valueChanged.add([this](float v) { values.push_back(v); });
        step();
    }
    Slider* slider = nullptr;
    std::vector<float> values;
};

TEST_F(SliderTest, TapOnTheTrackJumpsAndDraggingFollows) {
    // (340 - 140) / 800 = 0.25, which is 2.5 in the range 0 to 10 and a fill 200 units wide.
    tap(Vec2{340, 960}); // a quarter along
    EXPECT_NEAR(slider->value(), 2.5f, 1e-3f);
    ASSERT_EQ(values.size(), 1u);
    EXPECT_NEAR(values[0], 2.5f, 1e-3f);
    const Rect fill = *slider->fillRect()->canvasRect();
    EXPECT_NEAR(fill.w, 200.0f, 0.01f) << "the fill spans the value";

    // Grab the handle off its centre: no jump, then it follows the finger.
    values.clear();
    // The handle is now centred at 340 and reaches from 300 to 380, so 360 grabs it 20 units right
    // of its centre. That offset is kept: moving to 560 puts the centre at 540, and (540 - 140) /
    // 800 gives 5.
    touchDown(Vec2{360, 960});
    step();
    EXPECT_NEAR(slider->value(), 2.5f, 1e-3f);
    EXPECT_TRUE(values.empty());
    touchMove(Vec2{560, 960});
    step();
    EXPECT_NEAR(slider->value(), 5.0f, 1e-3f);
    touchMove(Vec2{2000, 960});
    step();
    EXPECT_FLOAT_EQ(slider->value(), 10.0f) << "clamped at the end";
    touchUp(Vec2{2000, 960});
    step();
    // Only the two moves notified; neither the grab nor the release added an entry.
    ASSERT_EQ(values.size(), 2u);
    EXPECT_NEAR(values[0], 5.0f, 1e-3f);
    EXPECT_FLOAT_EQ(values[1], 10.0f);
    const Rect handle = *slider->handleRect()->canvasRect();
    EXPECT_NEAR(handle.x + handle.w / 2, 940.0f, 0.01f);
}

TEST_F(SliderTest, WholeNumbersDirectionAndSilentSets) {
    slider->setWholeNumbers(true);
    slider->setDirection(SliderDirection::RightToLeft);
    // Drops anything the two settings above may have reported, so the counts below start from the
    // tap.
    values.clear();
    // Measured from the right end, (940 - 340) / 800 = 0.75, or 7.5 before rounding.
    tap(Vec2{340, 960}); // three quarters from the right end
    EXPECT_FLOAT_EQ(slider->value(), 8.0f) << "7.5 rounds half away from zero";
    slider->setValueWithoutNotify(3.0f);
    EXPECT_FLOAT_EQ(slider->value(), 3.0f);
    slider->setValue(3.0f);
    EXPECT_EQ(values.size(), 1u) << "neither the silent set nor setting the same value notifies";
    // Clamped to the top of the range; the change from 3 to 10 notifies once.
    slider->setValue(42.0f);
    EXPECT_FLOAT_EQ(slider->value(), 10.0f);
    EXPECT_EQ(values.size(), 2u);
}

TEST_F(UITest, ToggleFlipsAndSilentSetsDoNotNotify) {
    GameObject* o = imageBox("Toggle", Vec2{540, 960}, Vec2{200, 200});
    auto* toggle = o->addComponent<Toggle>();
    // Centred on the toggle's bottom-left corner, (440, 860), the tick reaches only to x 490 and y
    // 910, so the taps at (540, 960) land on the toggle's own image.
    auto* tick = imageBox("Tick", Vec2{0, 0}, Vec2{100, 100}, o)->getComponent<Image>();
    toggle->setGraphic(tick);
    std::vector<bool> changes;
    (void)toggle->valueChanged.add([&](bool on) { changes.push_back(on); });
    step();
    EXPECT_EQ(tick->drawColor().a, 0.0f) << "off hides the tick";

    tap(Vec2{540, 960});
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(tick->drawColor().a, 1.0f);
    tap(Vec2{540, 960});
    EXPECT_FALSE(toggle->isOn());
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    toggle->setIsOnWithoutNotify(true);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(tick->drawColor().a, 1.0f);
    // The silent set already turned it on, so this changes nothing and must not notify.
    toggle->setIsOn(true);
    EXPECT_EQ(changes.size(), 2u);
}

// Covers the group rules in turn: switching one on turns the previous one off, and the earlier
// toggle reports before the new one. A silent switch-off logs nothing, and whether the last lit
// toggle can be turned off depends on the group's setting.
TEST_F(UITest, CheckboxesInAGroupAndSwitchingOffWithoutNotifying) {
    auto* group = canvasObject->addComponent<ToggleGroup>();
    group->setAllowSwitchOff(true);
    std::vector<std::string> log;
    std::vector<Checkbox*> boxes;
    for (int i = 0; i < 3; ++i) {
        auto* c = imageBox("Answer" + std::to_string(i + 1),
                           Vec2{200.0f + 300.0f * static_cast<float>(i), 500}, Vec2{150, 150})
                      ->addComponent<Checkbox>();
        c->setGroup(group);
        (void)c->valueChanged.add(
            [&log, i](bool on) { log.push_back(std::to_string(i + 1) + (on ? " on" : " off")); });
        boxes.push_back(c);
    }
    step();
    tap(Vec2{200, 500});
    tap(Vec2{500, 500});
    EXPECT_EQ(log, (std::vector<std::string>{"1 on", "1 off", "2 on"})) << "one on at a time";
    EXPECT_EQ(group->activeToggle(), boxes[1]);
    log.clear();
    boxes[1]->switchOffWithoutNotify();
    EXPECT_FALSE(boxes[1]->isOn());
    EXPECT_TRUE(log.empty());
    // Nothing is on at this point, so no other box has to report "off" first.
    boxes[2]->switchOn();
    boxes[2]->switchOff();
    EXPECT_EQ(log, (std::vector<std::string>{"3 on", "3 off"}));

    group->setAllowSwitchOff(false);
    boxes[0]->switchOn();
    log.clear();
    // Taps the box that is already on; with switching off disallowed it must stay on, and without
    // a spurious notification.
    tap(Vec2{200, 500});
    EXPECT_TRUE(boxes[0]->isOn()) << "a group that does not allow it keeps its one toggle on";
    EXPECT_TRUE(log.empty());
}

class DropdownTest : public UITest {
protected:
    DropdownTest() {
        GameObject* o = imageBox("Level", Vec2{540, 1400}, Vec2{600, 120});
        dropdown = o->addComponent<Dropdown>();
        GameObject* label = engine.createObject("Caption", &o->transform());
        // The caption covers the whole drop-down, so the tests' taps at its centre also show that
        // the text does not keep them from opening it.
        label->addComponent<UIRect>()->stretch();
        caption = label->addComponent<Text>();
        dropdown->setOptions({"GCSE", "A-level", "University"});
        dropdown->setCaptionText(caption);
        (void)dropdown->valueChanged.add([this](int v) { picks.push_back(v); });
        step();
    }
    Dropdown* dropdown = nullptr;
    Text* caption = nullptr;
    std::vector<int> picks;
};

TEST_F(DropdownTest, OpensOnPressAndPicksOnPress) {
    EXPECT_EQ(dropdown->value(), 0);
    EXPECT_EQ(caption->text(), "GCSE");
    tap(Vec2{540, 1400});
    ASSERT_TRUE(dropdown->isExpanded());
    GameObject* list = dropdown->listObject();
    ASSERT_EQ(list->transform().childCount(), 3u);
    // Items stack downwards from the list's top, below the drop-down.
    const Rect second = *list->transform().child(1)->gameObject().getComponent<UIRect>()->canvasRect();
    // 1400 - 60 is the drop-down's bottom edge, so the second item lies wholly beneath it.
    EXPECT_LT(second.y + second.h, 1400.0f - 60.0f);

    tap(Vec2{540, second.y + second.h / 2});
    EXPECT_EQ(dropdown->value(), 1);
    EXPECT_EQ(picks, std::vector<int>{1});
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_EQ(dropdown->selectedText(), "A-level");
    EXPECT_EQ(caption->text(), "A-level");

    // Open, then press outside: closed, nothing picked, and nothing behind got the press.
    int behind = 0;
    auto* other = imageBox("Other", Vec2{540, 300}, Vec2{400, 200})->addComponent<Button>();
    (void)other->clicked.add([&] { ++behind; });
    step();
    tap(Vec2{540, 1400});
    ASSERT_TRUE(dropdown->isExpanded());
    // The press that closes the list is used up by closing it; only the next tap at the same point
    // reaches the button there.
    tap(Vec2{540, 300});
    EXPECT_FALSE(dropdown->isExpanded());
    EXPECT_EQ(behind, 0);
    EXPECT_EQ(picks.size(), 1u);
    tap(Vec2{540, 300});
    EXPECT_EQ(behind, 1);

    // The selection changes, yet `picks` still holds just the one entry from the earlier tap.
    dropdown->setValueWithoutNotify(2);
    EXPECT_EQ(dropdown->selectedText(), "University");
    EXPECT_EQ(picks.size(), 1u);
}

} // namespace
} // namespace qv::ui::test
