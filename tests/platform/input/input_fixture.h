#pragma once

// A fresh engine with the input service on a headless 540 x 960 screen, stepped at 60 frames per
// second, and a recorder of finger events.

#include "platform/core/log.h"
#include "platform/input/finger_manager.h"
#include "platform/input/input_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace qv::test {

inline constexpr float kFrame = 1.0f / 60.0f;

class InputTest : public ::testing::Test {
protected:
    InputTest() : input(engine.addService(std::make_unique<InputService>())) {
        input.setScreenSize(PixelSize{540, 960});
        engine.createEmptyScene("Input");
    }

    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            engine.frame(kFrame);
        }
    }

    Engine engine;
    InputService& input;
};

/// One finger event as "down 0 (270,480)", positions rounded to whole pixels.
struct FingerLog {
    std::vector<std::string> lines;

    void attach(FingerManager& m) {
        (void)m.fingerDown.add([this](const Finger& f) { lines.push_back(describe("down", f)); });
        (void)m.fingerHeld.add([this](const Finger& f) { lines.push_back(describe("held", f)); });
        (void)m.fingerUp.add([this](const Finger& f) { lines.push_back(describe("up", f)); });
    }

    static std::string describe(const char* what, const Finger& f) {
        return std::string(what) + " " + std::to_string(f.index) + " (" +
               std::to_string(static_cast<int>(std::lround(f.screenPosition.x))) + "," +
               std::to_string(static_cast<int>(std::lround(f.screenPosition.y))) + ")";
    }

    /// The lines since the last call.
    std::vector<std::string> take() {
        std::vector<std::string> out = std::move(lines);
        lines.clear();
        return out;
    }
};

} // namespace qv::test
