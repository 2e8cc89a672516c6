/*
 * Gathers each frame's raw input from SDL, injected events and playing scripts, and turns it into
 * touches, pointer buttons and key states for the game to query. beginFrame drives it all: it
 * clears last frame's changes, collects everything into one list of Pending events, applies them
 * in order, publishes the result, then offers new touches to the claimers, runs the back handlers
 * and hands over to the finger manager. A given touch, button or key changes between up and down
 * at most once a frame; a second change waits in m_carried, so even a quick tap shows a down frame
 * and an up frame.
 */
#include "platform/input/input_service.h"

#include "platform/core/log.h"
#include "platform/input/finger_manager.h"
#include "platform/render/camera.h"
#include "platform/render/render_service.h"
#include "platform/scene/engine.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <tuple>

namespace qv {
namespace {

/// The fingers (not the mouse) that stand for the pointer: the first two held and the first lifted.
struct FingerPick {
    // These point into the vector given to pickFingers and go stale as soon as that vector
    // changes.
    const Touch* first = nullptr;
    const Touch* second = nullptr;
    // When several fingers lift in one frame, this is the one with the lowest index, since the
    // touches are walked in finger order.
    const Touch* lastLifted = nullptr;
    // Counts every held finger, including a third and later ones that have no pointer here.
    int down = 0;

