// A press belongs to the UI or to the game, never to both: a canvas button over a key that fingers
// can select and drag, on real physics, with the game's finger manager and a screen-wide tap.

#include "ui_fixture.h"

#include "platform/input/draggable.h"
#include "platform/input/finger_manager.h"
#include "platform/input/selectable.h"
#include "platform/input/tap_gesture.h"
#include "platform/physics/physics.h"
#include "platform/ui/button.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/panel.h"
#include "platform/ui/text.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qv::ui::test {
namespace {

// Screen pixels on 540 x 960 (canvas scale 0.5; default world camera: 96 pixels per world unit,
// world origin at the screen's centre).
//   key:    2 x 2 world units at the origin, screen x 174..366, y 384..576
//   button: canvas centre (540, 760), 400 x 200 canvas units, screen x 170..370, y 330..430
const Vec2 kOnButtonAndKey{270, 410};
// Lies inside the key, which reaches up to y 576, and 90 pixels above the button's upper edge at
// 430.
const Vec2 kOnKeyOnly{270, 520};
// In canvas units, unlike the two points above: at half scale this is the screen point (270, 380).
const Vec2 kButtonCentreCanvas{540, 760};

// Undoes the default camera's mapping: the screen centre gives (0, 0), and the key's upper right
// corner (366, 576) gives (1, 1).
Vec2 worldOf(Vec2 screen) { return Vec2{(screen.x - 270.0f) / 96.0f, (screen.y - 480.0f) / 96.0f}; }

// Puts a button over part of a key and records what each side receives. Presses enter through the
// input service, and a step lets the UI and the game react to them. The log holds finger events
// and selections, and the counters hold clicks, taps and two-finger moves.
class UIBlocksGameTest : public UITest {
protected:
    UIBlocksGameTest() {
        // With gravity off, a change in the key's position can be put down to a drag alone.
        engine.addService(std::make_unique<PhysicsService>()).setGravity({0.0f, 0.0f});
        // The recorders are attached before the key is created. The tests rely on the resulting
        // order, in which "down" is logged ahead of "selected by".
        manager = engine.createObject("Touch")->addComponent<FingerManager>();
        (void)manager->fingerDown.add([this](const Finger& f) { record("down", f); });
        (void)manager->fingerHeld.add([this](const Finger& f) { record("held", f); });
        (void)manager->fingerUp.add([this](const Finger& f) { record("up", f); });
        (void)manager->twoFingerMove.add([this](const TwoFingerMove&) { ++twoFingerMoves; });
        // The tap listener covers the whole screen and needs no object under the finger, so it
        // would notice a press that missed the key but still reached the game.
        auto* taps = engine.createObject("Taps")->addComponent<TapGesture>();
        (void)taps->tapped.add([this](const Finger&) { ++tapCount; });

        GameObject* k = engine.createObject("Key");
        // Two world units are 192 pixels, which gives the key its 174..366 span across the screen.
        k->addComponent<BoxCollider2D>()->setSize(Vec2{2.0f, 2.0f});
        key = k->addComponent<Selectable>();
        k->addComponent<Draggable>();
        (void)key->selected.add(
            [this](const Finger& f) { log.push_back("selected by " + std::to_string(f.index)); });

        buttonObject = imageBox("Button", kButtonCentreCanvas, Vec2{400, 200});
        button = buttonObject->addComponent<Button>();
        (void)button->clicked.add([this] { ++clicks; });
        // One frame passes with the finished scene before the first press is injected.
        step();
    }

    // The finger's index comes last in the text, and the two-finger test depends on that to tell
    // whose event a line is.
    void record(const char* what, const Finger& f) {
        log.push_back(std::string(what) + " " + std::to_string(f.index));
    }

    [[nodiscard]] Vec2 keyAt() const { return key->transform().position().xy(); }

