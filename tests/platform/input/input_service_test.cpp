/*
 * Checks what the input service shows in each frame for touches, keys, pointer buttons, screen
 * size and world conversion. Input arrives by two routes, the inject calls and events pushed on
 * SDL's queue, and both wait until step() runs a frame; the queries then describe that frame until
 * the next step. Changes that would hide each other within one frame, such as a press and its
 * release, are spread over several frames. Screen positions are pixels with y up from the bottom,
 * while SDL's have y down, so the SDL tests expect flipped values.
 */
#include "input_fixture.h"

#include "platform/render/camera.h"
#include "platform/render/render_service.h"

#include <SDL.h>

#include <optional>

namespace qv::test {
namespace {

struct Seen {
    TouchPhase phase;
    Vec2 position;
};

// Copies the two fields out, so a test holds no pointer into the service across steps. Empty means
// that no listed touch has this index; a touch in its Ended frame is still listed.
std::optional<Seen> touchOf(const InputService& input, int fingerIndex) {
    if (const Touch* t = input.findTouch(fingerIndex)) {
        return Seen{t->phase, t->position};
    }
    return std::nullopt;
}

using InputServiceTest = InputTest;

TEST_F(InputServiceTest, InjectedTouchGoesThroughItsPhasesInOrder) {
    // One line per frame: what to inject before the frame, then what the frame shows.
    struct Case {
        const char* label;
        std::function<void(InputService&)> inject;
        // Empty when the touch must no longer be listed; position is then not compared.
        std::optional<TouchPhase> phase;
        Vec2 position;
    };
    // The rows follow one touch through its life, so they depend on their order and cannot be run
    // alone. A move to the same place leaves the touch Stationary, and a lift elsewhere carries
    // its new position in the Ended frame.
    const std::vector<Case> cases = {
        {"down",
         [](InputService& in) {
             in.injectTouchDown(7, {100, 200});
         },
         TouchPhase::Began,
         {100, 200}},
        {"still", [](InputService&) {}, TouchPhase::Stationary, {100, 200}},
        {"move",
         [](InputService& in) {
             in.injectTouchMove(7, {130, 240});
         },
         TouchPhase::Moved,
         {130, 240}},
        {"move to the same place",
         [](InputService& in) {
             in.injectTouchMove(7, {130, 240});
         },
         TouchPhase::Stationary,
         {130, 240}},
        {"up elsewhere",
         [](InputService& in) {
             in.injectTouchUp(7, {150, 250});
         },
         TouchPhase::Ended,
         {150, 250}},
        {"gone", [](InputService&) {}, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        c.inject(input);
        step();
        auto seen = touchOf(input, 0);
        // Ends the test unless both are present or both absent, so c.phase holds a value wherever
        // it is dereferenced below.
        ASSERT_EQ(seen.has_value(), c.phase.has_value());
        if (seen) {
            EXPECT_EQ(seen->phase, *c.phase);
            EXPECT_EQ(seen->position, c.position);
        }
    }
}

TEST_F(InputServiceTest, TouchMovementKeepsDeltaStartAndFarthestDistance) {
    input.injectTouchDown(1, {100, 100});
    step();
    input.injectTouchMove(1, {100, 140});
    input.injectTouchMove(1, {130, 140}); // two moves in one frame: the delta covers both
    step();
    const Touch* t = input.findTouch(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->deltaPosition, (Vec2{30, 40}));
    EXPECT_EQ(t->startPosition, (Vec2{100, 100}));
    // The offset (30,40) is 50 pixels long.
    EXPECT_FLOAT_EQ(t->maxDistanceFromStart, 50.0f);
    input.injectTouchMove(1, {100, 100});
    step();
    // Back at the start the current distance is zero, but the maximum keeps its 50, so a touch
    // that wandered off can still be told from one that stayed.
    EXPECT_FLOAT_EQ(input.findTouch(0)->maxDistanceFromStart, 50.0f);
    EXPECT_EQ(input.findTouch(0)->deltaPosition, (Vec2{-30, -40}));
}

TEST_F(InputServiceTest, FingerIndicesAreTheLowestFreeOnes) {
    input.injectTouchDown(10, {10, 10});
    input.injectTouchDown(20, {20, 20});
    step();
    ASSERT_EQ(input.touchCount(), 2);
    EXPECT_EQ(input.findTouch(0)->position, (Vec2{10, 10}));
    EXPECT_EQ(input.findTouch(1)->position, (Vec2{20, 20}));

    // Index 0 is still listed (Ended) in the frame it lifts, so a touch going down then gets 2.
    input.injectTouchUp(10);
    input.injectTouchDown(30, {30, 30});
    step();
    EXPECT_EQ(input.findTouch(0)->phase, TouchPhase::Ended);
    EXPECT_EQ(input.findTouch(2)->position, (Vec2{30, 30}));
    // The ended touch leaves the list in this frame, which frees index 0 for touch 40 while 1 and
    // 2 remain taken.
    step();
    input.injectTouchDown(40, {40, 40});
    step();
    EXPECT_EQ(input.findTouch(0)->position, (Vec2{40, 40}));
}

// One touch changes phase at most once per frame: three events injected together take three frames
// to show, in the order they were injected.
TEST_F(InputServiceTest, DownAndUpInOneFrameAreSeenInTwoFrames) {
    input.injectTouchDown(1, {5, 5});
    input.injectTouchUp(1, {9, 9});
    input.injectTouchDown(1, {50, 50}); // a second press of the same touch waits its turn too
    step();
    ASSERT_TRUE(touchOf(input, 0));
    EXPECT_EQ(touchOf(input, 0)->phase, TouchPhase::Began);
    EXPECT_EQ(touchOf(input, 0)->position, (Vec2{5, 5}));
    step();
    EXPECT_EQ(touchOf(input, 0)->phase, TouchPhase::Ended);
    EXPECT_EQ(touchOf(input, 0)->position, (Vec2{9, 9}));
    step();
    // The second press gets index 0 again, because the first one's Ended frame is over by the time
    // it is applied.
    EXPECT_EQ(touchOf(input, 0)->phase, TouchPhase::Began);
    EXPECT_EQ(touchOf(input, 0)->position, (Vec2{50, 50}));
}

TEST_F(InputServiceTest, KeysWentDownHeldAndWentUpByFrame) {
    struct Frame {
        const char* inject; // "down", "up", "both" or ""
        bool down, held, up;
    };
    // Holds down, held and up for successive frames of one key, so the rows build on each other.
    // After "both" the press shows in that frame and the release in the next, which is why the
    // empty row that follows expects up.
    const std::vector<Frame> frames = {
        {"down", true, true, false}, {"", false, true, false},  {"down", false, true, false} /* repeat */,
        {"up", false, false, true},  {"", false, false, false}, {"both", true, true, false},
        {"", false, false, true},    {"", false, false, false},
    };
    const int space = *InputService::scancodeFromName("Space");
    int n = 0;
    for (const Frame& f : frames) {
        SCOPED_TRACE("frame " + std::to_string(n++) + " " + f.inject);
        const std::string what = f.inject;
        if (what == "down" || what == "both") {
            // The key is injected as "space" and "SPACE" but queried as "Space": names match
            // regardless of case.
            ASSERT_TRUE(input.injectKeyDown("space"));
        }
        if (what == "up" || what == "both") {
            ASSERT_TRUE(input.injectKeyUp("SPACE"));
        }
        step();
        EXPECT_EQ(input.keyWentDown("Space"), f.down);
        EXPECT_EQ(input.keyHeld("Space"), f.held);
        EXPECT_EQ(input.keyWentUp("Space"), f.up);
        // The query by scancode must agree with the query by name.
        EXPECT_EQ(input.keyHeld(space), f.held);
        EXPECT_FALSE(input.keyHeld("Return"));
    }
}

TEST_F(InputServiceTest, UnknownKeyNamesAreRefusedAndReportedOnce) {
    LogCapture log;
    EXPECT_FALSE(input.injectKeyDown("Spcae"));
    step();
    EXPECT_FALSE(input.keyHeld("NoSuchKey"));
    EXPECT_FALSE(input.keyWentDown("NoSuchKey"));
    // One warning in all: the refused injection reports through its return value and logs nothing,
    // and the second query for the same unknown name stays silent.
    EXPECT_EQ(log.count(LogLevel::Warning), 1);
    EXPECT_TRUE(log.has(LogLevel::Warning, "INPUT: [NoSuchKey] unknown key name"));
}

// Puts a raw mouse event on SDL's queue, where the service finds it in the next step. The which
// argument names the source device; SDL_TOUCH_MOUSEID marks a mouse event that SDL made from a
// touch.
void pushMouseButton(Uint32 type, Uint8 button, int x, int y, Uint32 which = 0) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = x;
    e.button.y = y;
    e.button.which = which;
    // SDL_PushEvent returns 1 on success, 0 when a filter dropped the event and a negative number
    // on error, so comparing with 1 catches both failures.
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

// Here x and y are fractions of the window from 0 to 1 with y down, not pixels. SDL_MOUSE_TOUCHID
// as the device marks a touch that SDL made from the mouse.
void pushFinger(Uint32 type, SDL_TouchID device, SDL_FingerID finger, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

TEST_F(InputServiceTest, SdlMouseIsFingerZeroAndCopiesAreNotCountedTwice) {
    // Window coordinates have y down; screen coordinates y up.
    pushMouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 100, 200);
    // SDL's mouse copy of a touch, and its touch copy of the mouse: both must be dropped.
    pushMouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 300, 300, SDL_TOUCH_MOUSEID);
    pushFinger(SDL_FINGERDOWN, SDL_MOUSE_TOUCHID, 0, 0.2f, 0.2f);
    // A real touch screen finger: fractions of the window.
    pushFinger(SDL_FINGERDOWN, 3, 77, 0.5f, 0.25f);
    step();
    // Four events were pushed and two are copies, which leaves the mouse and one finger.
    ASSERT_EQ(input.touchCount(), 2);
    const Touch* mouse = input.findTouch(0);
    ASSERT_NE(mouse, nullptr);
    EXPECT_TRUE(mouse->isMouse);
    // The height is 960, so a window y of 200 becomes 960 - 200 = 760.
    EXPECT_EQ(mouse->position, (Vec2{100, 760}));
    const Touch* finger = input.findTouch(1);
    ASSERT_NE(finger, nullptr);
    EXPECT_FALSE(finger->isMouse);
    // Half of 540 is 270, and a quarter of the way down 960 leaves 720 from the bottom.
    EXPECT_EQ(finger->position, (Vec2{270, 720}));
    EXPECT_TRUE(input.buttonWentDown(PointerButton::Primary));

    pushMouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 110, 200);
    pushFinger(SDL_FINGERUP, 3, 77, 0.5f, 0.25f);
    step();
    EXPECT_EQ(input.findTouch(0)->phase, TouchPhase::Ended);
    // The release came 10 pixels further right, and the Ended touch reports that place.
    EXPECT_EQ(input.findTouch(0)->position, (Vec2{110, 760}));
    EXPECT_EQ(input.findTouch(1)->phase, TouchPhase::Ended);
    step();
    EXPECT_EQ(input.touchCount(), 0);
}

TEST_F(InputServiceTest, SdlKeysAndQuit) {
    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_LEFT;
    ASSERT_EQ(SDL_PushEvent(&key), 1);
    SDL_Event repeat = key;
    repeat.key.repeat = 1;
    step();
    EXPECT_TRUE(input.keyWentDown("Left"));
    ASSERT_EQ(SDL_PushEvent(&repeat), 1); // auto-repeat is not a new press
    step();
    EXPECT_FALSE(input.keyWentDown("Left"));
    EXPECT_TRUE(input.keyHeld("Left"));
    // Rules out a quit already requested, so the check at the end can only be met by the SDL_QUIT
    // event.
    EXPECT_FALSE(engine.quitRequested());

    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1);
    step();
    EXPECT_TRUE(engine.quitRequested());
}

