/*
 * Splits touches between the UI and the game, and turns the UI's share into pointer calls on
 * widgets. When a touch goes down, the claimer given to the input service asks decide, which
 * raycasts the canvases and leaves a Claim in m_claims. beginFrame takes those claims, makes a
 * Press of each began touch and brings later drags, ups and clicks to the handler chosen at the
 * press. Handlers and canvases are held through Ref, since game code may destroy them between two
 * steps. m_popup and m_dismissPopup are shared by claims, presses and canvas removal, and are set
 * and cleared together. lateUpdate then syncs the canvases' overlays.
 */
#include "platform/ui/ui_service.h"

#include "platform/input/input_service.h"
#include "platform/render/render_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/graphic.h"
#include "platform/ui/ui_control.h"

#include <algorithm>
#include <cmath>

namespace qv::ui {
namespace {

// The first active, enabled pointer handler on the object or above it, up to its root canvas.
Component* handlerFor(GameObject& object) {
    // The nearest object wins, and on one object the component order decides. A switched-off
    // handler is passed over, so the press can still reach one on a parent.
    for (Transform* t = &object.transform(); t != nullptr; t = t->parent()) {
        GameObject& o = t->gameObject();
        for (const auto& c : o.components()) {
            if (!c->isDestroyRequested() && c->isActiveAndEnabled() &&
                dynamic_cast<PointerHandler*>(c.get())) {
                return c.get();
            }
        }
        // Tested after the object's own components, so a handler on the root canvas itself still
        // counts while anything above it does not. A nested canvas does not stop the walk.
        if (const Canvas* canvas = o.getComponent<Canvas>(); canvas && canvas->isRootCanvas()) {
            break;
        }
    }
    return nullptr;
}

// `r` grown about its centre to at least `minimum` on each side.
Rect uiTouchTarget(const Rect& r, float minimum) {
    // For a side of 20 at x = 100 and a minimum of 48, the width becomes 48 and x becomes 100 +
    // (20 - 48) / 2 = 86, so the centre stays at 110.
    const float w = std::max(r.w, minimum);
    const float h = std::max(r.h, minimum);
    return Rect{r.x + (r.w - w) / 2, r.y + (r.h - h) / 2, w, h};
}

// Each axis gives the gap to the nearer edge, or 0 between the edges, so a point inside has
// distance 0. For a 10 x 10 rectangle at the origin and the point (13, 14) the gaps are 3 and 4,
// and the distance is 5.
float uiDistanceTo(const Rect& r, Vec2 p) {
    const float dx = std::max({r.x - p.x, 0.0f, p.x - (r.x + r.w)});
    const float dy = std::max({r.y - p.y, 0.0f, p.y - (r.y + r.h)});
    return std::sqrt(dx * dx + dy * dy);
}

// Canvases nested below the pop-up belong to it, so a press on one of them does not count as
// outside.
bool isWithin(const Canvas& layer, const Canvas& popup) {
    return layer.gameObject().transform().isChildOf(popup.gameObject().transform()) || &layer == &popup;
}

} // namespace

// There may be no input service yet; beginFrame then tries to attach again.
UIService::UIService(Engine& engine) : m_engine(&engine) { attachToInput(); }

// The claimer captures this, so it must not stay registered once the service is gone.
UIService::~UIService() {
    if (m_claimerKey != 0) {
        if (InputService* input = m_engine->service<InputService>()) {
            input->removeTouchClaimer(m_claimerKey);
        }
    }
}

void UIService::attachToInput() {
    // A non-zero key means already registered, which lets beginFrame call this each frame without
    // adding a second claimer.
    if (m_claimerKey != 0) {
        return;
    }
    InputService* input = m_engine->service<InputService>();
    if (input == nullptr) {
        return;
    }
    // Decides and records, but calls no handler: that waits for beginFrame. The returned flag
    // tells the input service whether the UI takes the touch.
    m_claimerKey = input->addTouchClaimer([this](const Touch& touch) {
        Claim claim = decide(touch);
        // One pending claim per finger: if it goes down twice before the next beginFrame, the
        // later decision replaces the earlier.
        std::erase_if(m_claims, [&](const Claim& c) { return c.finger == claim.finger; });
        const bool onUI = claim.onUI;
        m_claims.push_back(std::move(claim));
        return onUI;
    });
}

UIService& UIService::ensure(Engine& engine) {
    if (UIService* existing = engine.service<UIService>()) {
        return *existing;
    }
    return engine.addService(std::make_unique<UIService>(engine));
}

UIService* UIService::find(Engine& engine) { return engine.service<UIService>(); }

float UIService::minimumTouchTargetPixels() const {
    const InputService* input = m_engine->service<InputService>();
    // At 320 dpi the result is 48 * 320 / 160 = 96 pixels.
    const float dpi = input ? input->screenDpi() : kFallbackDpi;
    return kMinimumTouchTargetDp * dpi / kDensityIndependentDpi;
}

PixelSize UIService::screenSize() const {
    if (const RenderService* render = RenderService::find(*m_engine)) {
        const PixelSize size = render->screenSize();
        // A render service without a usable size yet is passed over in favour of the input
        // service.
        if (size.w > 0 && size.h > 0) {
            return size;
        }
    }
    if (const InputService* input = m_engine->service<InputService>()) {
        return input->screenSize();
    }
    return kDefaultScreenSize;
}

Vec2 UIService::toScreen(Vec2 inputPosition) const {
    const InputService* input = m_engine->service<InputService>();
    const PixelSize screen = screenSize();
    // Without a positive input size there is no ratio to scale by, so the position passes
    // unchanged. Otherwise x = 100 on a 500 pixel wide input screen becomes 200 on a 1000 pixel
    // wide target.
    if (input == nullptr || input->screenWidth() <= 0 || input->screenHeight() <= 0) {
        return inputPosition;
    }
    // The same pixels in practice; a window between a resize and the next frame may differ.
    return Vec2{inputPosition.x * static_cast<float>(screen.w) / static_cast<float>(input->screenWidth()),
                inputPosition.y * static_cast<float>(screen.h) / static_cast<float>(input->screenHeight())};
}

std::vector<Canvas*> UIService::canvases() const {
    std::vector<Canvas*> out;
    for (const Ref<Canvas>& c : m_canvases) {
        if (Canvas* canvas = c.get()) {
            out.push_back(canvas);
        }
    }
    return out;
}

void UIService::addCanvas(Canvas& canvas) {
    // Sweeps out references to destroyed canvases on the way. A canvas already listed keeps its
    // place and is not added twice.
    std::erase_if(m_canvases, [](const Ref<Canvas>& c) { return !c; });
    if (std::find(m_canvases.begin(), m_canvases.end(), &canvas) == m_canvases.end()) {
        m_canvases.emplace_back(&canvas);
    }
}

void UIService::removeCanvas(const Canvas& canvas) {
    std::erase_if(m_canvases, [&](const Ref<Canvas>& c) { return !c || c.get() == &canvas; });
    // A pop-up that leaves the list is forgotten without its dismiss being called, and the
    // function must go with it so that no later press can run it.
    if (m_popup.get() == &canvas) {
        m_popup.reset();
        m_dismissPopup = nullptr;
    }
}

UIHit UIService::raycast(Vec2 screen) const {
    std::vector<Canvas*> layers;
    for (Canvas* c : canvases()) {
        if (c->isActiveAndEnabled()) {
            layers.push_back(c);
        }
    }
    // Order 5 comes before order 3, and between two layers of order 5 the one with the greater
    // sequence comes first.
    std::stable_sort(layers.begin(), layers.end(), [](const Canvas* a, const Canvas* b) {
        return a->sortOrder() != b->sortOrder() ? a->sortOrder() > b->sortOrder()
                                                : a->layerSequence() > b->layerSequence();
    });
    const PixelSize size = screenSize();
    // In pixels; each layer divides it by its own scale, so 96 pixels at scale 2 are 48 canvas
    // units.
    const float minimum = minimumTouchTargetPixels();
    for (Canvas* layer : layers) {
        // A nested layer is measured with its root canvas's scale. At scale 2 the pixel (200, 100)
        // is the canvas point (100, 50).
        const float scale = layer->rootCanvas()->scaleFor(size);
        const Vec2 point = screen / scale;
        const std::vector<PlacedGraphic> graphics = layer->layerGraphics(size);
        // Points into graphics, which must therefore stay unchanged for the rest of this layer's
        // pass.
        const PlacedGraphic* exact = nullptr;
        for (auto it = graphics.rbegin(); it != graphics.rend(); ++it) {
            if (it->graphic->raycastTarget() && it->placement.canvasRect().contains(point)) {
                exact = &*it;
                break;
            }
        }
        Component* exactHandler = exact ? handlerFor(exact->graphic->gameObject()) : nullptr;
        // A control hit directly wins at once, so a small neighbour's grown target cannot steal
        // its press. A handler that is no UIControl does not end the search.
        if (dynamic_cast<UIControl*>(exactHandler) != nullptr) {
            return UIHit{exact->graphic, layer, exactHandler};
        }
        // A press beside a control smaller than a finger (on the panel it sits on, or on nothing),
        // within its touch target, is the control's: the nearest one of this layer, drawn over
        // the picture under the press, whose target holds the point.
        const float minimumUnits = minimum / scale;
        const PlacedGraphic* nearest = nullptr;
        Component* nearestHandler = nullptr;
        float nearestDistance = 0.0f;
        // Only controls drawn over the picture the press is on: what that picture covers is hidden.
        for (auto it = graphics.rbegin(); it != graphics.rend() && &*it != exact; ++it) {
            // With no exact hit the loop covers the whole layer, so a press on nothing can still
            // find a control.
            const Rect r = it->placement.canvasRect();
            if (!it->graphic->raycastTarget() || !uiTouchTarget(r, minimumUnits).contains(point)) {
                continue;
            }
            Component* handler = handlerFor(it->graphic->gameObject());
            // Measured to the drawn rectangle, not the grown one. On a tie the strict comparison
            // keeps the first one visited, which is drawn later and lies on top.
            const float distance = uiDistanceTo(r, point);
            if (dynamic_cast<UIControl*>(handler) != nullptr &&
                (nearest == nullptr || distance < nearestDistance)) {
                nearest = &*it;
                nearestHandler = handler;
                nearestDistance = distance;
            }
        }
        if (nearest != nullptr) {
            return UIHit{nearest->graphic, layer, nearestHandler};
        }
        // The handler may be null here; the search still ends, because a plain raycast target
        // blocks the layers below.
        if (exact != nullptr) {
            return UIHit{exact->graphic, layer, exactHandler};
        }
    }
    return UIHit{};
}

UIService::Claim UIService::decide(const Touch& touch) const {
    Claim claim;
    claim.finger = touch.fingerIndex;
    const UIHit hit = raycast(toScreen(touch.position));
    claim.onUI = hit.graphic != nullptr;
    // A null hit canvas means the press landed on no target, which counts as outside the pop-up
    // too.
    if (const Canvas* popup = m_popup.get();
        popup != nullptr && (hit.canvas == nullptr || !isWithin(*hit.canvas, *popup))) {
        // The pop-up's blocker: the press closes it and is spent.
        claim.onUI = true;
        // The claim keeps an empty handler, so the widget under the press hears nothing;
        // beginPress does the dismissing.
        claim.closesPopup = true;
        return claim;
    }
    if (hit.handler != nullptr) {
        claim.handler = Ref<Component>(hit.handler);
        claim.canvas = Ref<Canvas>(hit.canvas ? hit.canvas->rootCanvas() : nullptr);
    }
    return claim;
}

// Reads presses, not claims: a finger counts from the UI's beginFrame on, and no longer during its
// own pointerUp, as the press is erased first.
bool UIService::isFingerOnUI(int fingerIndex) const {
    return std::any_of(m_presses.begin(), m_presses.end(),
                       [&](const Press& p) { return p.finger == fingerIndex && p.onUI; });
}

void UIService::openPopup(Canvas& layer, std::function<void()> dismiss) {
    // Opening the same layer again just replaces its dismiss function, without calling the old
    // one.
    if (m_popup && m_popup.get() != &layer && m_dismissPopup) {
        std::function<void()> previous = std::move(m_dismissPopup);
        // Cleared before the call, so a dismiss that calls closePopup finds nothing left to close.
        // The new pop-up is stored afterwards.
        m_popup.reset();
        m_dismissPopup = nullptr;
        previous();
    }
    m_popup = Ref<Canvas>(&layer);
    m_dismissPopup = std::move(dismiss);
}

void UIService::closePopup(const Canvas& layer) {
    // A layer that is not the current pop-up is ignored, so one already replaced cannot close its
    // successor.
    if (m_popup.get() == &layer) {
        m_popup.reset();
        m_dismissPopup = nullptr;
    }
}

Canvas* UIService::popup() const { return m_popup.get(); }

PointerEvent UIService::eventFor(const Press& press, Vec2 screen, bool over) const {
    PointerEvent e;
    e.fingerIndex = press.finger;
    e.isMouse = press.isMouse;
    e.screenPosition = screen;
    e.pressScreenPosition = press.pressScreen;
    const Canvas* canvas = press.canvas.get();
    // A press without a canvas uses scale 1, which makes its canvas positions equal to its screen
    // positions.
    const float scale = canvas ? canvas->rootCanvas()->scaleFor(screenSize()) : 1.0f;
    e.canvasPosition = screen / scale;
    e.pressCanvasPosition = press.pressScreen / scale;
    e.over = over;
    return e;
}

// Callers take the press off m_presses first and pass a copy, because the handler's code may
// change that list.
void UIService::releasePress(const Press& press, Vec2 screen, bool click) {
    Component* handler = press.handler.get();
    if (handler == nullptr) {
        return;
    }
    bool over = false;
    // Looked up for a possible click only; a release without one reports over as false wherever
    // the finger is.
    if (click) {
        over = raycast(screen).handler == handler;
    }
    const PointerEvent event = eventFor(press, screen, over);
    if (auto* h = dynamic_cast<PointerHandler*>(handler)) {
        h->pointerUp(event);
    }
    // The up call may have destroyed or switched off the handler.
    handler = press.handler.get();
    if (click && over && handler != nullptr && handler->isActiveAndEnabled()) {
        if (auto* h = dynamic_cast<PointerHandler*>(handler)) {
            h->pointerClick(event);
        }
    }
}

void UIService::beginPress(const Touch& touch, const Claim& claim) {
    const Vec2 screen = toScreen(touch.position);
    Press press;
    press.finger = touch.fingerIndex;
    press.isMouse = touch.isMouse;
    press.pressScreen = screen;
    press.onUI = claim.onUI;
    if (claim.closesPopup) {
        // Stored without a handler: the finger counts as the UI's until it lifts, but no widget
        // gets its events.
        m_presses.push_back(press);
        // Taken out and cleared before the call, so that a pop-up opened by dismiss is not wiped
        // afterwards.
        std::function<void()> dismiss = std::move(m_dismissPopup);
        m_popup.reset();
        m_dismissPopup = nullptr;
        if (dismiss) {
            dismiss();
        }
        return;
    }
    // Game code run since the claim (other fingers' handlers) may have switched the widget off.
    if (Component* handler = claim.handler.get(); handler != nullptr && handler->isActiveAndEnabled()) {
        press.handler = claim.handler;
        // Tells a press whose handler was destroyed later from one that never had any; beginFrame
        // lets go of the former.
        press.hadHandler = true;
        press.canvas = claim.canvas;
    }
    press.pressCanvas = eventFor(press, screen, true).canvasPosition;
    // Stored before pointerDown runs, so isFingerOnUI is already true for the code it calls.
    m_presses.push_back(press);
    if (auto* h = dynamic_cast<PointerHandler*>(press.handler.get())) {
        h->pointerDown(eventFor(press, screen, true));
    }
}

void UIService::beginFrame(Engine& engine) {
    const InputService* input = engine.service<InputService>();
    if (input == nullptr) {
        return;
    }
    attachToInput();
    // Copies: handlers may run frames of their own in tests, or change the touches' owner.
    const std::vector<Touch> touches = input->touches();
    // Claims serve one frame: those matching no began touch are dropped with this local list.
    const std::vector<Claim> claims = std::move(m_claims);
    m_claims.clear();

    // Presses whose finger vanished without an end (input cleared) or whose handler was switched
    // off are let go without a click.
    for (size_t i = 0; i < m_presses.size();) {
        const Press& p = m_presses[i];
        // A touch in phase Began does not keep an old press alive: it is a new press of the same
        // finger, so the old one ended unseen.
        const bool listed = std::any_of(touches.begin(), touches.end(), [&](const Touch& t) {
            return t.fingerIndex == p.finger && t.phase != TouchPhase::Began;
        });
        Component* handler = p.handler.get();
        const bool handlerGone = p.hadHandler && (handler == nullptr || !handler->isActiveAndEnabled());
        if (!listed || handlerGone) {
            // p refers into the vector, so it is copied before the erase. The next press then
            // moves into slot i, which is why i is not advanced.
            const Press gone = p;
            m_presses.erase(m_presses.begin() + static_cast<ptrdiff_t>(i));
            // A destroyed handler has nobody to tell, but one merely switched off still gets its
            // pointerUp.
            if (handler != nullptr) {
                releasePress(gone, gone.pressScreen, false);
            }
            continue;
        }
        ++i;
    }

    for (const Touch& touch : touches) {
        const Vec2 screen = toScreen(touch.position);
        auto found = std::find_if(m_presses.begin(), m_presses.end(),
                                  [&](const Press& p) { return p.finger == touch.fingerIndex; });
        switch (touch.phase) {
        case TouchPhase::Began: {
            if (found != m_presses.end()) {
                const Press stale = *found;
                m_presses.erase(found);
                releasePress(stale, screen, false);
            }
            auto decided = std::find_if(claims.begin(), claims.end(),
                                        [&](const Claim& c) { return c.finger == touch.fingerIndex; });
            if (decided != claims.end()) {
                beginPress(touch, *decided);
            } else if (touch.claimed) {
                // Another layer took it before the UI was asked: not a UI press.
                beginPress(touch, Claim{touch.fingerIndex, {}, {}, false, false});
            } else {
                // Went down before the UI was registered as a claimer: decide now.
                beginPress(touch, decide(touch));
            }
            break;
        }
        case TouchPhase::Moved: {
            if (found == m_presses.end()) {
                break;
            }
            // A copy, since pointerDrag may run code that changes m_presses.
            const Press press = *found;
            if (Component* handler = press.handler.get()) {
                // Drags keep going to the handler that took the press even when the finger has
                // left it; over tells it which is the case.
                const bool over = raycast(screen).handler == handler;
                if (auto* h = dynamic_cast<PointerHandler*>(handler)) {
                    h->pointerDrag(eventFor(press, screen, over));
                }
            }
            break;
        }
        case TouchPhase::Stationary:
            break;
        case TouchPhase::Ended:
        case TouchPhase::Canceled: {
            if (found == m_presses.end()) {
                break;
            }
            const Press press = *found;
            m_presses.erase(found);
            releasePress(press, screen, touch.phase == TouchPhase::Ended);
            break;
        }
        }
    }
}

void UIService::lateUpdate(Engine& engine) {
    // The frame's canvases, in storage kept between frames (a sync may add or remove canvases).
    m_frameCanvases.clear();
    for (const Ref<Canvas>& c : m_canvases) {
        if (c) {
            m_frameCanvases.push_back(c);
        }
    }
    // Found once for all: a canvas's sync adds or removes overlays, never services.
    RenderService* render = RenderService::find(engine);
    for (const Ref<Canvas>& c : m_frameCanvases) {
        // Asked again here, because an earlier canvas's sync may have removed this one.
        if (Canvas* canvas = c.get()) {
            canvas->syncOverlay(render);
        }
    }
}

} // namespace qv::ui
