#pragma once

// An engine with the real render service on an off-screen target of a chosen size (and, when asked,
// the input service), scenes written from JSON text, frames stepped at 60 per second.

#include "platform/core/log.h"
#include "platform/input/input_service.h"
#include "platform/render/camera.h"
#include "platform/render/render_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_rect.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {

inline constexpr float kFrame = 1.0f / 60.0f;

class UtilSceneTest : public ::testing::Test {
protected:
    /// A fresh engine; an off-screen render service of `screen` pixels unless `withRender` is off;
    /// the input service first when `withInput` is on (it then reads the render target's size).
    void open(PixelSize screen, bool withInput = false, bool withRender = true) {
        engine.reset();
        engine = std::make_unique<Engine>();
        input = nullptr;
        render = nullptr;
        if (withInput) {
            input = &engine->addService(std::make_unique<InputService>());
            input->setScreenSize(screen);
        }
        if (withRender) {
            RenderServiceOptions options;
            options.target.kind = TargetKind::Offscreen;
            options.target.size = screen;
            auto installed = RenderService::install(*engine, options);
            ASSERT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error());
            render = installed.value();
        }
    }

    /// Writes `json` as a scene file named after the running test (and `suffix`) and loads it.
    [[nodiscard]] Status loadScene(const std::string& json, const std::string& suffix = "") {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name() + suffix;
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        const std::filesystem::path dir = std::filesystem::path(QV_UTIL_TEST_OUTPUT_DIR) / "scenes";
        std::filesystem::create_directories(dir);
        const std::filesystem::path file = dir / (name + ".json");
        std::ofstream(file) << json;
        return engine->loadSceneNow(file.string());
    }

    void frames(int n = 1) {
        for (int i = 0; i < n; ++i) {
            engine->frame(kFrame);
        }
    }

    /// Draws a frame now and reads it back.
    Image picture() {
        auto image = render->renderToImage(*engine);
        EXPECT_TRUE(image.ok()) << (image.ok() ? "" : image.error());
        return image.ok() ? std::move(image.value()) : Image{};
    }

    /// Saves the next frame as `<test output>/pictures/<file>` and steps it; returns the path.
    std::string screenshot(const std::string& file) {
        const std::string path = std::string(QV_UTIL_TEST_OUTPUT_DIR) + "/pictures/" + file;
        render->requestScreenshot(path);
        frames(1);
        EXPECT_TRUE(render->lastScreenshotStatus().ok()) << path;
        return path;
    }

    /// Taps the centre of a UI object through the input service: down, a frame, up, a frame.
    void tapOn(const std::string& objectName) {
        GameObject* object = find(objectName);
        ASSERT_NE(object, nullptr) << objectName;
        ASSERT_NE(input, nullptr) << "open the test with input";
        const auto* rect = object->getComponent<ui::UIRect>();
        ASSERT_NE(rect, nullptr) << objectName;
        const std::optional<Rect> box = rect->canvasRect();
        ASSERT_TRUE(box.has_value()) << objectName;
        const ui::Canvas* canvas = object->getComponentInParent<ui::Canvas>();
        const Vec2 screen =
            canvas->rootCanvas()->canvasToScreen(Vec2{box->x + box->w / 2, box->y + box->h / 2});
        input->injectTouchDown(1, screen);
        frames(1);
        input->injectTouchUp(1, screen);
        frames(1);
    }

    [[nodiscard]] GameObject* find(const std::string& name) const { return engine->find(name); }
    template <class T> [[nodiscard]] T* component(const std::string& objectName) const {
        GameObject* o = find(objectName);
        return o ? o->getComponent<T>() : nullptr;
    }

    void TearDown() override { engine.reset(); }

    // The capture outlives the engine, so components that listen to the log go first.
    LogCapture logs;
    std::unique_ptr<Engine> engine;
    InputService* input = nullptr;
    RenderService* render = nullptr;
};

/// Replaces every `$1`, `$2`, ... in `text` with the matching value.
inline std::string fill(std::string text, const std::vector<std::string>& values) {
    for (size_t i = values.size(); i-- > 0;) {
        const std::string key = "$" + std::to_string(i + 1);
        for (size_t at = text.find(key); at != std::string::npos;
             at = text.find(key, at + values[i].size())) {
            text.replace(at, key.size(), values[i]);
        }
    }
    return text;
}

/// A camera object: tag, orthographic size, background colour (hex), depth; extra component
/// fields as JSON members without braces.
inline std::string cameraObject(const std::string& name, const std::string& tag, float size,
                                const std::string& background, float depth = 0.0f,
                                const std::string& extra = "") {
    return fill(R"({"name": "$1", "tag": "$2", "components": [
                   {"type": "Camera", "orthographicSize": $3, "backgroundColor": "$4", "depth": $5$6}]})",
                {name, tag, std::to_string(size), background, std::to_string(depth),
                 extra.empty() ? "" : ", " + extra});
}

/// True when the channels of `p` are each within `tolerance` of `r, g, b`.
inline bool near(Pixel p, int r, int g, int b, int tolerance = 3) {
    return std::abs(p.r - r) <= tolerance && std::abs(p.g - g) <= tolerance && std::abs(p.b - b) <= tolerance;
}

} // namespace qv::test
