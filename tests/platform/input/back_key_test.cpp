// The back key: Android's back key and Escape are one press, offered newest handler first; the
// BackKey component holds the key while enabled, so a panel opened over a screen answers first.

#include "input_fixture.h"

#include "platform/input/back_key.h"

#include <string>
#include <vector>

namespace qv::test {
namespace {

/// Records which object's binding a back press reached.
class BackProbe : public Component {
public:
    // Static because the engine creates probes through addComponent, which takes no recorder. The
    // fixture points it at its own vector, and while it is null back() records nothing.
    static inline std::vector<std::string>* calls = nullptr;
    static void reflect(ComponentBuilder<BackProbe>& b) { b.op("Back", &BackProbe::back); }
    void back() {
        if (calls != nullptr) {
            calls->push_back(gameObject().name());
        }
    }
};
QV_REGISTER_COMPONENT(BackProbe);

class BackKeyTest : public InputTest {
protected:
    BackKeyTest() { BackProbe::calls = &calls; }
    // The engine lives in the base class, so probes can outlast calls. Clearing the pointer first
    // leaves them with null rather than the address of a destroyed vector.
    ~BackKeyTest() override { BackProbe::calls = nullptr; }

    // One full press: a frame with the key down, then a frame with it released, so the next call
    // starts from a key that is up. A failed assert leaves only this helper, and the calling test
    // goes on.
    void press(const char* key) {
        ASSERT_TRUE(input.injectKeyDown(key).ok());
        step();
        ASSERT_TRUE(input.injectKeyUp(key).ok());
        step();
    }

    /// An object whose BackKey calls its own probe.
    BackKey* screen(const std::string& name) {
        GameObject* o = engine.createObject(name);
        auto* probe = o->addComponent<BackProbe>();
        auto* back = o->addComponent<BackKey>();
        // The binding names the operation as reflect registers it, "Back", not as the C++ method
        // back, so the two strings must stay equal.
        back->onBack.add(BindingCall{probe->ref<Component>(), "", "Back", ArgValue{}, false});
        return back;
    }

    std::vector<std::string> calls;
};

TEST_F(BackKeyTest, EscapeAndTheAndroidBackKeyAreOnePressEach) {
    std::vector<int> seen;
    const int key = input.addBackHandler([&] {
        seen.push_back(static_cast<int>(engine.clock().frameCount()));
        return true;
    });
    press("Escape");
    press("AC Back");
    EXPECT_EQ(seen.size(), 2u);
    // Both keys in one frame, then held for a while: one press.
    ASSERT_TRUE(input.injectKeyDown("Escape").ok());
    ASSERT_TRUE(input.injectKeyDown("AC Back").ok());
    // The count goes from 2 to 3 over these five frames: neither the second key nor the holding
    // adds a press.
    step(5);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_EQ(input.backPressCount(), 3);
    input.removeBackHandler(key);
    ASSERT_TRUE(input.injectKeyUp("Escape").ok());
    ASSERT_TRUE(input.injectKeyUp("AC Back").ok());
    step();
    press("Escape");
    EXPECT_EQ(seen.size(), 3u);
    // Only the last Escape found no handler. The three earlier presses were taken, and releasing
    // the keys is not counted.
    EXPECT_EQ(input.backUnhandledCount(), 1);
}

TEST_F(BackKeyTest, TheNewestHandlerAnswersFirstAndMayPassThePressOn) {
    std::vector<std::string> order;
    // Captured by reference, so the test can change the dialog's answer between presses without
    // registering it again.
    bool dialogTakes = false;
    (void)input.addBackHandler([&] {
        order.push_back("screen");
        return true;
    });
    const int dialog = input.addBackHandler([&] {
        order.push_back("dialog");
        return dialogTakes;
    });
    press("AC Back");
    EXPECT_EQ(order, (std::vector<std::string>{"dialog", "screen"}));
    order.clear();
    dialogTakes = true;
    press("AC Back");
    EXPECT_EQ(order, (std::vector<std::string>{"dialog"}));
    order.clear();
    input.removeBackHandler(dialog);
    press("AC Back");
    EXPECT_EQ(order, (std::vector<std::string>{"screen"}));
}

TEST_F(BackKeyTest, AHandlerThatRemovesAnotherDuringThePressIsSafe) {
    std::vector<std::string> order;
    int lower = 0;
    lower = input.addBackHandler([&] {
        order.push_back("lower");
        return true;
    });
    (void)input.addBackHandler([&] {
        order.push_back("closing");
        input.removeBackHandler(lower); // a panel that takes its screen down with it
        (void)input.addBackHandler([&] {
            order.push_back("new");
            return true;
        });
        // False passes the press on, but lower is already removed and the handler added during
        // this press is not asked until the next one, so order holds "closing" alone.
        return false;
    });
    press("Escape");
    EXPECT_EQ(order, (std::vector<std::string>{"closing"}));
    order.clear();
    press("Escape");
    // The handler added last returns true, so "closing" is not reached and does not add yet
    // another handler.
    EXPECT_EQ(order, (std::vector<std::string>{"new"}));
}

TEST_F(BackKeyTest, APanelEnabledOverAScreenAnswersUntilItCloses) {
    BackKey* menu = screen("Menu");
    BackKey* panel = screen("QuitPanel");
    // QuitPanel was created after Menu, yet while its object is inactive it does not hold the key
    // and the press goes to Menu.
    panel->gameObject().setActive(false);
    step();
    press("AC Back");
    EXPECT_EQ(calls, (std::vector<std::string>{"Menu"}));
    calls.clear();
    panel->gameObject().setActive(true);
    press("AC Back");
    press("Escape");
    EXPECT_EQ(calls, (std::vector<std::string>{"QuitPanel", "QuitPanel"}));
    calls.clear();
    engine.destroy(&panel->gameObject());
    step();
    press("AC Back");
    EXPECT_EQ(calls, (std::vector<std::string>{"Menu"}));
    calls.clear();
    // A BackKey with nothing wired passes the press on.
    GameObject* empty = engine.createObject("Empty");
    // This one is enabled last and so is asked first, but Menu still gets the press.
    empty->addComponent<BackKey>();
    press("AC Back");
    EXPECT_EQ(calls, (std::vector<std::string>{"Menu"}));
    (void)menu;
}

} // namespace
} // namespace qv::test
