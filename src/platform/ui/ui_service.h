#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/render/render_types.h"
#include "platform/scene/service.h"
#include "platform/ui/pointer_handler.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace qv {
class Component;
class Engine;
class GameObject;
struct Touch;
} // namespace qv

namespace qv::ui {

class Canvas;
class Graphic;

/// What lies under a screen point.
struct UIHit {
    /// The topmost raycast target.
    Graphic* graphic = nullptr;
    /// Its canvas layer (the nested canvas it draws in, if any).
    Canvas* canvas = nullptr;
    /// The component that takes a press there (see `PointerHandler`), or nullptr.
    Component* handler = nullptr;
};

/// The UI's share of each frame: pointer input for every canvas, and the canvases' overlays.
///
/// A press belongs either to the UI or to the game, never to both. The UI decides at the moment
/// the input service offers it the touches that went down (its touch claimer, run inside the input
/// service's `beginFrame`, after the frame's events are applied and before the game's finger
/// manager reads them): a touch that goes down on a raycast target of an active canvas (a widget,
/// a blocking panel, any image that catches the pointer), or anywhere while a pop-up is open, is
/// claimed, and the finger manager never sees it; any other touch is the game's for its whole life,
/// even when it moves over a widget, and no widget reacts to it.
///
/// Then, at its own `beginFrame` (still before fixed steps and updates), the UI reads the input
/// service's touches, the mouse being finger 0, and acts on its presses. So the UI works whether or
/// not the game's finger manager is on. For each finger:
///   went down on the UI: the topmost raycast target under it (canvases by sort order, higher
///     first, equal orders the later switched on first; inside a canvas the last drawn first) picks
///     the handler (the first active, enabled `PointerHandler` on its object or above); that handler
///     gets the whole press. While a pop-up is open (a drop-down's list), a press outside it closes
///     the pop-up and goes nowhere else;
///   moved: `pointerDrag`;  lifted: `pointerUp`, then `pointerClick` when lifted over the same
///     handler; cancelled (or its handler switched off): `pointerUp` only.
/// At its `lateUpdate` it brings every canvas's overlay up to date (sort orders, a render service
/// installed late).
///
/// Installed by the first canvas switched on (`ensure`), or by hand. Main thread only.
/// The smallest touch target of the platform (Android's and Apple's guidance), in density-
/// independent pixels: 1/160 inch each.
inline constexpr float kMinimumTouchTargetDp = 48.0f;
inline constexpr float kDensityIndependentDpi = 160.0f;

class UIService : public Service {
public:
    explicit UIService(Engine& engine);
    ~UIService() override;
    UIService(const UIService&) = delete;
    UIService& operator=(const UIService&) = delete;

    /// The engine's UI service, installing it when there is none.
    static UIService& ensure(Engine& engine);
    /// The engine's UI service, or nullptr.
    [[nodiscard]] static UIService* find(Engine& engine);

    /// The screen the UI lays out on, in pixels: the render target's, else the input service's
    /// screen, else 540 x 960.
    [[nodiscard]] PixelSize screenSize() const;

    /// What is under a screen point (render target pixels, origin bottom-left, y up); all null
    /// when no raycast target is there. Layers are searched topmost first. In a layer, the topmost
    /// target under the point answers when it takes presses; else a control smaller than a finger
    /// drawn over that target answers for the points of its touch target (its rectangle grown about its
    /// centre to `minimumTouchTargetPixels` on each side; the nearest such control when several targets hold
    /// the point); else the topmost target, taking the press from lower layers.
    [[nodiscard]] UIHit raycast(Vec2 screen) const;
    /// The platform's smallest touch target, 48 density-independent pixels (48/160 inch), in pixels
    /// of this screen at the input service's density (`InputService::screenDpi`; on a phone the
    /// display's, headless the one given with --dpi).
    [[nodiscard]] float minimumTouchTargetPixels() const;
    [[nodiscard]] bool isPointerOverUI(Vec2 screen) const { return raycast(screen).graphic != nullptr; }
    /// True while the finger's press began on a UI raycast target (it is the UI's, not the game's),
    /// from the frame it went down to the frame it lifted.
    [[nodiscard]] bool isFingerOnUI(int fingerIndex) const;

    /// Opens a pop-up layer: until `closePopup`, a press outside `layer` calls `dismiss` and goes
    /// nowhere else. One pop-up at a time: opening another dismisses the first.
    void openPopup(Canvas& layer, std::function<void()> dismiss);
    /// Closes the pop-up if `layer` is it (without calling its dismiss).
    void closePopup(const Canvas& layer);
    [[nodiscard]] Canvas* popup() const;

    /// Canvases switched on, in the order they were.
    [[nodiscard]] std::vector<Canvas*> canvases() const;

    void beginFrame(Engine& engine) override;
    void lateUpdate(Engine& engine) override;

private:
    friend class Canvas;
    struct Press {
        int finger = 0;
        Ref<Component> handler;
        Ref<Canvas> canvas; // the handler's root canvas
        Vec2 pressScreen;
        Vec2 pressCanvas;
        bool onUI = false;
        bool isMouse = false;
        bool hadHandler = false;
    };
    /// What the claimer found under a touch as it went down, acted on at `beginFrame`.
    struct Claim {
        int finger = 0;
        Ref<Component> handler;
        Ref<Canvas> canvas; // the handler's root canvas
        bool onUI = false;
        bool closesPopup = false;
    };

    void addCanvas(Canvas& canvas);
    void removeCanvas(const Canvas& canvas);
    [[nodiscard]] uint64_t nextLayerSequence() { return ++m_layerSequence; }
    /// Input service pixels to render target pixels.
    [[nodiscard]] Vec2 toScreen(Vec2 inputPosition) const;
    [[nodiscard]] PointerEvent eventFor(const Press& press, Vec2 screen, bool over) const;
    void releasePress(const Press& press, Vec2 screen, bool click);
    /// Registers the touch claimer with the engine's input service, once there is one.
    void attachToInput();
    [[nodiscard]] Claim decide(const Touch& touch) const;
    void beginPress(const Touch& touch, const Claim& claim);

    Engine* m_engine;
    std::vector<Ref<Canvas>> m_canvases;
    std::vector<Ref<Canvas>> m_frameCanvases; // lateUpdate's storage
    std::vector<Press> m_presses;
    std::vector<Claim> m_claims; // touches claimed or passed over since the last beginFrame
    int m_claimerKey = 0;        // 0: not registered with the input service
    uint64_t m_layerSequence = 0;
    Ref<Canvas> m_popup;
    std::function<void()> m_dismissPopup;
};

} // namespace qv::ui