    /// Between two held fingers, else the one held, else where the last one was lifted.
    [[nodiscard]] std::optional<Vec2> position() const {
        // Fingers at (100, 200) and (300, 400) put the pointer at (200, 300).
        if (first && second) {
            return (first->position + second->position) * 0.5f;
        }
        if (first) {
            return first->position;
        }
        if (lastLifted) {
            return lastLifted->position;
        }
        // No finger says anything about the pointer, and the caller decides what to use instead.
        return std::nullopt;
    }
};

/// `touches` in finger order; with `gameOnly`, touches claimed by a layer above the game are left out.
FingerPick pickFingers(const std::vector<Touch>& touches, bool gameOnly) {
    FingerPick pick;
    for (const Touch& t : touches) {
        // The mouse has its own held flags; counted here as well, the mouse and a single finger
        // would pass for two fingers.
        if (t.isMouse || (gameOnly && t.claimed)) {
            continue;
        }
        if (t.isDown()) {
            ++pick.down;
            if (!pick.first) {
                pick.first = &t;
            } else if (!pick.second) {
                pick.second = &t;
            }
        } else if (!pick.lastLifted) {
            pick.lastLifted = &t;
        }
    }
    return pick;
}

// Touch numbering spaces besides SDL's own touch devices.
constexpr int64_t kInjectedDevice = std::numeric_limits<int64_t>::min() + 1;
// Keys, window events and the quit request carry this number too, but their targets ignore the
// device.
constexpr int64_t kMouseDevice = std::numeric_limits<int64_t>::min() + 2;

// What an event changes. When a change has to wait for the next frame, the later events of the
// same thing wait with it, so their order is kept.
using Target = std::tuple<int, int64_t, int64_t>;

// The first number is the sort of thing changed: 0 a touch, 1 a button, 2 a key, 3 nothing that
// can wait. Equal touch ids on two devices are different touches, while a button or key is the
// same one whatever its source.
Target targetOf(const InputEvent& e, int64_t device) {
    switch (e.kind) {
    case InputEventKind::TouchDown:
    case InputEventKind::TouchMove:
    case InputEventKind::TouchUp:
    case InputEventKind::TouchCancel:
        return {0, device, e.touchId};
    case InputEventKind::ButtonDown:
    case InputEventKind::ButtonUp:
        return {1, static_cast<int64_t>(e.button), 0};
    case InputEventKind::KeyDown:
    case InputEventKind::KeyUp:
        return {2, e.scancode, 0};
    case InputEventKind::PointerMove:
    case InputEventKind::Quit:
    case InputEventKind::App:
        // Moves, quit and app events share target 3, which applyAll does not hold back.
        break;
    }
    return {3, 0, 0};
}

// The mouse has a touch just while its primary button is held, so its moves and releases often
// find none. That is normal for these kinds, and apply uses this test to keep them from logging a
// warning.
bool isPointerEvent(InputEventKind kind) {
    return kind == InputEventKind::PointerMove || kind == InputEventKind::ButtonDown ||
           kind == InputEventKind::ButtonUp;
}

std::string touchSubject(int64_t id) { return "touch " + std::to_string(id); }

// The window events that say the player left or came back (desktop).
std::optional<AppEvent> windowAppEvent(Uint8 event) {
    switch (event) {
    case SDL_WINDOWEVENT_FOCUS_LOST:
        return AppEvent::FocusLost;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        return AppEvent::FocusGained;
    case SDL_WINDOWEVENT_MINIMIZED:
        return AppEvent::Minimized;
    case SDL_WINDOWEVENT_RESTORED:
        return AppEvent::Restored;
    // Other window events say nothing about the player leaving, and pollSdl drops them.
    default:
        return std::nullopt;
    }
}

// pollSdl passes in the six SDL_APP types of its case labels, so the default branch stands for low
// memory.
AppEvent systemAppEvent(Uint32 type) {
    switch (type) {
    case SDL_APP_WILLENTERBACKGROUND:
        return AppEvent::WillEnterBackground;
    case SDL_APP_DIDENTERBACKGROUND:
        return AppEvent::DidEnterBackground;
    case SDL_APP_WILLENTERFOREGROUND:
        return AppEvent::WillEnterForeground;
    case SDL_APP_DIDENTERFOREGROUND:
        return AppEvent::DidEnterForeground;
    case SDL_APP_TERMINATING:
        return AppEvent::Terminating;
    default:
        return AppEvent::LowMemory;
    }
}

// A value outside the enum falls back to the primary slot, which keeps the index inside the button
// arrays.
int buttonSlot(PointerButton b) {
    const int i = static_cast<int>(b);
    return i >= 0 && i < kPointerButtonCount ? i : 0;
}

} // namespace

// A failure of either subsystem is logged and not fatal: without SDL events the service still runs
// on injected events and scripts.
InputService::InputService() {
    // Android's back key comes to the game as a key ("AC Back") instead of closing the activity:
    // each screen decides what back means (see addBackHandler).
    SDL_SetHint(SDL_HINT_ANDROID_TRAP_BACK_BUTTON, "1");
    // SDL counts the starts of a subsystem, so m_eventsReady records that this service owes
    // exactly one matching quit.
    if (SDL_InitSubSystem(SDL_INIT_EVENTS) == 0) {
        m_eventsReady = true;
    } else {
        logError(std::string("INPUT: [SDL] cannot start the event subsystem: ") + SDL_GetError());
    }
    if (SDL_InitSubSystem(SDL_INIT_SENSOR) == 0) {
        for (int i = 0; i < SDL_NumSensors(); ++i) {
            if (SDL_SensorGetDeviceType(i) == SDL_SENSOR_GYRO) {
                // The device index is kept and the device itself stays closed until
                // setGyroscopeEnabled asks for it.
                m_gyroDevice = i;
                break;
            }
        }
        // The sensors are up only while the gyroscope is read: SDL updates every open sensor
        // subsystem at each pump of events, that is every frame.
        SDL_QuitSubSystem(SDL_INIT_SENSOR);
    } else {
        // Without sensors the game simply sees no gyroscope.
        logInfo(std::string("INPUT: [SDL] no sensor subsystem: ") + SDL_GetError());
    }
}

// The sensor is closed before its subsystem goes down, and each flag makes sure that a subsystem
// is quit here if this service still has it started.
InputService::~InputService() {
    if (m_gyro) {
        SDL_SensorClose(static_cast<SDL_Sensor*>(m_gyro));
        m_gyro = nullptr;
    }
    if (m_sensorsReady) {
        SDL_QuitSubSystem(SDL_INIT_SENSOR);
    }
    if (m_eventsReady) {
        SDL_QuitSubSystem(SDL_INIT_EVENTS);
    }
}

// --- Screen ------------------------------------------------------------------------------------

void* InputService::window() const {
    // The window is looked up by id on each call and no pointer is kept, so once it is destroyed
    // this returns null and the headless values take over.
    if (m_windowId == 0 || SDL_WasInit(SDL_INIT_VIDEO) == 0) {
        return nullptr;
    }
    return SDL_GetWindowFromID(m_windowId);
}

void InputService::setScreenSize(PixelSize size) {
    if (size.w <= 0 || size.h <= 0) {
        logWarning("INPUT: [screen] refused size " + std::to_string(size.w) + " x " + std::to_string(size.h));
        return;
    }
    // Remembered even while a window decides the size; refreshScreen returns to it when there is
    // no window.
    m_headlessSize = size;
    if (!window()) {
        setScreenSizeInternal(size);
    }
}

void InputService::setScreenDpi(float dpi) {
    // Written as a negated comparison so that NaN is refused too; `dpi <= 0` would let it through.
    if (!(dpi > 0.0f)) {
        logWarning("INPUT: [screen] refused density " + std::to_string(dpi));
        return;
    }
    m_headlessDpi = dpi;
    // From here on followRender leaves the density alone.
    m_headlessDpiSet = true;
    if (!window()) {
        m_dpi = dpi;
        m_dpiReported = true;
    }
}

// Raises screenResized for real changes alone, since refreshScreen calls this every frame. The new
// size is stored first, so a handler that asks the service already sees it.
void InputService::setScreenSizeInternal(PixelSize size) {
    if (size == m_screenSize) {
        return;
    }
    m_screenSize = size;
    screenResized.raise(size);
}

void InputService::refreshScreen() {
    // An id of 0 means that no window is known yet. The one with keyboard focus is taken, else the
    // one under the mouse, and its id is then kept.
    if (m_windowId == 0 && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
        SDL_Window* focus = SDL_GetKeyboardFocus();
        if (!focus) {
            focus = SDL_GetMouseFocus();
        }
        if (focus) {
            m_windowId = SDL_GetWindowID(focus);
        }
    }
    auto* w = static_cast<SDL_Window*>(window());
    if (!w) {
        setScreenSizeInternal(m_headlessSize);
        m_dpi = m_headlessDpi;
        m_dpiReported = m_headlessDpiSet;
        return;
    }
    int pw = 0;
    int ph = 0;
    SDL_GetWindowSizeInPixels(w, &pw, &ph);
    // An empty size is passed over and the last good one stays, because touch and mouse positions
    // are scaled by it.
    if (pw > 0 && ph > 0) {
        setScreenSizeInternal(PixelSize{pw, ph});
    }
    float ddpi = 0.0f;
    const int display = SDL_GetWindowDisplayIndex(w);
    if (display >= 0 && SDL_GetDisplayDPI(display, &ddpi, nullptr, nullptr) == 0 && ddpi > 0.0f) {
        m_dpi = ddpi;
        m_dpiReported = true;
    } else {
        m_dpi = kFallbackDpi;
        m_dpiReported = false;
    }
}

// Takes the camera view and, from the render service, the window or the off-screen size. It runs
// before events are read because their positions depend on the screen size.
void InputService::followRender(Engine& engine) {
    // The main camera as it stands at the start of the frame, so the frame's fingers land where
    // the player sees them, even in the first frame of a scene.
    if (Camera* camera = Camera::main(engine)) {
        // Without a main camera, the view taken in an earlier frame stays in use.
        m_camera = camera->view();
    }
    RenderService* render = RenderService::find(engine);
    if (!render) {
        return;
    }
    if (SDL_Window* w = render->target().sdlWindow()) {
        if (m_windowId == 0) {
            m_windowId = SDL_GetWindowID(w);
            // beginFrame has already refreshed the screen without this window, so its size is read
            // again now instead of one frame late.
            refreshScreen();
        }
        return;
    }
    // Off-screen, the render target is the screen.
    const PixelSize size = render->screenSize();
    if (size.w > 0 && size.h > 0) {
        m_headlessSize = size;
        if (!window()) {
            setScreenSizeInternal(size);
        }
    }
    // A density given through setScreenDpi wins over the render service's. One taken from here
    // leaves m_dpiReported false, as refreshScreen set it.
    if (!m_headlessDpiSet) {
        m_headlessDpi = render->screenDpi();
        if (!window()) {
            m_dpi = m_headlessDpi;
        }
    }
}

// Both conversions use the view that followRender stored, so a switch to another main camera
// during the frame counts from the next one.
Vec2 InputService::screenToWorld(Vec2 screen) const {
    return qv::screenToWorld(m_camera, m_screenSize, screen);
}

Vec2 InputService::worldToScreen(Vec2 world) const {
    return qv::worldToScreen(m_camera, m_screenSize, world);
}

// --- Queries -----------------------------------------------------------------------------------

const Touch* InputService::findTouch(int fingerIndex) const {
    for (const Touch& t : m_touches) {
        if (t.fingerIndex == fingerIndex) {
            return &t;
        }
    }
    return nullptr;
}

// --- Claims ------------------------------------------------------------------------------------

int InputService::addTouchClaimer(TouchClaimer claimer) {
    // Keys count up and are not handed out again after a removal, so a key used a second time
    // removes nobody else's claimer.
    const int key = ++m_nextClaimerKey;
    m_claimers.push_back(Claimer{key, std::move(claimer)});
    return key;
}

void InputService::removeTouchClaimer(int key) {
    std::erase_if(m_claimers, [key](const Claimer& c) { return c.key == key; });
}

bool InputService::isTouchClaimed(int fingerIndex) const {
    const Touch* t = findTouch(fingerIndex);
    return t != nullptr && t->claimed;
}

// Offers each touch that began this frame to the claimers in the order they were added. It needs
// m_touches as finishFrame has just built it.
void InputService::claimNewTouches() {
    if (m_claimers.empty()) {
        return;
    }
    // Most frames have no new touch: nothing to offer, nothing to copy.
    if (std::none_of(m_touches.begin(), m_touches.end(),
                     [](const Touch& t) { return t.phase == TouchPhase::Began; })) {
        return;
    }
    // A claimer may remove itself (its owner going); the frame's offers go to those there now.
    const std::vector<Claimer> claimers = m_claimers;
    for (Touch& t : m_touches) {
        if (t.phase != TouchPhase::Began) {
            continue;
        }
        // The first claimer to take the touch ends the search, so those after it are not asked. An
        // entry without a function is passed over.
        const bool taken = std::any_of(claimers.begin(), claimers.end(),
                                       [&](const Claimer& c) { return c.claim && c.claim(t); });
        if (!taken) {
            continue;
        }
        // The claim is written twice: here for this frame's list, and below in the lasting state
        // from which finishFrame rebuilds the list. Without the second write it would be forgotten
        // in the next frame.
        t.claimed = true;
        for (auto& [key, state] : m_touchStates) {
            // A finger index belongs to one state at a time, lifted touches included, so the first
            // match is the right one.
            if (state.touch.fingerIndex == t.fingerIndex) {
                state.touch.claimed = true;
                break;
            }
        }
    }
}

// Gives the pointer as the game should see it, without the fingers taken by the UI. With one
// finger on a button and one on the game, buttonHeld reports the secondary button as held, but
// here pick.down is 1 and secondaryHeld is false.
InputService::UnclaimedPointer InputService::unclaimedPointer() const {
    const bool anyClaimed =
        std::any_of(m_touches.begin(), m_touches.end(), [](const Touch& t) { return t.claimed; });
    if (!anyClaimed) {
        // With nothing claimed, the values from finishFrame already are the answer.
        return UnclaimedPointer{m_buttonHeld[buttonSlot(PointerButton::Secondary)], m_pointer};
    }
    // The same rules as `finishFrame`'s, over the game's fingers only.
    const FingerPick pick = pickFingers(m_touches, true);
    UnclaimedPointer out;
    out.secondaryHeld = m_mouseHeld[buttonSlot(PointerButton::Secondary)] || pick.down >= 2;
    // With no finger of the game down or lifting, the mouse's last position stands in.
    out.position = pick.position().value_or(m_mouse);
    return out;
}

bool InputService::buttonHeld(PointerButton button) const { return m_buttonHeld[buttonSlot(button)]; }
bool InputService::buttonWentDown(PointerButton button) const { return m_buttonDown[buttonSlot(button)]; }
bool InputService::buttonWentUp(PointerButton button) const { return m_buttonUp[buttonSlot(button)]; }

bool InputService::keyHeld(int scancode) const {
    // Scancode 0 is SDL's unknown key and reads as not held; the upper bound keeps a stray number
    // out of the array.
    return scancode > 0 && scancode < kScancodeCount && m_keyHeld[static_cast<size_t>(scancode)];
}
bool InputService::keyWentDown(int scancode) const {
    return scancode > 0 && scancode < kScancodeCount && m_keyDown[static_cast<size_t>(scancode)];
}
bool InputService::keyWentUp(int scancode) const {
    return scancode > 0 && scancode < kScancodeCount && m_keyUp[static_cast<size_t>(scancode)];
}

std::optional<int> InputService::scancodeFromName(std::string_view name) {
    // SDL wants a zero-terminated string, which a string_view does not promise.
    const std::string text(name);
    const SDL_Scancode sc = SDL_GetScancodeFromName(text.c_str());
    if (sc == SDL_SCANCODE_UNKNOWN) {
        return std::nullopt;
    }
    return static_cast<int>(sc);
}

// Lets the game ask for keys by name every frame at the cost of one map lookup.
std::optional<int> InputService::scancodeCached(std::string_view name) const {
    std::string key(name);
    auto it = m_scancodeNames.find(key);
    if (it != m_scancodeNames.end()) {
        return it->second;
    }
    std::optional<int> sc = scancodeFromName(name);
    if (!sc) {
        logWarning("INPUT: [" + key + "] unknown key name");
    }
    // A failed lookup is stored as well, so an unknown name is warned about once and not in each
    // frame that asks for it.
    m_scancodeNames.emplace(std::move(key), sc);
    return sc;
}

bool InputService::keyHeld(std::string_view name) const {
    auto sc = scancodeCached(name);
    return sc && keyHeld(*sc);
}
bool InputService::keyWentDown(std::string_view name) const {
    auto sc = scancodeCached(name);
    return sc && keyWentDown(*sc);
}
bool InputService::keyWentUp(std::string_view name) const {
    auto sc = scancodeCached(name);
    return sc && keyWentUp(*sc);
}

// --- Gyroscope ---------------------------------------------------------------------------------

void InputService::setGyroscopeEnabled(bool enabled) {
    // Closing the sensor comes before quitting its subsystem, and each step checks its own flag,
    // so switching off twice does no harm.
    if (!enabled) {
        if (m_gyro) {
            SDL_SensorClose(static_cast<SDL_Sensor*>(m_gyro));
            m_gyro = nullptr;
        }
        if (m_sensorsReady) {
            SDL_QuitSubSystem(SDL_INIT_SENSOR);
            m_sensorsReady = false;
        }
        // beginFrame stops reading once m_gyro is null, so without this reset the last rotation
        // would seem to go on for good.
        m_gyroRate = Vec3{};
        return;
    }
    // Nothing to do when the sensor is already open or when the constructor found no gyroscope.
    if (m_gyro || m_gyroDevice < 0) {
        return;
    }
    if (!m_sensorsReady) {
        if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) {
            logWarning(std::string("INPUT: [gyroscope] cannot start the sensors: ") + SDL_GetError());
            return;
        }
        m_sensorsReady = true;
    }
    m_gyro = SDL_SensorOpen(m_gyroDevice);
    if (!m_gyro) {
        logWarning(std::string("INPUT: [gyroscope] cannot open: ") + SDL_GetError());
    }
}

