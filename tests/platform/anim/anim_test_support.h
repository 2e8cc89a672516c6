#pragma once

// Shared pieces of the animator tests: a fresh engine stepped at a fixed 0.02 s, a component
// that is coloured and records the operations animation events call, and a component that
// fires an authored binding (a button as far as the animator cares).

#include "platform/anim/animator.h"
#include "platform/data/binding.h"
#include "platform/data/component_builder.h"
#include "platform/scene/colorable.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv {

/// Coloured like a sprite and records every call of its bindable operations.
class AnimProbe : public Component, public Colorable {
public:
    static void reflect(ComponentBuilder<AnimProbe>& b);
    [[nodiscard]] Color color() const override { return m_color; }
    void setColor(Color c) override { m_color = c; }

    void ping() { calls.push_back("Ping"); }
    void say(const std::string& word) { calls.push_back("Say " + word); }
    void count(int n) { calls.push_back("Count " + std::to_string(n)); }
    void vanish() { engine().destroy(&gameObject()); }

    std::vector<std::string> calls;

private:
    Color m_color;
};

/// Fires its authored binding when told to (stands in for a button's press).
class AnimRelay : public Component {
public:
    static void reflect(ComponentBuilder<AnimRelay>& b) { b.field("onFire", &AnimRelay::onFire); }
    void fire() const { onFire.invoke(); }
    Binding onFire;
};

namespace test {

constexpr float kDt = 0.02f;

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void frames(int n, float dt = kDt) {
        for (int i = 0; i < n; ++i) {
            engine->frame(dt);
        }
    }
    /// Frames until `seconds` of game time have passed (at 0.02 s a frame).
    void run(float seconds) { frames(static_cast<int>(seconds / kDt + 0.5f)); }

    /// A new object with an AnimProbe and an Animator playing `controllerJson` (inline text).
    Animator* animated(const std::string& name, const std::string& controllerJson);
    /// A new object with an AnimProbe and an Animator playing the resource `controller`.
    Animator* animatedFromResource(const std::string& name, const std::string& controller);

    /// Writes `text` to a file in this test's scratch folder and returns its path.
    std::filesystem::path writeFile(const std::string& relative, const std::string& text);

    std::unique_ptr<Engine> engine;
    std::filesystem::path scratch;
};

} // namespace test
} // namespace qv
