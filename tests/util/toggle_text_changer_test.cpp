// Menu labels: a toggle's label swaps its text with the toggle, and three option labels highlight
// the one chosen, pressed through the UI with injected touches.

#include "util_fixture.h"

#include "platform/ui/text.h"
#include "util/toggle_text_changer.h"

#include <string>

namespace qv::test {
namespace {

// Drives menu labels the way a player does and checks their colour, text and toggle flags. SetUp
// builds one canvas with three option labels, which name each other, and a separate sound toggle
// with its own label. A tap passes from the input service to a Button or Toggle, whose event calls
// an operation on a ToggleTextChanger, and the tests then read the Text beside it. The options
// share state through their links, so one press can change all three.
const Color kNormal = Color::fromBytes(0x80, 0x80, 0x80);
// Both colours must match the hex strings in option(): bytes ff, d0, 00 are "#ffd000" there.
const Color kSelected = Color::fromBytes(0xff, 0xd0, 0x00);

/// An option label at canvas height `y`: a Text, a Button that presses its ToggleColor, and the
/// changer naming the two others.
std::string option(const std::string& id, int y, const std::string& other1, const std::string& other2) {
    // The id serves as name, id and label text, so the button's target is the option itself. Each
    // neighbour is given twice, as otherOption and as toggle: for "Easy", $3 puts "Normal" into
    // both otherOption1 and toggle2.
    return fill(R"({"name": "$1", "id": "$1", "components": [
        {"type": "UIRect", "anchoredPosition": [0, $2], "sizeDelta": [600, 200]},
        {"type": "Text", "text": "$1", "raycastTarget": true},
        {"type": "Button", "onClick": [{"target": "$1", "op": "ToggleColor"}]},
        {"type": "ToggleTextChanger", "colorChange": true, "normalColor": "#808080", "selectedColor": "#ffd000",
         "otherOption1": "$3", "otherOption2": "$4", "toggle2": "$3", "toggle3": "$4"}]})",
                {id, std::to_string(y), other1, other2});
}

class ToggleTextChangerTest : public UtilSceneTest {
protected:
    void SetUp() override {
        // Input has to be on, because tapOn() asserts that there is an input service.
        open({540, 960}, /*withInput=*/true);
        // The rectangles are 200 high and their centres at least 300 apart, so a tap at one centre
        // cannot land on a neighbour.
        const std::string scene = R"({"objects": [
            {"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera"}]},
            {"name": "Menu", "components": [{"type": "Canvas"}], "children": [)" +
                                  option("Easy", 500, "Normal", "Hard") + ", " +
                                  option("Normal", 200, "Easy", "Hard") + ", " +
                                  option("Hard", -100, "Easy", "Normal") + R"(,
                {"name": "Sound", "components": [
                    {"type": "UIRect", "anchoredPosition": [0, -500], "sizeDelta": [600, 200]},
                    {"type": "Image", "color": "#204060"},
                    {"type": "Toggle", "onValueChanged": [{"target": "soundLabel", "op": "ToggleText"}]}],
                 "children": [{"name": "Sound Label", "id": "soundLabel", "components": [
                    {"type": "Text", "text": "?"},
                    {"type": "ToggleTextChanger", "onText": "Sound: on", "offText": "Sound: off"}]}]}]}
        ]})";
        ASSERT_TRUE(loadScene(scene).ok());
        // One frame lets the components start before a test reads colours or sends touches.
        frames(1);
    }

    [[nodiscard]] Color colourOf(const std::string& label) const {
        return component<ui::Text>(label)->color();
    }
    void expectColours(Color easy, Color normal, Color hard) const {
        EXPECT_EQ(colourOf("Easy"), easy);
        EXPECT_EQ(colourOf("Normal"), normal);
        EXPECT_EQ(colourOf("Hard"), hard);
    }
};

TEST_F(ToggleTextChangerTest, OptionsHighlightTheOneChosenAndAllWhenItIsPressedAgain) {
    SCOPED_TRACE("at the start");
    // With nothing chosen, all three labels carry the selected colour, not the normal one.
    expectColours(kSelected, kSelected, kSelected);

    tapOn("Easy");
    expectColours(kSelected, kNormal, kNormal);
    tapOn("Normal");
    expectColours(kNormal, kSelected, kNormal);
    // Easy was not pressed again: choosing Normal has to clear its flag as well as its colour.
    EXPECT_FALSE(component<ToggleTextChanger>("Easy")->isToggledEnabled);
    EXPECT_TRUE(component<ToggleTextChanger>("Normal")->isToggledEnabled);

    tapOn("Normal");
    expectColours(kSelected, kSelected, kSelected);
    // The label has the selected colour here although its flag is off, so colour alone does not
    // tell whether an option is chosen.
    EXPECT_FALSE(component<ToggleTextChanger>("Normal")->isToggledEnabled);

    // After the reset the next press highlights that option alone again.
    tapOn("Hard");
    expectColours(kNormal, kNormal, kSelected);
    tapOn("Easy");
    expectColours(kSelected, kNormal, kNormal);
}

TEST_F(ToggleTextChangerTest, AToggleLabelSwapsItsText) {
    auto* label = component<ui::Text>("Sound Label");
    // The starting text differs from both onText and offText, so a swap made too early would show.
    EXPECT_EQ(label->text(), "?") << "nothing changes until the toggle does";
    EXPECT_EQ(component<ToggleTextChanger>("Sound Label")->thisText.get(), label);
    EXPECT_FALSE(component<ToggleTextChanger>("Sound Label")->richText) << "only option labels take it";
    // The tap goes to the toggle, not the label; onValueChanged carries it to the label by the id
    // "soundLabel".
    tapOn("Sound");
    EXPECT_EQ(label->text(), "Sound: on");
    tapOn("Sound");
    EXPECT_EQ(label->text(), "Sound: off");
}

} // namespace
} // namespace qv::test
