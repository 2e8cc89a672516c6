#pragma once

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/input/input_event.h"
#include "platform/input/input_script.h"
#include "platform/render/camera_view.h"
#include "platform/render/render_types.h"
#include "platform/scene/service.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qv {

class FingerManager;

/// Screen density assumed when the platform does not report one (desktop's traditional value).
inline constexpr float kFallbackDpi = 96.0f;
/// Screen size assumed until a window or the headless target says otherwise: portrait 9:16.
inline constexpr PixelSize kDefaultScreenSize{540, 960};

/// The one reader of SDL's event queue. Each `beginFrame` it takes SDL's events (touches, mouse,
/// keys, window size, quit) and the injected events that are due, and applies both through the
/// same code; then it offers the touches that went down to the claimers (the UI takes presses on
/// its widgets), and then hands the frame to the active `FingerManager`, which leaves claimed
/// touches alone. So a press on a button never also reaches the game's fingers.
///
/// Frame semantics: "went down" / "went up" hold for exactly the frame in which the change was
/// applied; "held" from the down frame up to, not including, the up frame. A second change of the
/// same key, button or touch within one frame (a down and an up read together) is carried over to
/// the next frame, so every press is seen down for at least one frame.
///
/// Desktop: the mouse's primary button acts as a finger (a `Touch` with `isMouse`); SDL's own
/// touch-to-mouse and mouse-to-touch copies are dropped so nothing counts twice. The secondary
/// pointer button is the mouse's right button, or, on a touch screen, two or more fingers down:
/// either way it is this game's "two-finger move", and the pointer position then follows the
/// centre of the first two fingers (see `FingerManager::twoFingerMove`).
///
/// Owns SDL's events and sensor subsystems for its lifetime; needs no window (headless runs give
/// the screen size with `setScreenSize`). Main thread only.
class InputService : public Service {
public:
    InputService();
    ~InputService() override;
    InputService(const InputService&) = delete;
    InputService& operator=(const InputService&) = delete;

    void beginFrame(Engine& engine) override;

    // --- Screen ---------------------------------------------------------------------------------
    /// Size of the screen in pixels: the window's drawable when there is a window, else the
    /// render service's off-screen target when one is installed, else the size given by
    /// `setScreenSize` (kDefaultScreenSize until then). Read at the start of each frame.
    [[nodiscard]] PixelSize screenSize() const { return m_screenSize; }
    [[nodiscard]] int screenWidth() const { return m_screenSize.w; }
    [[nodiscard]] int screenHeight() const { return m_screenSize.h; }
    /// Sets the screen size for runs without a window or render service (tests, tools); takes
    /// effect at once. A window or render target, once there, overrides it. Non-positive sizes
    /// are refused with a warning.
    void setScreenSize(PixelSize size);
    /// Dots per inch of the display the window is on; when the platform does not say (headless,
    /// some desktops) the render service's off-screen density or kFallbackDpi, and
    /// `isScreenDpiReported` is false.
    [[nodiscard]] float screenDpi() const { return m_dpi; }
    [[nodiscard]] bool isScreenDpiReported() const { return m_dpiReported; }
    /// Sets the density for runs without a display (tests of density-dependent layouts).
    void setScreenDpi(float dpi);
    /// The SDL window whose events and size count; 0 (the default) takes the render service's
    /// window, or else the first window that sends an event or has focus.
    void setWindowId(uint32_t sdlWindowId) { m_windowId = sdlWindowId; }
    /// Raised when the screen size changes (a window resized, `setScreenSize`), with the new size.
    Event<PixelSize> screenResized;

    // --- World conversion -----------------------------------------------------------------------
    /// The camera through which finger positions become world positions: the main camera
    /// (`Camera::main`, tagged "MainCamera") as it stands at the start of each frame. Without one,
    /// the view given here (tests, tools); the default looks at the origin with orthographic
    /// size 5.
    void setWorldCamera(const CameraView& view) { m_camera = view; }
    [[nodiscard]] const CameraView& worldCamera() const { return m_camera; }
    [[nodiscard]] Vec2 screenToWorld(Vec2 screen) const;
    [[nodiscard]] Vec2 worldToScreen(Vec2 world) const;