// --- Injection ---------------------------------------------------------------------------------

void InputService::inject(const InputEvent& event) { m_injected.push_back(Pending{event, kInjectedDevice}); }

// Like the other helpers here, this just queues an event: nothing changes until the next
// beginFrame. Later moves and lifts must pass the same touchId to reach this touch.
void InputService::injectTouchDown(int64_t touchId, Vec2 screen) {
    InputEvent e;
    e.kind = InputEventKind::TouchDown;
    e.touchId = touchId;
    e.position = screen;
    inject(e);
}

void InputService::injectTouchMove(int64_t touchId, Vec2 screen) {
    InputEvent e;
    e.kind = InputEventKind::TouchMove;
    e.touchId = touchId;
    e.position = screen;
    inject(e);
}

void InputService::injectTouchUp(int64_t touchId) {
    InputEvent e;
    e.kind = InputEventKind::TouchUp;
    e.touchId = touchId;
    // Without this the touch would be lifted at the event's default position (0, 0) and not where
    // it is.
    e.hasPosition = false;
    inject(e);
}

void InputService::injectTouchUp(int64_t touchId, Vec2 screen) {
    InputEvent e;
    e.kind = InputEventKind::TouchUp;
    e.touchId = touchId;
    e.position = screen;
    inject(e);
}