TEST_F(InputServiceTest, InjectedQuitEndsTheLoop) {
    input.injectQuit();
    step();
    EXPECT_TRUE(engine.quitRequested());
}

TEST_F(InputServiceTest, PointerButtonsFromMouseAndFingers) {
    // Mouse: right button is the secondary button, the pointer follows the mouse.
    input.injectButtonDown(PointerButton::Secondary, {50, 60});
    step();
    EXPECT_TRUE(input.buttonWentDown(PointerButton::Secondary));
    EXPECT_FALSE(input.buttonHeld(PointerButton::Primary));
    EXPECT_EQ(input.touchCount(), 0); // only the primary button is a finger
    EXPECT_EQ(input.pointerPosition(), (Vec2{50, 60}));
    input.injectPointerMove({70, 60});
    step();
    EXPECT_EQ(input.pointerDelta(), (Vec2{20, 0}));
    input.injectButtonUp(PointerButton::Secondary);
    step();
    // The release gave no position and is still recognised, as the button was held.
    EXPECT_TRUE(input.buttonWentUp(PointerButton::Secondary));

    // Fingers: one is the primary button, two the secondary, the pointer their centre.
    input.injectTouchDown(1, {100, 100});
    step();
    EXPECT_TRUE(input.buttonWentDown(PointerButton::Primary));
    EXPECT_FALSE(input.buttonHeld(PointerButton::Secondary));
    EXPECT_EQ(input.pointerPosition(), (Vec2{100, 100}));
    input.injectTouchDown(2, {200, 300});
    step();
    EXPECT_TRUE(input.buttonWentDown(PointerButton::Secondary));
    // The second finger presses the secondary button without pressing the primary again, which
    // stays held since the first finger.
    EXPECT_FALSE(input.buttonWentDown(PointerButton::Primary));
    EXPECT_EQ(input.pointerPosition(), (Vec2{150, 200}));
    input.injectTouchUp(2);
    step();
    EXPECT_TRUE(input.buttonWentUp(PointerButton::Secondary));
    // Going from two fingers to one releases the secondary button only.
    EXPECT_TRUE(input.buttonHeld(PointerButton::Primary));
    input.injectTouchUp(1);
    step();
    EXPECT_TRUE(input.buttonWentUp(PointerButton::Primary));
    // In the frame the last finger lifts, the pointer stays where that finger was.
    EXPECT_EQ(input.pointerPosition(), (Vec2{100, 100}));
}