    // --- Touches ----------------------------------------------------------------------------------
    /// The touches of this frame, by finger index: those down, and those that ended or were
    /// cancelled this frame (listed one last time).
    [[nodiscard]] const std::vector<Touch>& touches() const { return m_touches; }
    [[nodiscard]] int touchCount() const { return static_cast<int>(m_touches.size()); }
    /// The touch with this finger index, or nullptr.
    [[nodiscard]] const Touch* findTouch(int fingerIndex) const;

    // --- Claims -----------------------------------------------------------------------------------
    /// Answers, for a touch in the frame it went down, whether a layer drawn over the game takes it.
    /// It only decides: it must not inject input, run frames or change objects (record what the
    /// press needs and act on it later in the frame).
    using TouchClaimer = std::function<bool(const Touch& touch)>;
    /// Adds a claimer and returns its key for `removeTouchClaimer` (keys are never reused).
    ///
    /// Each frame, once the frame's events are applied and before the finger manager reads them,
    /// every touch that went down (by finger index; the mouse's primary button is finger 0 like any
    /// other) is offered to the claimers in the order they were added, until one takes it. A taken
    /// touch reads `claimed` from its down frame to its up frame, and the finger manager never sees
    /// it: no finger down, held or up, no selection, drag or tap, no share in the two-finger move.
    /// The choice is made once: a touch that went down unclaimed stays the game's wherever it goes.
    /// The pointer and its buttons (`pointerPosition`, `buttonHeld`...) still report every touch.
    [[nodiscard]] int addTouchClaimer(TouchClaimer claimer);
    /// Removes a claimer; an unknown key does nothing. Touches it took stay claimed until they lift.
    void removeTouchClaimer(int key);
    /// True while the touch with this finger index is down and claimed (and in its up frame).
    [[nodiscard]] bool isTouchClaimed(int fingerIndex) const;

    // --- Pointer ----------------------------------------------------------------------------------
    /// The pointer: the mouse, or the first finger, or the centre of the first two fingers during a
    /// two-finger move. Screen pixels.
    [[nodiscard]] Vec2 pointerPosition() const { return m_pointer; }
    [[nodiscard]] Vec2 pointerDelta() const { return m_pointer - m_pointerLastFrame; }
    [[nodiscard]] bool buttonHeld(PointerButton button) const;
    [[nodiscard]] bool buttonWentDown(PointerButton button) const;
    [[nodiscard]] bool buttonWentUp(PointerButton button) const;

    // --- Keys -------------------------------------------------------------------------------------
    /// Keys by SDL's physical key number (layout-independent) or by its name ("A", "Space", "Left",
    /// "Escape", "Return", "Left Shift"; any case). An unknown name reads false and is reported
    /// once as a warning.
    [[nodiscard]] bool keyHeld(int scancode) const;
    [[nodiscard]] bool keyWentDown(int scancode) const;
    [[nodiscard]] bool keyWentUp(int scancode) const;
    [[nodiscard]] bool keyHeld(std::string_view name) const;
    [[nodiscard]] bool keyWentDown(std::string_view name) const;
    [[nodiscard]] bool keyWentUp(std::string_view name) const;
    /// The physical key number of a key name, or none for a name SDL does not know.
    [[nodiscard]] static std::optional<int> scancodeFromName(std::string_view name);

    // --- Back ------------------------------------------------------------------------------------
    /// True in the frame the back key went down: Android's back key ("AC Back") or, on desktop,
    /// Escape (both in one frame are one press).
    [[nodiscard]] bool backWentDown() const { return m_backPressed; }
    /// A screen's answer to a back press: true when it acted on it, false to let the screen
    /// below have it.
    using BackHandler = std::function<bool()>;
    /// Adds a back handler and returns its key for `removeBackHandler` (keys are never reused).
    ///
    /// Each back press is offered once, at the end of the input step (after touches are claimed
    /// and before fixed steps and updates), to the handlers newest first, until one takes it: the
    /// layer opened last (a pause panel over a round, a dialog over a menu) answers first, as on
    /// Android. A press no handler takes does nothing. A handler may load scenes, show panels, add
    /// or remove handlers (those added are first offered the next press).
    [[nodiscard]] int addBackHandler(BackHandler handler);
    /// Removes a handler; an unknown key does nothing.
    void removeBackHandler(int key);
    /// Presses offered to the handlers so far and how many none took (tests, logs).
    [[nodiscard]] int backPressCount() const { return m_backPresses; }
    [[nodiscard]] int backUnhandledCount() const { return m_backUnhandled; }

