#pragma once

#include "platform/tween/tween_service.h"

// An engine with the render service on an off-screen target, scenes written from JSON text, and
// frames read back as pictures.

#include "render_fixture.h"

#include "platform/core/log.h"
#include "platform/render/render_components.h"
#include "platform/render/render_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace qv::test {

class RenderSceneTest : public ::testing::Test {
public:
    /// A fresh engine (seeded) and an off-screen render service of w x h pixels.
    void open(int w, int h, uint64_t seed = 1) {
        engine.reset();
        EngineConfig config;
        config.seed = seed;
        engine = std::make_unique<Engine>(config);
        RenderServiceOptions options;
        options.target.kind = TargetKind::Offscreen;
        options.target.size = PixelSize{w, h};
        // Scenes such as the media demo slide things in with tweens.
        TweenService::install(*engine);
        auto installed = RenderService::install(*engine, options);
        ASSERT_TRUE(installed.ok()) << (installed.ok() ? "" : installed.error());
        render = installed.value();
    }

    /// Writes `json` as a scene file named after the running test and loads it.
    [[nodiscard]] Status loadScene(const std::string& json, const std::string& suffix = "") {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name() + suffix;
        for (char& c : name) {
            if (c == '/') {
                c = '_';
            }
        }
        const std::filesystem::path dir = std::filesystem::path(QV_RENDER_TEST_OUTPUT_DIR) / "scenes";
        std::filesystem::create_directories(dir);
        const std::filesystem::path file = dir / (name + ".json");
        std::ofstream(file) << json;
        return engine->loadSceneNow(file.string());
    }

    /// Runs one frame (which draws) and reads the picture back.
    Image frame(float dt = 1.0f / 60.0f) {
        engine->frame(dt);
        return readBack(render->renderer());
    }

    void frames(int n, float dt = 1.0f / 60.0f) {
        for (int i = 0; i < n; ++i) {
            engine->frame(dt);
        }
    }

    GameObject* find(const std::string& name) const { return engine->find(name); }

    void TearDown() override { engine.reset(); }

    std::unique_ptr<Engine> engine;
    RenderService* render = nullptr;
};

/// A main camera at the origin: {"name": "Main", "tag": "MainCamera", ...} with the given extra
/// component fields (JSON members without braces, may be empty).
inline std::string mainCamera(const std::string& fields = "", const std::string& position = "[0, 0]") {
    return R"({"name": "Main", "tag": "MainCamera", "position": )" + position +
           R"(, "components": [{"type": "Camera", "orthographicSize": 5, "backgroundColor": "#202020")" +
           (fields.empty() ? "" : ", " + fields) + "}]}";
}

inline constexpr Pixel kBackdrop{0x20, 0x20, 0x20, 255};

/// Test names of table cases from their `name` member.
template <class Case> std::string caseName(const ::testing::TestParamInfo<Case>& info) {
    std::string n = info.param.name;
    for (char& ch : n) {
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    }
    return n;
}

} // namespace qv::test