TEST_F(InputServiceTest, ScreenSizeDensityAndWorldConversion) {
    std::vector<PixelSize> resized;
    (void)input.screenResized.add([&](PixelSize s) { resized.push_back(s); });
    input.setScreenSize({1080, 1920});
    // Setting the size it already has must not signal again: resized holds a single entry below.
    input.setScreenSize({1080, 1920});
    {
        LogCapture log;
        // A zero width or height would leave nothing to convert with. The size is refused with a
        // log line, the previous one stays and no resize is signalled.
        input.setScreenSize({0, 100});
        EXPECT_TRUE(log.contains("refused size 0 x 100"));
    }
    step();
    ASSERT_EQ(resized.size(), 1u);
    EXPECT_EQ(input.screenSize(), (PixelSize{1080, 1920}));

    // No display reports a density headless.
    EXPECT_FALSE(input.isScreenDpiReported());
    EXPECT_FLOAT_EQ(input.screenDpi(), kFallbackDpi);
    // Replaces the fallback used while no density is known.
    input.setScreenDpi(320.0f);
    step();
    EXPECT_FLOAT_EQ(input.screenDpi(), 320.0f);

    // Orthographic size 5 over 1920 pixels: 192 pixels per unit, centre at the camera.
    CameraView camera;
    camera.position = {2.0f, -1.0f};
    camera.orthographicSize = 5.0f;
    input.setWorldCamera(camera);
    const Vec2 centre = input.screenToWorld({540, 960});
    EXPECT_NEAR(centre.x, 2.0f, 1e-4f);
    EXPECT_NEAR(centre.y, -1.0f, 1e-4f);
    // 192 pixels right and up is one unit on each axis, from the camera's (2,-1) to (3,0).
    const Vec2 up = input.screenToWorld({540 + 192, 960 + 192});
    EXPECT_NEAR(up.x, 3.0f, 1e-4f);
    EXPECT_NEAR(up.y, 0.0f, 1e-4f);
    // The inverse of the conversion above: one unit from the camera is 192 pixels from the centre,
    // giving (540 + 192, 960 + 192).
    const Vec2 back = input.worldToScreen({3.0f, 0.0f});
    EXPECT_NEAR(back.x, 732.0f, 1e-3f);
    EXPECT_NEAR(back.y, 1152.0f, 1e-3f);
}