    // --- Gyroscope --------------------------------------------------------------------------------
    /// True when the device has a gyroscope (phones and tablets; false on desktop).
    [[nodiscard]] bool hasGyroscope() const { return m_gyroDevice >= 0; }
    /// Starts or stops reading the gyroscope; without one it stays off.
    void setGyroscopeEnabled(bool enabled);
    [[nodiscard]] bool isGyroscopeEnabled() const { return m_gyro != nullptr; }
    /// Rotation rate about the device's x, y, z axes in radians per second, read each frame (axes
    /// of the natural orientation, portrait on phones); zero without a gyroscope or while off.
    [[nodiscard]] Vec3 gyroscopeRotationRate() const { return m_gyroRate; }

    // --- Injection --------------------------------------------------------------------------------
    /// Queues an event for the next `beginFrame`, where it is applied after SDL's events exactly as
    /// if it came from SDL.
    void inject(const InputEvent& event);
    void injectTouchDown(int64_t touchId, Vec2 screen);
    void injectTouchMove(int64_t touchId, Vec2 screen);
    /// Lifts a touch where it is.
    void injectTouchUp(int64_t touchId);
    void injectTouchUp(int64_t touchId, Vec2 screen);
    void injectPointerMove(Vec2 screen);
    /// Presses a mouse button where the pointer is, or at `screen`.
    void injectButtonDown(PointerButton button);
    void injectButtonDown(PointerButton button, Vec2 screen);
    void injectButtonUp(PointerButton button);
    void injectButtonUp(PointerButton button, Vec2 screen);
    void injectKeyDown(int scancode);
    void injectKeyUp(int scancode);
    /// By name; an unknown name is refused with an error and nothing is queued.
    [[nodiscard]] Status injectKeyDown(std::string_view name);
    [[nodiscard]] Status injectKeyUp(std::string_view name);
    void injectQuit();
    /// A system event about the app (see `AppEvent`), applied like one from SDL: a leaving event
    /// first cancels every touch and releases every button and key; then the engine hands it to
    /// the services and the game (`Engine::notifyAppEvent`).
    void injectAppEvent(AppEvent event);
    /// App events applied so far (from SDL, code or scripts).
    [[nodiscard]] int appEventCount() const { return m_appEventCount; }
    /// Plays a script: its frame 0 is the next `beginFrame`. Several scripts may play at once.
    void playScript(InputScript script);
    /// True while some played script still has steps to inject.
    [[nodiscard]] bool isPlayingScript() const { return !m_scripts.empty(); }
    /// Drops the injected events not applied yet and the scripts still playing.
    void clearInjected();

    // --- Finger manager ---------------------------------------------------------------------------
    /// The finger manager that gets each frame's touches, nullptr when none. One is active at a
    /// time: the first switched on; when it goes, the next one switched on since takes over.
    [[nodiscard]] FingerManager* fingerManager() const;

private:
    friend class FingerManager;

    struct Pending {
        InputEvent event;
        // Separates touch numbering spaces (each SDL touch device, injected touches).
        int64_t device = 0;
    };
    struct TouchState {
        Touch touch;
        Vec2 positionLastFrame;
        bool changedThisFrame = false;
    };
    struct Claimer {
        int key = 0;
        TouchClaimer claim;
    };
    /// The secondary button and the pointer with claimed touches left out: the two-finger move as
    /// the game's touch package sees it.
    struct UnclaimedPointer {
        bool secondaryHeld = false;
        Vec2 position;
    };
    struct PlayingScript {
        InputScript script; // the steps not injected yet
        int64_t firstFrame = -1;
        double firstTime = 0.0;
    };
    using TouchKey = std::pair<int64_t, int64_t>;

