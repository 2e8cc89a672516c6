#pragma once
// The game as shipped, for the end-to-end tests: the real assets and build order, the services a
// headless run has, a preference store in memory or in a file (for a restart), and the puzzle bot.

#include "platform/scene/engine.h"
#include "puzzle/bot/puzzle_bot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::puzzle::test {

class ShippedGameTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    /// A fresh engine on the shipped assets; with `prefsFile` its preferences live in that file
    /// (so that a second engine is the game started again), else in memory.
    void makeEngine(const std::filesystem::path& prefsFile = {});
    /// Boots, then (when given) goes straight to `scene` instead of the title menu.
    void start(const std::string& scene = {});
    /// Lets the bot play `levels` level-completed screens (or to "zEnd"); its lines go to `lines`.
    PuzzleBotResult play(PuzzleBotModes modes, int levels = 1);
    /// Runs frames until `done` or `seconds` of game time passed; false on the time running out.
    bool runUntil(const std::function<bool()>& done, double seconds = 30.0);
    /// Presses the active button object called `name` as a finger would be claimed by it: its
    /// authored calls run when it is interactable. False when there is no such button.
    bool pressButton(const std::string& name);
    /// The text of the active object called `name` (its `ui::Text`), or "<none>".
    [[nodiscard]] std::string textOf(const std::string& name) const;

    [[nodiscard]] std::string transcript() const;

    std::unique_ptr<Engine> engine;
    std::vector<std::string> lines;

private:
    std::filesystem::path m_previousRoot;
};

} // namespace qv::puzzle::test