TEST_F(InputServiceTest, ScreenAndWorldFollowTheRenderTargetAndMainCamera) {
    RenderServiceOptions options;
    options.target.kind = TargetKind::Offscreen;
    // With the camera's orthographic size of 3, the 600 pixels of height span 6 units, hence 100
    // pixels per unit.
    options.target.size = PixelSize{300, 600};
    options.offscreenDpi = 200.0f;
    auto render = RenderService::install(engine, options);
    ASSERT_TRUE(render.ok()) << render.error();
    GameObject* eye = engine.createObject("Main Camera");
    eye->setTag("MainCamera");
    eye->transform().setPosition(Vec2{10.0f, 0.0f});
    eye->addComponent<Camera>()->setOrthographicSize(3.0f);

    // The very first frame already sees the target and the camera: 100 pixels per unit.
    input.injectTouchDown(1, {200, 400});
    step();
    EXPECT_EQ(input.screenSize(), (PixelSize{300, 600}));
    EXPECT_FLOAT_EQ(input.screenDpi(), 200.0f);
    // A density given through the options is used but does not count as one reported by a display.
    EXPECT_FALSE(input.isScreenDpiReported());
    const Vec2 world = input.screenToWorld(input.findTouch(0)->position);
    // The touch lies (50,100) pixels from the centre (150,300), which is (0.5,1) units, added to
    // the camera at (10,0).
    EXPECT_NEAR(world.x, 10.5f, 1e-4f);
    EXPECT_NEAR(world.y, 1.0f, 1e-4f);
    // A camera moved during a frame counts from the next frame on.
    eye->transform().setPosition(Vec2{0.0f, 0.0f});
    step();
    // The centre of the screen now maps to the camera's new x of 0.
    EXPECT_NEAR(input.screenToWorld({150, 300}).x, 0.0f, 1e-4f);
}

