// The persistent input controller and the debug overlay: one instance across scene loads, arrow
// keys released (several at once: the later ones win on their axis), touches that begin, the dead
// zone, and the overlay's debug text.

#include "blocks/shell/input_controller.h"
#include "blocks/shell/ui.h"
#include "blocks/shell_fixture.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"

#include <vector>

namespace qv::blocks::test {
namespace {

class InputControllerTest : public ShellTest {
protected:
    InputController* makeController(InputController::Controls control) {
        GameObject* object = engine->createObject("InputController");
        auto* c = object->addComponent<InputController>();
        c->Control = control;
        return c;
    }
    void press(const char* key) {
        ASSERT_TRUE(input->injectKeyDown(key).ok());
        frames(1);
    }
    void release(const char* key) { ASSERT_TRUE(input->injectKeyUp(key).ok()); }
};

TEST_F(InputControllerTest, ReleasedArrowsRaiseTheirDirection) {
    engine->createEmptyScene("keys");
    InputController* c = makeController(InputController::Keyboard);
    std::vector<Vec2> raised;
    const EventToken token = c->OnInputAction.add([&raised](Vec2 v) { raised.push_back(v); });
    (void)token;
    frames(1);
    EXPECT_EQ(c->PreviousMove.x, 0.0f); // (1, 1, 0) until the first frame, then this frame's move

    press("Left");
    EXPECT_TRUE(raised.empty()); // a key raises on release
    release("Left");
    frames(1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_EQ(raised[0].x, -1.0f);
    EXPECT_EQ(raised[0].y, 0.0f);

    // Left and Right released together: Right comes later and wins on x; Down wins over Up.
    for (const char* key : {"Left", "Right", "Up", "Down"}) {
        ASSERT_TRUE(input->injectKeyDown(key).ok());
    }
    frames(1);
    for (const char* key : {"Left", "Right", "Up", "Down"}) {
        release(key);
    }
    frames(1);
    ASSERT_EQ(raised.size(), 2u);
    EXPECT_EQ(raised[1].x, 1.0f);
    EXPECT_EQ(raised[1].y, -1.0f);
    EXPECT_EQ(c->DeltaMove.x, 1.0f);
    frames(1);
    EXPECT_EQ(raised.size(), 2u);
    EXPECT_EQ(c->CurrentMove.x, 0.0f);
}

TEST_F(InputControllerTest, OneInstanceOutlivesSceneLoads) {
    engine->createEmptyScene("first");
    InputController* first = makeController(InputController::Keyboard);
    frames(1);
    ASSERT_EQ(InputController::IC(), first);
    engine->createEmptyScene("second");
    GameObject* copy = engine->createObject("InputController copy");
    copy->addComponent<InputController>();
    Ref<GameObject> copyRef = copy->ref();
    frames(1);
    EXPECT_EQ(InputController::IC(), first);
    EXPECT_FALSE(copyRef);
    // Raising with nobody listening does nothing.
    press("Up");
    release("Up");
    frames(1);
    EXPECT_EQ(first->CurrentMove.y, 1.0f);
}

TEST_F(InputControllerTest, BeginningTouchesRaiseTheirWorldXAndFillTheOverlay) {
    engine->createEmptyScene("touch");
    GameObject* overlay = engine->createObject("DebugOverlay");
    overlay->addComponent<ui::Canvas>();
    for (const char* name : {"Debug1", "Debug2"}) {
        GameObject* t = engine->createObject(name, &overlay->transform());
        t->addComponent<ui::Text>();
    }
    overlay->addComponent<UI>();
    InputController* c = makeController(InputController::Touch);
    std::vector<Vec2> raised;
    const EventToken token = c->OnInputAction.add([&raised](Vec2 v) { raised.push_back(v); });
    (void)token;
    frames(1);
    ASSERT_NE(UI::mUI(), nullptr);

    input->injectTouchDown(5, {540, 960});
    frames(1);
    ASSERT_EQ(raised.size(), 1u);
    EXPECT_NEAR(raised[0].x, input->screenToWorld({540, 960}).x, 1e-4);
    EXPECT_EQ(raised[0].y, 0.0f);
    EXPECT_EQ(UI::mUI()->mTextDebug2->text(), "Touch[0] (540.0,960.0) Began\n");
    frames(1); // held: nothing new begins
    EXPECT_EQ(raised.size(), 1u);
    UI::mUI()->TextDebug1("fps 60");
    EXPECT_EQ(UI::mUI()->mTextDebug1->text(), "fps 60");
}

TEST_F(InputControllerTest, DeadZone) {
    engine->createEmptyScene("dead zone");
    InputController* c = makeController(InputController::Keyboard);
    struct Case {
        float in;
        float out;
    };
    for (const Case k :
         {Case{0.1f, 0.0f}, Case{0.2f, 0.0f}, Case{-0.2f, 0.0f}, Case{0.21f, 0.21f}, Case{-0.9f, -0.9f}}) {
        EXPECT_EQ(c->AdjustDeadZone(k.in), k.out) << k.in;
    }
}

} // namespace
} // namespace qv::blocks::test
