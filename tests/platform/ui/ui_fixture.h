#pragma once

// An engine with input, an off-screen render service and one root canvas (reference 1080 x 1920,
// matching width), stepped at 60 frames per second; helpers to build UI objects and to press at
// canvas points through the input service's injection.

#include "platform/input/input_service.h"
#include "platform/render/render_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_service.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qv::ui::test {

inline constexpr float kFrame = 1.0f / 60.0f;

class UITest : public ::testing::Test {
protected:
    explicit UITest(PixelSize screen = PixelSize{540, 960})
        : input(engine.addService(std::make_unique<InputService>())) {
        input.setScreenSize(screen);
        RenderServiceOptions options;
        options.target.size = screen;
        auto installed = RenderService::install(engine, options);
        EXPECT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error());
        render = installed.ok() ? installed.value() : nullptr;
        engine.createEmptyScene("UI");
        canvasObject = engine.createObject("Canvas");
        canvas = canvasObject->addComponent<Canvas>();
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            engine.frame(kFrame);
        }
    }

    /// A UI object pinned by its centre to the point `centre` of the canvas (anchors at the
    /// bottom-left), of `size` canvas units.
    GameObject* box(const std::string& name, Vec2 centre, Vec2 size, GameObject* parent = nullptr) {
        GameObject* o = engine.createObject(name, &(parent ? parent : canvasObject)->transform());
        auto* r = o->addComponent<UIRect>();
        r->setAnchors(Vec2{0.0f, 0.0f}, Vec2{0.0f, 0.0f});
        r->setAnchoredPosition(centre);
        r->setSizeDelta(size);
        return o;
    }

    /// A box with a plain image that catches the pointer.
    GameObject* imageBox(const std::string& name, Vec2 centre, Vec2 size, GameObject* parent = nullptr) {
        GameObject* o = box(name, centre, size, parent);
        o->addComponent<Image>();
        return o;
    }

    /// A canvas point as input's screen pixels (origin bottom-left).
    [[nodiscard]] Vec2 screenAt(Vec2 canvasPoint) const { return canvasPoint * canvas->scale(); }

    void touchDown(Vec2 canvasPoint, int64_t id = 1) { input.injectTouchDown(id, screenAt(canvasPoint)); }
    void touchMove(Vec2 canvasPoint, int64_t id = 1) { input.injectTouchMove(id, screenAt(canvasPoint)); }
    void touchUp(Vec2 canvasPoint, int64_t id = 1) { input.injectTouchUp(id, screenAt(canvasPoint)); }
    /// Down, a frame, up, a frame.
    void tap(Vec2 canvasPoint) {
        touchDown(canvasPoint);
        step();
        touchUp(canvasPoint);
        step();
    }

    Engine engine;
    InputService& input;
    RenderService* render = nullptr;
    GameObject* canvasObject = nullptr;
    Canvas* canvas = nullptr;
};

} // namespace qv::ui::test