void InputService::injectPointerMove(Vec2 screen) {
    InputEvent e;
    e.kind = InputEventKind::PointerMove;
    e.position = screen;
    inject(e);
}

void InputService::injectButtonDown(PointerButton button) {
    InputEvent e;
    e.kind = InputEventKind::ButtonDown;
    e.button = button;
    // The press happens at the mouse's last known position.
    e.hasPosition = false;
    inject(e);
}

void InputService::injectButtonDown(PointerButton button, Vec2 screen) {
    InputEvent e;
    e.kind = InputEventKind::ButtonDown;
    e.button = button;
    e.position = screen;
    inject(e);
}

void InputService::injectButtonUp(PointerButton button) {
    InputEvent e;
    e.kind = InputEventKind::ButtonUp;
    e.button = button;
    e.hasPosition = false;
    inject(e);
}

void InputService::injectButtonUp(PointerButton button, Vec2 screen) {
    InputEvent e;
    e.kind = InputEventKind::ButtonUp;
    e.button = button;
    e.position = screen;
    inject(e);
}

void InputService::injectKeyDown(int scancode) {
    InputEvent e;
    e.kind = InputEventKind::KeyDown;
    e.scancode = scancode;
    inject(e);
}

void InputService::injectKeyUp(int scancode) {
    InputEvent e;
    e.kind = InputEventKind::KeyUp;
    e.scancode = scancode;
    inject(e);
}

// The name is resolved at once, so the caller learns of a wrong one through the returned status,
// and nothing is queued in that case.
Status InputService::injectKeyDown(std::string_view name) {
    auto sc = scancodeFromName(name);
    if (!sc) {
        return makeError("INPUT: [" + std::string(name) + "] unknown key name");
    }
    injectKeyDown(*sc);
    return Ok{};
}

Status InputService::injectKeyUp(std::string_view name) {
    auto sc = scancodeFromName(name);
    if (!sc) {
        return makeError("INPUT: [" + std::string(name) + "] unknown key name");
    }
    injectKeyUp(*sc);
    return Ok{};
}

void InputService::injectQuit() {
    InputEvent e;
    e.kind = InputEventKind::Quit;
    inject(e);
}

void InputService::injectAppEvent(AppEvent event) {
    InputEvent e;
    e.kind = InputEventKind::App;
    e.app = event;
    inject(e);
}

void InputService::playScript(InputScript script) {
    if (script.steps.empty()) {
        return;
    }
    // A first frame of -1 marks a script that has not started; collectDueScriptSteps fills in the
    // real start when it first meets the script. Several scripts can play side by side.
    m_scripts.push_back(PlayingScript{std::move(script), -1, 0.0});
}

// Drops what is still to come, not what has been applied: a key that a script pressed stays held
// until something releases it.
void InputService::clearInjected() {
    m_injected.clear();
    m_scripts.clear();
}

// --- Finger manager ----------------------------------------------------------------------------

FingerManager* InputService::fingerManager() const { return m_fingerManager.get(); }

// Returns true when the manager is, or already was, the active one. Otherwise it joins the end of
// the waiting list, whose order decides who takes over.
bool InputService::attachFingerManager(FingerManager& manager) {
    FingerManager* current = m_fingerManager.get();
    if (current && current != &manager) {
        m_waitingManagers.emplace_back(&manager);
        return false;
    }
    m_fingerManager = Ref<FingerManager>(&manager);
    return true;
}

