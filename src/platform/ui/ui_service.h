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
/// At the input point of the frame (its `beginFrame`, after the input service's, so before fixed
/// steps and updates) it reads the input service's touches directly, the mouse being finger 0. So
/// the UI works whether or not the game's finger manager is on; the game's fingers see the same
/// touches (ask `isFingerOnUI` to leave UI presses alone). For each finger:
///   went down: the topmost raycast target under it (canvases by sort order, higher first, equal
///     orders the later switched on first; inside a canvas the last drawn first) picks the handler
///     (the first active, enabled `PointerHandler` on its object or above); that handler gets the
///     whole press. While a pop-up is open (a drop-down's list), a press outside it closes the pop-up
///     and goes nowhere else;
///   moved: `pointerDrag`;  lifted: `pointerUp`, then `pointerClick` when lifted over the same
///     handler; cancelled (or its handler switched off): `pointerUp` only.
/// At its `lateUpdate` it brings every canvas's overlay up to date (sort orders, a render service
/// installed late).
///
/// Installed by the first canvas switched on (`ensure`), or by hand. Main thread only.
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
    /// when no raycast target is there.
    [[nodiscard]] UIHit raycast(Vec2 screen) const;
    [[nodiscard]] bool isPointerOverUI(Vec2 screen) const { return raycast(screen).graphic != nullptr; }
    /// True while the finger's press began on a UI raycast target (it is the UI's, not the game's).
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

    void addCanvas(Canvas& canvas);
    void removeCanvas(const Canvas& canvas);
    [[nodiscard]] uint64_t nextLayerSequence() { return ++m_layerSequence; }
    /// Input service pixels to render target pixels.
    [[nodiscard]] Vec2 toScreen(Vec2 inputPosition) const;
    [[nodiscard]] PointerEvent eventFor(const Press& press, Vec2 screen, bool over) const;
    void releasePress(const Press& press, Vec2 screen, bool click);

    Engine* m_engine;
    std::vector<Ref<Canvas>> m_canvases;
    std::vector<Press> m_presses;
    uint64_t m_layerSequence = 0;
    Ref<Canvas> m_popup;
    std::function<void()> m_dismissPopup;
};

} // namespace qv::ui
