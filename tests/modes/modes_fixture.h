#pragma once

// Shared pieces of the two modes' tests: an engine with real physics and input (and, for pictures,
// an off-screen renderer) over the game's own assets; the mode's shipped scene loaded from the
// build list; fingers that press, move and lift through the input service.

#include "platform/core/log.h"
#include "platform/render/render_types.h"
#include "platform/scene/engine.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace qv {
class InputService;
class RenderService;
} // namespace qv

namespace qv::modes::test {

class ModesTest : public ::testing::Test {
public:
    /// One physics step per frame.
    static constexpr float kFrame = 0.02f;

    void SetUp() override;
    void TearDown() override;

    /// Loads a scene of the build list by name; runs no frame.
    void loadScene(const std::string& name);
    /// Adds an off-screen renderer of this size (and sets the screen to it).
    void addRenderer(PixelSize size);
    /// Draws a frame into `name`_WxH.png under the build's screens folder.
    void snapshot(const std::string& name);

    void frames(int n);
    void seconds(float s) { frames(static_cast<int>(s / kFrame + 0.5f)); }
    /// Runs frames until `done` holds or `limit` seconds pass; false when it never held.
    bool runUntil(const std::function<bool()>& done, float limit);

    template <class T> T& the() {
        T* found = engine->findObjectOfType<T>();
        if (!found) {
            ADD_FAILURE() << "no " << typeid(T).name() << " in the loaded scenes";
            std::abort();
        }
        return *found;
    }

    // --- Fingers (each call runs one frame) ------------------------------------------------------
    int64_t press(Vec2 world);
    void move(int64_t touch, Vec2 world);
    void lift(int64_t touch);
    /// Moves a finger already down to `target` in steps of at most `step` world units a frame.
    void slide(int64_t touch, Vec2 from, Vec2 target, float step = 0.2f);

    std::unique_ptr<Engine> engine;
    InputService* input = nullptr;
    RenderService* render = nullptr;
    PixelSize screen{540, 960};
    LogCapture log;

private:
    int64_t m_nextTouch = 100;
};

} // namespace qv::modes::test