TEST_F(InputServiceTest, DesktopHasNoGyroscope) {
    EXPECT_FALSE(input.hasGyroscope());
    // Asking for a sensor that is not there changes nothing: it stays disabled and the rate reads
    // zero.
    input.setGyroscopeEnabled(true);
    step();
    EXPECT_FALSE(input.isGyroscopeEnabled());
    EXPECT_EQ(input.gyroscopeRotationRate(), (Vec3{}));
}

TEST_F(InputServiceTest, InjectedMisuseIsReportedAndChangesNothing) {
    // The inject calls for touches and buttons are used without a result to check, so misuse shows
    // only in the log, which must be captured before the first of them.
    LogCapture log;
    input.injectTouchMove(4, {1, 1});
    input.injectTouchUp(4);
    input.injectButtonUp(PointerButton::Primary); // not held: nothing to release
    step();
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_FALSE(input.buttonWentUp(PointerButton::Primary));
    EXPECT_TRUE(log.contains("[touch 4] moved while not down"));
    EXPECT_TRUE(log.contains("[touch 4] lifted while not down"));
    input.injectTouchDown(4, {1, 1});
    input.injectTouchDown(4, {2, 2});
    step();
    // A second press of the same touch may wait for a later frame, so two steps make sure it has
    // been handled and refused before the position is checked.
    step();
    EXPECT_TRUE(log.contains("[touch 4] went down while down"));
    EXPECT_EQ(input.findTouch(0)->position, (Vec2{1, 1}));
}

} // namespace
} // namespace qv::test
