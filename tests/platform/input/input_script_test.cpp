/*
 * Checks input scripts from text to effect: parsing turns lines into steps, each with a frame or
 * time and an input event, and playScript has the input service apply those steps as the engine
 * runs. The parse tests need no engine; they look at the returned result, which holds either the
 * script or an error message. The playback tests use the engine fixture and read the outcome
 * through the same queries and finger events as any other input. A script's frames count from the
 * moment it is played, with frame 0 being the first step after playScript.
 */
#include "input_fixture.h"

#include "platform/input/input_script.h"
#include "platform/input/tap_gesture.h"

namespace qv::test {
namespace {

// Messages are compared whole, so a change of wording in the parser must be made here too.
TEST(InputScriptParse, RefusesBadLinesNamingSourceAndLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Comment lines and blank lines count towards the reported line number, hence s.txt:3 after a
    // header. The value -4e38% is refused although a hundredth of it would fit a float. Order is
    // checked separately for frames and times: in the last case the frame line between the two
    // times does not reset the time that 0.25 is compared with.
    const std::vector<Case> cases = {
        {"touch down 1 10 10", "s.txt:1: a line starts with 'frame N' or 'time T', not 'touch'"},
        {"frame -1 quit", "s.txt:1: expected a frame number (0 or more), got '-1'"},
        {"frame 2.5 quit", "s.txt:1: expected a frame number (0 or more), got '2.5'"},
        {"time soon quit", "s.txt:1: expected a time in seconds (0 or more), got 'soon'"},
        {"frame 3", "s.txt:1: expected an event after 'frame 3'"},
        {"# header\n\nframe 1 touch down one 5 5",
         "s.txt:3: expected a touch id (a whole number), got 'one'"},
        {"frame 1 touch down 1 5", "s.txt:1: expected a position X Y, got only '5'"},
        {"frame 1 touch down 1", "s.txt:1: expected a position X Y"},
        {"frame 1 touch move 1 5 abc",
         "s.txt:1: 'abc' is not a coordinate (pixels, or a percentage like 50%)"},
        // Past a float's range: the touch would be at infinity.
        {"frame 0 touch down 1 1e300 5",
         "s.txt:1: '1e300' is not a coordinate (pixels, or a percentage like 50%)"},
        {"frame 0 pointer 10 -4e38%",
         "s.txt:1: '-4e38%' is not a coordinate (pixels, or a percentage like 50%)"},
        {"frame 1 touch hover 1 5 5", "s.txt:1: expected touch down, move, up or cancel, got 'hover'"},
        {"frame 1 touch cancel 1 5 5", "s.txt:1: unexpected '5'"},
        {"frame 1 button down left", "s.txt:1: expected button primary, secondary or middle, got 'left'"},
        {"frame 1 button press primary", "s.txt:1: expected down or up, got 'press'"},
        {"frame 1 key down Spcae", "s.txt:1: unknown key name 'Spcae'"},
        {"frame 1 key up", "s.txt:1: expected a key name"},
        {"frame 1 quit now", "s.txt:1: unexpected 'now'"},
        {"frame 1 jump", "s.txt:1: expected touch, pointer, button, key, quit or app, got 'jump'"},
        {"frame 1 app asleep", "s.txt:1: expected an app event (will-enter-background, did-enter-background, "
                               "will-enter-foreground, "
                               "did-enter-foreground, terminating, low-memory, focus-lost, focus-gained, "
                               "minimized, restored), got 'asleep'"},
        {"frame 1 app terminating now", "s.txt:1: unexpected 'now'"},
        {"frame 5 quit\nframe 4 quit", "s.txt:2: frame 4 comes after frame 5"},
        {"time 0.5 quit\nframe 1 quit\ntime 0.25 quit", "s.txt:3: time 0.25 comes after time 0.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto script = parseInputScript(c.text, "s.txt");
        ASSERT_FALSE(script.ok());
        EXPECT_EQ(script.error(), c.message);
    }
}

TEST(InputScriptParse, ReadsEveryEventKind) {
    // Also covers the looser syntax: a trailing comment, a tab between words, and a key name of
    // two words in lower case.
    auto script = parseInputScript("frame 0 touch down 3 10 50%   # comment\n"
                                   "time 0.25\tkey down left shift\n"
                                   "frame 1 button up secondary\n"
                                   "frame 1 touch up 3\n",
                                   "ok.txt");
    ASSERT_TRUE(script.ok()) << script.error();
    ASSERT_EQ(script->steps.size(), 4u);
    const InputScriptStep& down = script->steps[0];
    EXPECT_EQ(down.event.kind, InputEventKind::TouchDown);
    EXPECT_EQ(down.event.touchId, 3);
    // A percentage is kept as a fraction, 50% as 0.5, and marked relative on its own axis, so one
    // position can mix pixels and percentages. Turning it into pixels waits until the step is
    // played.
    EXPECT_EQ(down.event.position, (Vec2{10.0f, 0.5f}));
    EXPECT_FALSE(down.event.relativeX);
    EXPECT_TRUE(down.event.relativeY);
    const InputScriptStep& key = script->steps[1];
    EXPECT_EQ(key.when, InputScriptStep::When::Time);
    EXPECT_DOUBLE_EQ(key.time, 0.25);
    EXPECT_EQ(key.event.scancode, *InputService::scancodeFromName("Left Shift"));
    EXPECT_EQ(key.line, 2);
    EXPECT_EQ(script->steps[2].event.button, PointerButton::Secondary);
    // Lifts may leave out the position, and the flag tells that apart from a lift at (0,0).
    EXPECT_FALSE(script->steps[2].event.hasPosition);
    EXPECT_FALSE(script->steps[3].event.hasPosition);
}

TEST(InputScriptParse, MissingFileIsAnError) {
    auto script = loadInputScript("/nonexistent/input.txt");
    ASSERT_FALSE(script.ok());
    // There is no line to name here, so the message carries the path in brackets instead of the
    // source:line form of parse errors.
    EXPECT_EQ(script.error(), "INPUT: [/nonexistent/input.txt] cannot read the input script");
}

using InputScriptPlay = InputTest;

TEST_F(InputScriptPlay, ExampleScriptDrivesFingersKeysAndTaps) {
    auto script = loadInputScript(std::filesystem::path(QV_INPUT_TEST_DATA) / "drag_and_tap.txt");
    ASSERT_TRUE(script.ok()) << script.error();

    GameObject* touch = engine.createObject("Touch");
    auto* manager = touch->addComponent<FingerManager>();
    auto* tap = touch->addComponent<TapGesture>();
    tap->requiredTapCount = 2;
    FingerLog fingers;
    fingers.attach(*manager);
    std::vector<std::string> seen;
    (void)tap->tapped.add(
        [&](const Finger& f) { seen.push_back("double tap by " + std::to_string(f.index)); });

    // Step a few frames first: the script's clock starts when it is played.
    step(5);
    input.playScript(std::move(script.value()));
    EXPECT_TRUE(input.isPlayingScript());
    // The script quits in frame 45; the limit of 50 only keeps the test from hanging if the quit
    // does not arrive.
    for (int frame = 0; frame < 50 && !engine.quitRequested(); ++frame) {
        step();
        for (const std::string& line : fingers.take()) {
            if (line.rfind("held", 0) != 0 || frame < 4) { // drop the long tail of held lines
                seen.push_back(std::to_string(frame) + " " + line);
            }
        }
        if (input.keyWentDown("Space")) {
            seen.push_back(std::to_string(frame) + " space down");
        }
        if (input.keyWentUp("Space")) {
            seen.push_back(std::to_string(frame) + " space up");
        }
        if (engine.quitRequested()) {
            seen.push_back(std::to_string(frame) + " quit");
        }
    }
    // The tap handler writes to seen during the step, while finger lines are copied after it, so
    // "double tap by 0" stands before "18 up 0" of the same frame. The opening drag covers 54
    // pixels and is no tap; had it counted, the pair would have been complete at frame 12. The
    // touch at frame 40 is a single tap and fires nothing.
    const std::vector<std::string> expected = {
        "0 down 0 (270,480)", "0 held 0 (270,480)",  "1 held 0 (297,480)",
        "2 held 0 (324,480)", "3 up 0 (324,480)",    "10 down 0 (270,900)",
        "12 up 0 (270,900)",  "16 down 0 (270,900)", "double tap by 0",
        "18 up 0 (270,900)",  "30 space down",       "36 space up",
        "40 down 0 (10,10)",  "41 up 0 (10,10)",     "45 quit",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_FALSE(input.isPlayingScript());
}

TEST_F(InputScriptPlay, PercentagesFollowTheScreenWhenApplied) {
    // Frame 2 is the third step, so the resize below happens after the script has started but
    // before this event is due.
    auto script = parseInputScript("frame 2 touch down 1 25% 75%", "pct");
    ASSERT_TRUE(script.ok());
    input.playScript(std::move(script.value()));
    step();
    input.setScreenSize({1000, 2000});
    step();
    EXPECT_EQ(input.touchCount(), 0);
    step();
    ASSERT_EQ(input.touchCount(), 1);
    // 25% of 1000 and 75% of 2000. Had the size been taken when the script was parsed or started,
    // the touch would be at (135,720).
    EXPECT_EQ(input.touches()[0].position, (Vec2{250, 1500}));
}

TEST_F(InputScriptPlay, ClearingDropsWhatIsQueued) {
    auto script = parseInputScript("frame 1 key down A", "a");
    ASSERT_TRUE(script.ok());
    input.playScript(std::move(script.value()));
    input.injectTouchDown(1, {5, 5});
    // Drops the waiting touch and the script together, although neither has reached a frame yet.
    input.clearInjected();
    // Three steps cover frames 0 to 2, past frame 1 in which the key would have gone down.
    step(3);
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_FALSE(input.keyHeld("A"));
    EXPECT_FALSE(input.isPlayingScript());
}

} // namespace
} // namespace qv::test