// Serves active and waiting managers alike. Handles whose manager has been destroyed are cleared
// from the waiting list on the way.
void InputService::detachFingerManager(FingerManager& manager) {
    std::erase_if(m_waitingManagers, [&](const Ref<FingerManager>& m) { return !m || m.get() == &manager; });
    // A manager being destroyed already reads as none through its handle.
    if (FingerManager* current = m_fingerManager.get(); current && current != &manager) {
        // The one leaving was merely waiting, so the active manager stays.
        return;
    }
    m_fingerManager.reset();
    // The next manager switched on takes over, as if it had just been switched on.
    while (!m_waitingManagers.empty()) {
        FingerManager* next = m_waitingManagers.front().get();
        // Each entry leaves the list before it is judged, so managers that are gone or switched
        // off are dropped and the loop comes to an end.
        m_waitingManagers.erase(m_waitingManagers.begin());
        if (next && next->isActiveAndEnabled()) {
            m_fingerManager = Ref<FingerManager>(next);
            next->begin(*this);
            return;
        }
    }
}

// --- Frame -------------------------------------------------------------------------------------

void InputService::startFrame(Engine& engine) {
    // The frame number and time are read once, so all touches and script steps of this frame share
    // the same moment.
    m_frame = engine.clock().frameCount();
    m_now = engine.clock().unscaledTimePrecise();
    for (auto it = m_touchStates.begin(); it != m_touchStates.end();) {
        TouchState& s = it->second;
        // A touch that ended was listed for its last time in the previous frame; removing it now
        // also frees its finger index.
        if (!s.touch.isDown()) {
            it = m_touchStates.erase(it);
            continue;
        }
        // A held touch counts as unmoved until touchMove says otherwise.
        s.touch.phase = TouchPhase::Stationary;
        s.touch.deltaPosition = Vec2{};
        // The base for this frame's movement, so several moves add up: from x 10 to 14 and then to
        // 20 gives a delta of 10, not 6.
        s.positionLastFrame = s.touch.position;
        s.changedThisFrame = false;
        ++it;
    }
    m_mouseChanged.fill(false);
    // Just the keys that changed last frame are cleared, which spares a sweep over the whole key
    // table.
    for (size_t i = 0; i < m_keysChangedCount; ++i) {
        const uint16_t sc = m_keysChanged[i];
        m_keyDown[sc] = m_keyUp[sc] = m_keyChanged[sc] = false;
    }
    m_keysChangedCount = 0;
    m_pointerLastFrame = m_pointer;
    m_releasedThisFrame = false;
}

// Each axis is resolved on its own, with the screen size at the time of applying: a relative x of
// 0.5 becomes 270 on a 540 x 960 screen, while an absolute y next to it stays as it is.
Vec2 InputService::resolve(const InputEvent& event, Vec2 fallback) const {
    if (!event.hasPosition) {
        return fallback;
    }
    return Vec2{event.relativeX ? event.position.x * static_cast<float>(m_screenSize.w) : event.position.x,
                event.relativeY ? event.position.y * static_cast<float>(m_screenSize.h) : event.position.y};
}