    // Primary-button presses of the mouse (finger 0) or of touch `id`.
    void down(bool mouse, Vec2 screen, int64_t id = 1) {
        // The mouse has no touch id, so the id is ignored on this path. Both kinds of press appear
        // as finger 0 when nothing else is down.
        if (mouse) {
            input.injectButtonDown(PointerButton::Primary, screen);
        } else {
            input.injectTouchDown(id, screen);
        }
    }
    void move(bool mouse, Vec2 screen, int64_t id = 1) {
        if (mouse) {
            input.injectPointerMove(screen);
        } else {
            input.injectTouchMove(id, screen);
        }
    }
    void up(bool mouse, Vec2 screen, int64_t id = 1) {
        if (mouse) {
            input.injectButtonUp(PointerButton::Primary, screen);
        } else {
            input.injectTouchUp(id, screen);
        }
    }

    FingerManager* manager = nullptr;
    Selectable* key = nullptr;
    GameObject* buttonObject = nullptr;
    Button* button = nullptr;
    std::vector<std::string> log; // finger events and selections, in order
    int clicks = 0;
    int tapCount = 0;
    int twoFingerMoves = 0;
};

// The first point is where the press begins and the last is also where it is lifted, so a path
// must not be empty.
struct PathCase {
    const char* name;
    bool mouse;
    std::vector<Vec2> path; // where it goes down, then where it is moved to, frame by frame
};

TEST_F(UIBlocksGameTest, APressThatBeginsOnTheButtonNeverReachesTheGame) {
    const PathCase cases[] = {
        {"touch held on the button", false, {kOnButtonAndKey, kOnButtonAndKey}},
        {"mouse held on the button", true, {kOnButtonAndKey, kOnButtonAndKey}},
        {"touch slides off the button across the key", false, {kOnButtonAndKey, kOnKeyOnly, {300, 560}}},
        {"mouse slides off the button across the key", true, {kOnButtonAndKey, kOnKeyOnly, {300, 560}}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases run in one fixture, so what the last one recorded must go before the next
        // begins.
        log.clear();
        clicks = 0;
        tapCount = 0;
        down(c.mouse, c.path.front());
        step();
        EXPECT_TRUE(button->isPressed());
        // Asked by finger index, not by the injected id: the touch has id 1 but is finger 0.
        EXPECT_TRUE(input.isTouchClaimed(0));
        EXPECT_TRUE(UIService::find(engine)->isFingerOnUI(0));
        for (size_t i = 1; i < c.path.size(); ++i) {
            // Once the press belongs to the button, moving over the bare key must not hand it to
            // the game.
            move(c.mouse, c.path[i]);
            step();
        }
        up(c.mouse, c.path.back());
        // A second frame gives a late tap or selection the chance to show up before the checks.
        step(2);
        // A click needs the release on the button as well as the press, so the sliding cases
        // expect none.
        const bool liftedOnButton = c.path.back() == kOnButtonAndKey;
        EXPECT_EQ(clicks, liftedOnButton ? 1 : 0);
        EXPECT_TRUE(log.empty()) << "no finger event and no selection, first is "
                                 << (log.empty() ? "" : log[0]);
        // The key is not put back between cases, so it has to be at the origin after each of them.
        EXPECT_EQ(keyAt(), Vec2{}) << "the key was not dragged";
        EXPECT_FALSE(key->isSelected());
        EXPECT_EQ(tapCount, 0) << "a button press is no tap on the game";
    }
}

TEST_F(UIBlocksGameTest, APressThatBeginsOnTheGameSelectsAndDragsEvenAcrossTheButton) {
    const PathCase cases[] = {
        {"touch beside the button, dragged clear", false, {kOnKeyOnly, {400, 650}, {420, 700}}},
        {"mouse beside the button, dragged clear", true, {kOnKeyOnly, {400, 650}, {420, 700}}},
        {"touch dragged across the button and lifted on it",
         false,
         {kOnKeyOnly, {270, 380}, {270, 250}, {270, 380}}},
        {"mouse dragged across the button and lifted on it",
         true,
         {kOnKeyOnly, {270, 380}, {270, 250}, {270, 380}}},
    };
    for (const PathCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has dragged the key away. The step after this lets the move take effect
        // before the new press looks for what lies under it.
        key->transform().setPosition(Vec3{0.0f, 0.0f, 0.0f});
        step();
        log.clear();
        clicks = 0;
        down(c.mouse, c.path.front());
        step();
        // The first "held" arrives in the same frame as "down". A mismatch stops the test, because
        // the drag checks mean nothing if the key was not picked up.
        ASSERT_EQ(log, (std::vector<std::string>{"down 0", "selected by 0", "held 0"}));
        EXPECT_FALSE(input.isTouchClaimed(0));
        EXPECT_FALSE(UIService::find(engine)->isFingerOnUI(0));
        for (size_t i = 1; i < c.path.size(); ++i) {
            move(c.mouse, c.path[i]);
            step();
            EXPECT_FALSE(button->isPressed()) << "step " << i;
            // The key moves by the finger's whole travel since the press, keeping the offset at
            // which it was grabbed. From (270, 520) to (400, 650) is 130 pixels each way, or 130 /
            // 96 = 1.354 units.
            const Vec2 expected = worldOf(c.path[i]) - worldOf(c.path.front());
            EXPECT_NEAR(keyAt().x, expected.x, 1e-3f) << "step " << i;
            EXPECT_NEAR(keyAt().y, expected.y, 1e-3f) << "step " << i;
        }
        up(c.mouse, c.path.back());
        step();
        // Only the last entry is compared, since the number of "held" lines grows with the length
        // of the path.
        EXPECT_EQ(log.back(), "up 0");
        EXPECT_FALSE(key->isSelected());
        EXPECT_EQ(clicks, 0) << "a drag of the game lifted on the button does not click it";
    }
}

// Declared ahead because CoverCase takes this class in its setup function, while the class itself
// names CoverCase as its parameter.
class UICoverTest;

// One way of changing what lies over the key, with the owner of the press that should result. The
// name becomes part of the test's name, so it may hold only letters, digits and underscores.
struct CoverCase {
    const char* name;
    /// Changes the scene before the press at kOnButtonAndKey.
    std::function<void(UICoverTest&)> setup;
    bool blocks;
};

// GoogleTest finds this overload through the argument's namespace and prints the case's name in
// reports instead of the object's raw bytes.
void PrintTo(const CoverCase& c, std::ostream* os) { *os << c.name; }

// Runs the button-over-key scene once per CoverCase. The setups are plain lambdas and not members,
// so the fixture members they change are made public here.
class UICoverTest : public UIBlocksGameTest, public ::testing::WithParamInterface<CoverCase> {
public:
    using UIBlocksGameTest::button;
    using UIBlocksGameTest::buttonObject;
    using UITest::canvas;
    using UITest::canvasObject;

    /// A UI object where the button is, with the button hidden.
    GameObject* coverInsteadOfTheButton(const char* name) {
        // The button must be out of the way, or it would take the press itself and hide what the
        // new cover does.
        buttonObject->setActive(false);
        return box(name, kButtonCentreCanvas, Vec2{400, 200});
    }
};

TEST_P(UICoverTest, OnlyARaycastTargetOfAnActiveCanvasTakesThePress) {
    const CoverCase& c = GetParam();
    c.setup(*this);
    // The setup's change gets a frame of its own, so the press meets the scene as changed.
    step();
    down(false, kOnButtonAndKey);
    step();
    EXPECT_EQ(input.isTouchClaimed(0), c.blocks);
    // Claimed and selected are checked as opposites: the press must reach exactly one side, never
    // both or neither.
    EXPECT_EQ(key->isSelected(), !c.blocks);
    up(false, kOnButtonAndKey);
    step();
    // Clicks are left unchecked when the press is blocked, because only some covers are clickable:
    // the plain button counts one, while a button that is not interactable blocks without a click.
    if (c.blocks) {
        EXPECT_TRUE(log.empty());
    } else {
        EXPECT_EQ(log, (std::vector<std::string>{"down 0", "selected by 0", "held 0", "up 0"}));
        EXPECT_EQ(clicks, 0);
    }
}

// The flag at the end of each case says whether the cover takes the press. Inactive objects, a
// disabled canvas and graphics that opt out let it through to the key. The last argument names
// each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Covers, UICoverTest,
    ::testing::Values(
        CoverCase{"button", [](UICoverTest&) {}, true},
        CoverCase{"button_not_interactable", [](UICoverTest& t) { t.button->setInteractable(false); }, true},
        CoverCase{"canvas_object_inactive", [](UICoverTest& t) { t.canvasObject->setActive(false); }, false},
        CoverCase{"canvas_switched_off", [](UICoverTest& t) { t.canvas->setEnabled(false); }, false},
        CoverCase{"button_object_inactive", [](UICoverTest& t) { t.buttonObject->setActive(false); }, false},
        CoverCase{"image_not_a_raycast_target",
                  [](UICoverTest& t) { t.buttonObject->getComponent<Image>()->setRaycastTarget(false); },
                  false},
        CoverCase{"plain_image_catching_the_pointer",
                  [](UICoverTest& t) { t.coverInsteadOfTheButton("Picture")->addComponent<Image>(); }, true},
        CoverCase{"blocking_panel",
                  [](UICoverTest& t) { t.coverInsteadOfTheButton("Pause")->addComponent<Panel>(); }, true},
        CoverCase{"panel_that_lets_presses_through",
                  [](UICoverTest& t) {
                      // The panel is still active and in place. Only its blocking is turned off,
                      // so this separates being shown from taking presses.
                      t.coverInsteadOfTheButton("Frame")->addComponent<Panel>()->setBlocksInput(false);
                  },
                  false}),
    [](const ::testing::TestParamInfo<CoverCase>& info) { return std::string(info.param.name); });

// The order of the two touches decides which finger index each one gets, and sameFrame removes the
// step between them.
struct TwoFingerCase {
    const char* name;
    bool buttonFirst;
    bool sameFrame;
};

TEST_F(UIBlocksGameTest, OneFingerOnTheButtonAndOneOnTheGame) {
    const TwoFingerCase cases[] = {
        {"button first", true, false},
        {"key first", false, false},
        {"both in one frame", true, true},
    };
    for (const TwoFingerCase& c : cases) {
        SCOPED_TRACE(c.name);
        key->transform().setPosition(Vec3{0.0f, 0.0f, 0.0f});
        step();
        log.clear();
        clicks = 0;
        twoFingerMoves = 0;
        // The ids differ from the finger indices 0 and 1 on purpose, so mixing up the two kinds of
        // number would show.
        const int64_t uiTouch = 10;
        const int64_t gameTouch = 20;
        if (c.buttonFirst) {
            input.injectTouchDown(uiTouch, kOnButtonAndKey);
        } else {
            input.injectTouchDown(gameTouch, kOnKeyOnly);
        }
        if (!c.sameFrame) {
            step();
        }
        if (c.buttonFirst) {
            input.injectTouchDown(gameTouch, kOnKeyOnly);
        } else {
            input.injectTouchDown(uiTouch, kOnButtonAndKey);
        }
        step();
        // Indices go by order of arrival, even within one frame: with the button pressed first,
        // the UI has finger 0 and the game finger 1.
        const int gameFinger = c.buttonFirst ? 1 : 0;
        const int uiFinger = 1 - gameFinger;
        EXPECT_TRUE(input.isTouchClaimed(uiFinger));
        EXPECT_FALSE(input.isTouchClaimed(gameFinger));
        EXPECT_TRUE(button->isPressed());
        EXPECT_EQ(key->selectingFinger(), gameFinger);

        // From (270, 520) this is 100 pixels each way, so the key should move 100 / 96, about
        // 1.042 units, while the other finger stays on the button.
        input.injectTouchMove(gameTouch, Vec2{370, 620});
        step();
        EXPECT_NEAR(keyAt().x, 100.0f / 96.0f, 1e-3f);
        EXPECT_NEAR(keyAt().y, 100.0f / 96.0f, 1e-3f);
        // The UI's finger is lifted first, to show that its release clicks the button and does not
        // let go of the key.
        input.injectTouchUp(uiTouch, kOnButtonAndKey);
        step();
        EXPECT_EQ(clicks, 1);
        EXPECT_TRUE(key->isSelected()) << "the game's finger still holds the key";
        input.injectTouchUp(gameTouch);
        step();
        EXPECT_FALSE(key->isSelected());

        const std::string game = std::to_string(gameFinger);
        for (const std::string& line : log) {
            // Compares the end of each line with the game finger's index: for finger 1, "held 1"
            // passes and "held 0" fails.
            EXPECT_EQ(line.substr(line.size() - game.size()), game) << line << ": only the game's finger";
        }
        EXPECT_EQ(log.front(), "down " + game);
        EXPECT_EQ(log.back(), "up " + game);
        EXPECT_EQ(twoFingerMoves, 0) << "one finger on the UI and one on the game are no two-finger move";
    }
}

TEST_F(UIBlocksGameTest, AWidgetTheGameShowsUnderItsFingerDoesNotTakeThatFinger) {
    // The game answers a finger down by showing a button right under it (a menu at the touch).
    GameObject* popupButton = imageBox("AtTheTouch", Vec2{540, 1080}, Vec2{200, 200});
    // At half scale the button covers x 220..320 and y 490..590, so it lies right under kOnKeyOnly
    // once it is shown.
    auto* shown = popupButton->addComponent<Button>();
    int shownClicks = 0;
    (void)shown->clicked.add([&] { ++shownClicks; });
    // Hidden until the game's own finger-down listener shows it, which happens after the UI has
    // had its chance to claim that press.
    popupButton->setActive(false);
    (void)manager->fingerDown.add([popupButton](const Finger&) { popupButton->setActive(true); });
    step();

    input.injectTouchDown(1, kOnKeyOnly);
    step();
    EXPECT_TRUE(popupButton->activeSelf());
    EXPECT_TRUE(key->isSelected());
    EXPECT_FALSE(shown->isPressed()) << "the finger went down on the game and stays the game's";
    input.injectTouchUp(1, kOnKeyOnly);
    // Lifting over the shown button must not click it, because the press never began there.
    step();
    EXPECT_EQ(shownClicks, 0);
    EXPECT_EQ(log.back(), "up 0");

    // The next press there is the button's.
    log.clear();
    // The button is still showing, as nothing hides it again. It now covers the key before the
    // finger lands, so the same point gives the opposite result.
    input.injectTouchDown(2, kOnKeyOnly);
    step();
    input.injectTouchUp(2, kOnKeyOnly);
    step();
    EXPECT_EQ(shownClicks, 1);
    // Clearing the log before this press means that any entry here would come from the second
    // touch.
    EXPECT_TRUE(log.empty());
}

TEST_F(UIBlocksGameTest, APressOutsideAnOpenDropDownClosesItAndIsSpent) {
    // At half scale the drop-down's box covers y 870..930, well above the key, so opening it does
    // not touch the game's objects.
    GameObject* o = imageBox("Level", Vec2{540, 1800}, Vec2{600, 120});
    auto* dropdown = o->addComponent<Dropdown>();
    GameObject* label = engine.createObject("Caption", &o->transform());
    // The caption fills its parent, so the text has a rectangle to be laid out in.
    label->addComponent<UIRect>()->stretch();
    dropdown->setCaptionText(label->addComponent<Text>());
    dropdown->setOptions({"GCSE", "A-level", "University"});
    step();
    // The point is given in canvas units and has to be converted, while kOnKeyOnly below is
    // already in screen pixels.
    input.injectTouchDown(1, screenAt(Vec2{540, 1800}));
    step();
    input.injectTouchUp(1);
    step();
    // Everything below depends on an open list, so the test stops here if the tap did not open it.
    ASSERT_TRUE(dropdown->isExpanded());
    EXPECT_TRUE(log.empty());

    input.injectTouchDown(2, kOnKeyOnly);
    step();
    EXPECT_FALSE(dropdown->isExpanded());
    // Finger 0 again, although the touch has id 2: the first touch was lifted, so its index is
    // free for reuse. The claim is what keeps the press from the key.
    EXPECT_TRUE(input.isTouchClaimed(0));
    EXPECT_FALSE(key->isSelected()) << "the press that closed the list selects nothing";
    input.injectTouchUp(2);
    step();
    // Checked after the release too, so neither the "down" nor the "up" of the closing press may
    // reach the game.
    EXPECT_TRUE(log.empty());

    // The same point as before, this time with no list open, which shows that the earlier claim
    // ended with its own press.
    input.injectTouchDown(3, kOnKeyOnly);
    step();
    EXPECT_TRUE(key->isSelected()) << "with the list closed the key takes presses again";
    input.injectTouchUp(3);
    step();
}

} // namespace
} // namespace qv::ui::test