    /// Only `FingerManager` calls these, from its onEnable / onDisable.
    bool attachFingerManager(FingerManager& manager);
    void detachFingerManager(FingerManager& manager);

    void startFrame(Engine& engine);
    void pollSdl(std::vector<Pending>& out);
    void collectDueScriptSteps(std::vector<Pending>& out);
    void releaseEverything(std::vector<Pending>& out);
    void pushAppEvent(AppEvent app, std::vector<Pending>& out);
    void applyAll(Engine& engine, const std::vector<Pending>& events);
    /// Applies one event; false when it must wait for the next frame.
    bool apply(Engine& engine, const Pending& pending);
    void finishFrame();
    /// Offers the touches that went down this frame to the claimers.
    void claimNewTouches();
    /// Offers this frame's back press to the back handlers.
    void dispatchBack();
    [[nodiscard]] UnclaimedPointer unclaimedPointer() const;
    void refreshScreen();
    void followRender(Engine& engine);
    [[nodiscard]] Vec2 resolve(const InputEvent& event, Vec2 fallback) const;
    [[nodiscard]] int lowestFreeFingerIndex() const;
    void setScreenSizeInternal(PixelSize size);
    [[nodiscard]] void* window() const;
    [[nodiscard]] std::optional<int> scancodeCached(std::string_view name) const;

    bool m_eventsReady = false;
    bool m_sensorsReady = false;
    uint32_t m_windowId = 0;
    PixelSize m_screenSize = kDefaultScreenSize;
    PixelSize m_headlessSize = kDefaultScreenSize;
    float m_dpi = kFallbackDpi;
    float m_headlessDpi = kFallbackDpi;
    bool m_headlessDpiSet = false;
    bool m_dpiReported = false;
    CameraView m_camera;

    int64_t m_frame = 0;
    double m_now = 0.0;

    std::map<TouchKey, TouchState> m_touchStates;
    std::vector<Touch> m_touches;
    std::vector<Claimer> m_claimers;
    int m_nextClaimerKey = 0;

    Vec2 m_mouse;
    bool m_mouseMoved = false;
    Vec2 m_pointer;
    Vec2 m_pointerLastFrame;
    std::array<bool, kPointerButtonCount> m_mouseHeld{};
    std::array<bool, kPointerButtonCount> m_mouseChanged{};
    std::array<bool, kPointerButtonCount> m_buttonHeld{};
    std::array<bool, kPointerButtonCount> m_buttonDown{};
    std::array<bool, kPointerButtonCount> m_buttonUp{};

    static constexpr int kScancodeCount = 512;
    std::array<bool, kScancodeCount> m_keyHeld{};
    std::array<bool, kScancodeCount> m_keyDown{};
    std::array<bool, kScancodeCount> m_keyUp{};
    std::array<bool, kScancodeCount> m_keyChanged{};
    /// The keys marked in the three arrays above this frame (each at most once): the next frame
    /// clears those only, not all three arrays.
    std::array<uint16_t, kScancodeCount> m_keysChanged{};
    size_t m_keysChangedCount = 0;
    mutable std::unordered_map<std::string, std::optional<int>> m_scancodeNames;

    struct BackEntry {
        int key = 0;
        BackHandler handle;
    };
    std::vector<BackEntry> m_backHandlers;
    int m_nextBackKey = 0;
    bool m_backPressed = false;
    int m_backPresses = 0;
    int m_backUnhandled = 0;
    int m_appEventCount = 0;
    bool m_releasedThisFrame = false;

    std::vector<Pending> m_injected;
    std::vector<Pending> m_carried;
    std::vector<PlayingScript> m_scripts;

    int m_gyroDevice = -1;
    void* m_gyro = nullptr;
    Vec3 m_gyroRate;

    Ref<FingerManager> m_fingerManager;
    std::vector<Ref<FingerManager>> m_waitingManagers; // switched on while another was active
};

} // namespace qv