void InputService::pollSdl(std::vector<Pending>& out) {
    SDL_Event ev;
    // Mouse positions come in window points; touches as fractions of the window.
    auto mouseToScreen = [this](int x, int y) {
        // Without a window, or with one that reports no size, points and pixels are taken as
        // equal.
        float sx = 1.0f;
        float sy = 1.0f;
        if (auto* w = static_cast<SDL_Window*>(window())) {
            int ww = 0;
            int wh = 0;
            SDL_GetWindowSize(w, &ww, &wh);
            if (ww > 0 && wh > 0) {
                // On a dense display a window 400 points wide may cover 800 pixels; the scale is
                // then 2, and x 100 becomes 200.
                sx = static_cast<float>(m_screenSize.w) / static_cast<float>(ww);
                sy = static_cast<float>(m_screenSize.h) / static_cast<float>(wh);
            }
        }
        // SDL counts y from the top, so y 0 becomes the full screen height here.
        return Vec2{static_cast<float>(x) * sx,
                    static_cast<float>(m_screenSize.h) - static_cast<float>(y) * sy};
    };
    auto fromOurWindow = [this](uint32_t id) {
        // The first event that names a window settles which window is ours, if nothing else has
        // done so.
        if (m_windowId == 0 && id != 0) {
            m_windowId = id;
        }
        // An event with no window id is accepted; one from another window is not.
        return id == 0 || m_windowId == 0 || id == m_windowId;
    };
    // One pump a frame, then the queue as it stands: SDL_PollEvent pumps again before every
    // event it hands out and puts a sentinel through the queue each time, none of which a
    // frame needs (what arrives meanwhile is read next frame).
    SDL_PumpEvents();
    while (SDL_PeepEvents(&ev, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
        Pending p;
        // The device for everything except fingers, whose case below replaces it.
        p.device = kMouseDevice;
        InputEvent& e = p.event;
        switch (ev.type) {
        case SDL_QUIT:
            e.kind = InputEventKind::Quit;
            out.push_back(p);
            break;
        case SDL_WINDOWEVENT:
            if (!fromOurWindow(ev.window.windowID)) {
                break;
            }
            if (ev.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                // The new size is read straight away, so positions later in this same queue are
                // scaled by it.
                refreshScreen();
            } else if (auto app = windowAppEvent(ev.window.event)) {
                // Through pushAppEvent and not straight into the list, because leaving has to
                // release what is held first.
                pushAppEvent(*app, out);
            }
            break;
        case SDL_APP_WILLENTERBACKGROUND:
        case SDL_APP_DIDENTERBACKGROUND:
        case SDL_APP_WILLENTERFOREGROUND:
        case SDL_APP_DIDENTERFOREGROUND:
        case SDL_APP_TERMINATING:
        case SDL_APP_LOWMEMORY:
            pushAppEvent(systemAppEvent(ev.type), out);
            break;
        case SDL_MOUSEMOTION:
            // Touches arrive as touches; SDL's mouse copies of them would count twice.
            if (ev.motion.which == SDL_TOUCH_MOUSEID || !fromOurWindow(ev.motion.windowID)) {
                break;
            }
            e.kind = InputEventKind::PointerMove;
            e.position = mouseToScreen(ev.motion.x, ev.motion.y);
            out.push_back(p);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            if (ev.button.which == SDL_TOUCH_MOUSEID || !fromOurWindow(ev.button.windowID)) {
                break;
            }
            if (ev.button.button == SDL_BUTTON_LEFT) {
                e.button = PointerButton::Primary;
            } else if (ev.button.button == SDL_BUTTON_RIGHT) {
                e.button = PointerButton::Secondary;
            } else if (ev.button.button == SDL_BUTTON_MIDDLE) {
                e.button = PointerButton::Middle;
            } else {
                // Leaves the switch before the push, so further mouse buttons are dropped.
                break;
            }
            e.kind = ev.type == SDL_MOUSEBUTTONDOWN ? InputEventKind::ButtonDown : InputEventKind::ButtonUp;
            e.position = mouseToScreen(ev.button.x, ev.button.y);
            out.push_back(p);
            break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP:
            // SDL's touch copies of mouse events (a hint on some platforms) are the mouse itself.
            if (ev.tfinger.touchId == SDL_MOUSE_TOUCHID || !fromOurWindow(ev.tfinger.windowID)) {
                break;
            }
            e.kind = ev.type == SDL_FINGERDOWN ? InputEventKind::TouchDown
                     : ev.type == SDL_FINGERUP ? InputEventKind::TouchUp
                                               : InputEventKind::TouchMove;
            // The device and finger id together name a touch, which keeps equal finger ids on two
            // touch devices apart.
            p.device = static_cast<int64_t>(ev.tfinger.touchId);
            e.touchId = static_cast<int64_t>(ev.tfinger.fingerId);
            // SDL gives fractions measured from the top-left: a y of 0.25 on a screen 960 high
            // becomes 720.
            e.position = Vec2{ev.tfinger.x * static_cast<float>(m_screenSize.w),
                              (1.0f - ev.tfinger.y) * static_cast<float>(m_screenSize.h)};
            out.push_back(p);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            // Repeats are dropped because, after releaseEverything has let a key go, the repeats
            // of a key still under the player's finger would press it again.
            if (ev.key.repeat != 0 || !fromOurWindow(ev.key.windowID)) {
                break;
            }
            e.kind = ev.type == SDL_KEYDOWN ? InputEventKind::KeyDown : InputEventKind::KeyUp;
            e.scancode = static_cast<int>(ev.key.keysym.scancode);
            out.push_back(p);
            break;
        default:
            break;
        }
    }
}

// Every app event comes through here, from SDL, injection or a script, so that the releases enter
// the list ahead of the event that caused them.
void InputService::pushAppEvent(AppEvent app, std::vector<Pending>& out) {
    if (isAppLeave(app) && !m_releasedThisFrame) {
        // What the player held when the app went away is let go: nothing stays pressed while
        // nobody looks, and no drag resumes by itself. Once a frame: the system sends its leaving
        // events in pairs (will / did enter the background).
        releaseEverything(out);
        m_releasedThisFrame = true;
    }
    Pending p;
    p.device = kMouseDevice;
    p.event.kind = InputEventKind::App;
    p.event.app = app;
    out.push_back(p);
}

// Queues ordinary cancel and up events and does not touch the state itself, so buttons and keys
// report their release as usual and the one-change-a-frame rule still holds.
void InputService::releaseEverything(std::vector<Pending>& out) {
    for (const auto& [key, state] : m_touchStates) {
        if (state.touch.isDown()) {
            Pending p;
            // The touch's own key is reused so that apply finds the same entry again, whichever
            // device it came from.
            p.device = key.first;
            p.event.kind = InputEventKind::TouchCancel;
            p.event.touchId = key.second;
            out.push_back(p);
        }
    }
    // When the primary button is held, the mouse's touch has been cancelled by the loop above; the
    // ButtonUp then finds no touch that is down and just frees the button.
    for (int b = 0; b < kPointerButtonCount; ++b) {
        if (m_mouseHeld[static_cast<size_t>(b)]) {
            Pending p;
            p.device = kMouseDevice;
            p.event.kind = InputEventKind::ButtonUp;
            p.event.button = static_cast<PointerButton>(b);
            p.event.hasPosition = false;
            out.push_back(p);
        }
    }
    for (int sc = 0; sc < kScancodeCount; ++sc) {
        if (m_keyHeld[static_cast<size_t>(sc)]) {
            Pending p;
            p.device = kMouseDevice;
            p.event.kind = InputEventKind::KeyUp;
            p.event.scancode = sc;
            out.push_back(p);
        }
    }
}

// Moves the steps that have fallen due into the frame's events and keeps the others for later
// frames. A script is dropped once it has no steps left.
void InputService::collectDueScriptSteps(std::vector<Pending>& out) {
    for (PlayingScript& s : m_scripts) {
        // Frames and seconds are counted from the first frame that looks at the script, not from
        // the call to playScript.
        if (s.firstFrame < 0) {
            s.firstFrame = m_frame;
            s.firstTime = m_now;
        }
        const int64_t frames = m_frame - s.firstFrame;
        const double elapsed = m_now - s.firstTime;
        // Each kind of step is in order; steps of the two kinds interleave by when they fall due.
        auto& steps = s.script.steps;
        std::vector<InputScriptStep> later;
        // The loop cannot stop at the first step that is not due: with "time 5" written above
        // "frame 2", the second line usually fires first.
        for (const InputScriptStep& step : steps) {
            // A step missed between two frames fires in the next one, hence >= and not equality.
            // The tiny allowance keeps rounding in the subtraction, such as 0.5999999999999 for
            // 0.6, from delaying a step by a whole frame.
            const bool due = step.when == InputScriptStep::When::Frame ? frames >= step.frame
                                                                       : elapsed + 1e-9 >= step.time;
            if (due && step.event.kind == InputEventKind::App) {
                pushAppEvent(step.event.app, out);
            } else if (due) {
                out.push_back(Pending{step.event, kInjectedDevice});
            } else {
                later.push_back(step);
            }
        }
        steps = std::move(later);
    }
    std::erase_if(m_scripts, [](const PlayingScript& s) { return s.script.steps.empty(); });
}

// With indices 0 and 2 in use, this gives 1. A touch lifted this frame still occupies its index,
// so a new touch cannot share it within the frame.
int InputService::lowestFreeFingerIndex() const {
    for (int i = 0;; ++i) {
        bool taken = false;
        for (const auto& [key, state] : m_touchStates) {
            if (state.touch.fingerIndex == i) {
                taken = true;
                break;
            }
        }
        if (!taken) {
            return i;
        }
    }
}

// Returns false when the event must wait for the next frame, and true when it was applied or
// dropped for good. applyAll relies on the difference: a false puts the event into m_carried.
bool InputService::apply(Engine& engine, const Pending& pending) {
    const InputEvent& e = pending.event;
    const bool injected = pending.device == kInjectedDevice;
    auto touchDown = [&](TouchKey key, Vec2 at, bool isMouse) {
        auto it = m_touchStates.find(key);
        if (it != m_touchStates.end()) {
            // The touch has already gone down or up this frame. A lift followed at once by a new
            // touch has to wait, or the frame would never show the lift.
            if (it->second.changedThisFrame) {
                return false;
            }
            if (it->second.touch.isDown()) {
                if (injected) {
                    logWarning("INPUT: [" + touchSubject(key.second) + "] went down while down; ignored");
                }
                return true;
            }
        }
        TouchState s;
        s.touch.fingerIndex = lowestFreeFingerIndex();
        s.touch.phase = TouchPhase::Began;
        s.touch.position = at;
        s.touch.startPosition = at;
        s.touch.startTime = m_now;
        s.touch.isMouse = isMouse;
        s.positionLastFrame = at;
        s.changedThisFrame = true;
        m_touchStates[key] = s;
        return true;
    };
    auto touchMove = [&](TouchKey key, Vec2 at) {
        auto it = m_touchStates.find(key);
        if (it == m_touchStates.end() || !it->second.touch.isDown()) {
            if (injected && !isPointerEvent(e.kind)) {
                logWarning("INPUT: [" + touchSubject(key.second) + "] moved while not down; ignored");
            }
            return;
        }
        Touch& t = it->second.touch;
        t.position = at;
        // Measured from last frame's position and not from the previous event, so it covers all
        // moves of this frame.
        t.deltaPosition = at - it->second.positionLastFrame;
        // This can just grow: a finger that strays 30 pixels and comes back still reports 30.
        t.maxDistanceFromStart = std::max(t.maxDistanceFromStart, Vec2::distance(at, t.startPosition));
        // A touch that moves in its first frame keeps Began, or readers would miss that it went
        // down.
        if (t.phase != TouchPhase::Began) {
            t.phase = t.deltaPosition == Vec2{} ? TouchPhase::Stationary : TouchPhase::Moved;
        }
    };
    auto touchEnd = [&](TouchKey key, std::optional<Vec2> at, TouchPhase phase) {
        auto it = m_touchStates.find(key);
        if (it == m_touchStates.end() || !it->second.touch.isDown()) {
            if (injected && !isPointerEvent(e.kind)) {
                logWarning("INPUT: [" + touchSubject(key.second) + "] lifted while not down; ignored");
            }
            return true;
        }
        // Down and up within one frame: the lift waits, so the touch is seen as down for a frame.
        // The test comes before the move, so a lift that waits changes nothing yet.
        if (it->second.changedThisFrame) {
            return false;
        }
        if (at) {
            // The last move is made while the touch still counts as down, since touchMove ignores
            // lifted ones; the phase it sets is then replaced below.
            touchMove(key, *at);
        }
        it->second.touch.phase = phase;
        it->second.changedThisFrame = true;
        return true;
    };

    // The one touch the mouse can have. Injected pointer and button events use it too, so they act
    // as the same mouse.
    const TouchKey mouseKey{kMouseDevice, 0};
    switch (e.kind) {
    case InputEventKind::TouchDown:
        return touchDown({pending.device, e.touchId}, resolve(e, Vec2{}), false);
    case InputEventKind::TouchMove:
        touchMove({pending.device, e.touchId}, resolve(e, Vec2{}));
        return true;
    case InputEventKind::TouchUp:
    case InputEventKind::TouchCancel: {
        // Left empty, it makes the touch end where it last was.
        std::optional<Vec2> at;
        if (e.hasPosition) {
            at = resolve(e, Vec2{});
        }
        return touchEnd({pending.device, e.touchId}, at,
                        e.kind == InputEventKind::TouchUp ? TouchPhase::Ended : TouchPhase::Canceled);
    }
    case InputEventKind::PointerMove:
        m_mouse = resolve(e, m_mouse);
        touchMove(mouseKey, m_mouse);
        // Tells finishFrame that the pointer may follow the mouse; without it, a resting mouse
        // would pull the pointer away from where a finger was last lifted.
        m_mouseMoved = true;
        return true;
    case InputEventKind::ButtonDown:
    case InputEventKind::ButtonUp: {
        const auto slot = static_cast<size_t>(buttonSlot(e.button));
        const bool down = e.kind == InputEventKind::ButtonDown;
        if (m_mouseHeld[slot] == down) {
            return true; // already so: a repeat, or a release of a button pressed before we looked
        }
        // Checked before anything is altered, so the event can be carried over whole, position
        // included.
        if (m_mouseChanged[slot]) {
            return false;
        }
        m_mouse = resolve(e, m_mouse);
        m_mouseMoved = true;
        if (e.button == PointerButton::Primary) {
            if (down) {
                if (!touchDown(mouseKey, m_mouse, true)) {
                    // m_mouseHeld is still unset here, so when the carried event is tried again it
                    // counts as a change and not as a repeat.
                    return false;
                }
            } else {
                touchEnd(mouseKey, m_mouse, TouchPhase::Ended);
            }
        } else {
            // The other buttons bring a position as well, and a mouse touch that is being held
            // follows it.
            touchMove(mouseKey, m_mouse);
        }
        m_mouseHeld[slot] = down;
        m_mouseChanged[slot] = true;
        return true;
    }
    case InputEventKind::KeyDown:
    case InputEventKind::KeyUp: {
        // Such numbers have no place in the key table, so the event is dropped and not carried.
        if (e.scancode <= 0 || e.scancode >= kScancodeCount) {
            return true;
        }
        const auto sc = static_cast<size_t>(e.scancode);
        const bool down = e.kind == InputEventKind::KeyDown;
        if (m_keyHeld[sc] == down) {
            return true;
        }
        // A key pressed and released between two frames reads as held for one frame, and its
        // release comes in the next.
        if (m_keyChanged[sc]) {
            return false;
        }
        m_keyHeld[sc] = down;
        (down ? m_keyDown : m_keyUp)[sc] = true;
        m_keyChanged[sc] = true;
        // The m_keyChanged test above lets each key into this list at most once a frame.
        m_keysChanged[m_keysChangedCount++] = static_cast<uint16_t>(sc);
        return true;
    }
    case InputEventKind::Quit:
        engine.quit();
        return true;
    case InputEventKind::App:
        ++m_appEventCount;
        engine.notifyAppEvent(e.app);
        return true;
    }
    return true;
}

// Keeps the order of events for each target. If a touch goes down, up and down again in one frame,
// the first down is applied and both others are carried; the next frame applies the up and carries
// the last down, which takes effect in the third. Events of other targets go ahead meanwhile.
void InputService::applyAll(Engine& engine, const std::vector<Pending>& events) {
    std::vector<Target> held;
    for (const Pending& p : events) {
        const Target target = targetOf(p.event, p.device);
        // Once a target is held back, its later events are not even tried; a move could otherwise
        // overtake the lift that waits before it.
        const bool waiting =
            std::get<0>(target) != 3 && std::find(held.begin(), held.end(), target) != held.end();
        if (waiting || !apply(engine, p)) {
            m_carried.push_back(p);
            if (!waiting) {
                held.push_back(target);
            }
        }
    }
}

// Publishes the applied state: the touch list, the pointer position and the button changes that
// queries read until the next frame.
void InputService::finishFrame() {
    m_touches.clear();
    m_touches.reserve(m_touchStates.size());
    for (const auto& [key, state] : m_touchStates) {
        m_touches.push_back(state.touch);
    }
    // The states are kept by device and id, while pickFingers takes its first and second finger
    // from the order of this list.
    std::sort(m_touches.begin(), m_touches.end(),
              [](const Touch& a, const Touch& b) { return a.fingerIndex < b.fingerIndex; });

    // Fingers (not the mouse) stand in for pointer buttons on a touch screen.
    const FingerPick pick = pickFingers(m_touches, false);
    const int fingersDown = pick.down;
    // Fingers come before the mouse. With no finger and an unmoved mouse, the pointer stays where
    // it was.
    if (auto position = pick.position()) {
        m_pointer = *position;
    } else if (m_mouseMoved) {
        m_pointer = m_mouse;
    }
    m_mouseMoved = false;

    std::array<bool, kPointerButtonCount> now{};
    // Two fingers hold both the primary and the secondary button; the middle one comes from the
    // mouse alone.
    now[0] = m_mouseHeld[0] || fingersDown >= 1;
    now[1] = m_mouseHeld[1] || fingersDown >= 2;
    now[2] = m_mouseHeld[2];
    for (size_t b = 0; b < now.size(); ++b) {
        // The changes are found against last frame's held state, so that state is overwritten
        // last. A second finger put down while the right mouse button is held makes no new press.
        m_buttonDown[b] = now[b] && !m_buttonHeld[b];
        m_buttonUp[b] = !now[b] && m_buttonHeld[b];
        m_buttonHeld[b] = now[b];
    }
}

int InputService::addBackHandler(BackHandler handler) {
    const int key = ++m_nextBackKey;
    m_backHandlers.push_back(BackEntry{key, std::move(handler)});
    return key;
}

void InputService::removeBackHandler(int key) {
    std::erase_if(m_backHandlers, [key](const BackEntry& e) { return e.key == key; });
}

// Offers one back press to the handlers until one returns true. The Android back key and Escape
// count alike, and both in the same frame make a single press.
void InputService::dispatchBack() {
    m_backPressed = m_keyDown[SDL_SCANCODE_AC_BACK] || m_keyDown[SDL_SCANCODE_ESCAPE];
    if (!m_backPressed) {
        return;
    }
    ++m_backPresses;
    // A copy: a handler may add or remove handlers (a panel closing itself, a scene change).
    const std::vector<BackEntry> handlers = m_backHandlers;
    // The handler added last is asked first, so a panel opened on top of a screen can answer
    // before the screen does.
    for (auto it = handlers.rbegin(); it != handlers.rend(); ++it) {
        const int key = it->key;
        // The copy may hold a handler that an earlier one has just removed, and whose owner may be
        // gone, so each is checked against the current list before it is called. Handlers added
        // meanwhile wait for the next press.
        const bool live = std::any_of(m_backHandlers.begin(), m_backHandlers.end(),
                                      [key](const BackEntry& e) { return e.key == key; });
        if (live && it->handle()) {
            return;
        }
    }
    // Reached when no handler took the press.
    ++m_backUnhandled;
}

// The order matters. Screen and camera come first because event positions are scaled by the screen
// size; finishFrame comes before the claims because those work on the new touch list; and the
// finger manager comes last, when claims are settled.
void InputService::beginFrame(Engine& engine) {
    startFrame(engine);
    refreshScreen();
    followRender(engine);

    // Events carried from the last frame are older than anything new, so they go first. Applying
    // them may fill m_carried again, so it is emptied before that.
    std::vector<Pending> events = std::move(m_carried);
    m_carried.clear();
    if (m_eventsReady) {
        pollSdl(events);
    }
    for (Pending& p : m_injected) {
        // Injected app events take the same route as the system's, so that leaving releases what
        // is held here too.
        if (p.event.kind == InputEventKind::App) {
            pushAppEvent(p.event.app, events);
        } else {
            events.push_back(std::move(p));
        }
    }
    m_injected.clear();
    collectDueScriptSteps(events);
    applyAll(engine, events);
    finishFrame();
    // Before the finger manager reads the frame: what the UI takes, the game never sees.
    claimNewTouches();
    dispatchBack();

    if (m_gyro) {
        float data[3] = {0.0f, 0.0f, 0.0f};
        // If the read fails, the last known rate stays.
        if (SDL_SensorGetData(static_cast<SDL_Sensor*>(m_gyro), data, 3) == 0) {
            m_gyroRate = Vec3{data[0], data[1], data[2]};
        }
    }

    // The manager is reached through its handle, which reads as null once it is destroyed, and one
    // that is switched off gets no frame.
    if (FingerManager* manager = m_fingerManager.get(); manager && manager->isActiveAndEnabled()) {
        manager->process(*this);
    }
}

} // namespace qv
