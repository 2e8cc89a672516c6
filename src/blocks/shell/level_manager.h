#pragma once

#include "platform/data/component_builder.h"
#include "platform/routine/routine.h"
#include "platform/scene/component.h"

#include <string>

namespace qv::blocks {

/// Scene changes of the falling-block game's menus: the start menu's new game, continue and demo
/// reset, the buttons that open the options and the log book, quitting. Every load replaces the
/// current scene at the end of the frame and is logged as "BLOCKS: [LevelManager] loads <name>".
///
/// A new game (`LoadFirstLevel`) starts again at level 1 with score 0 and keeps the drugs already
/// found, except in demo mode, where drugs and bonuses are cleared too. A continued game
/// (`LoadLevelFromContinue`) resumes at the stored level with the stored score.
class LevelManager : public Component {
public:
    static void reflect(ComponentBuilder<LevelManager>& b);

    /// Seconds after the start before `LoadNextLevel` runs on its own; 0: never. Authored.
    float autoLoadNextLevelAfter = 0.0f;

    /// The start menu, where `LoadNextLevel` goes.
    static constexpr const char* kStartScene = "01a Start";

    void onStart() override;

    void LoadLevel(std::string name);
    void LoadLevelFromPlay(std::string name);
    /// Developer flag from the store, the scene, and the level music of the stored step.
    void LoadLevelFromContinue(std::string name);
    /// Level 1 (step 1, group 1), score 0, speed 1, the first quiz question, the level music; in
    /// demo mode the drugs re-locked and the bonuses locked and emptied. Then the scene.
    void LoadFirstLevel(std::string name);
    /// The demo's reset: does nothing unless "demo_mode" reads 1. Then clears drugs, scores,
    /// quarks, bonuses, developer and no-science mode and the completed flag, and stays in demo.
    void ResetProgress();
    void QuitRequest();
    /// The start menu.
    void LoadNextLevel();

    /// Locks the four bonuses and empties their stocks (a new demo game and every reset).
    static void LockAllBonuses();

private:
    Routine loadAfter(float seconds);
    /// Logs "BLOCKS: [LevelManager] loads <name>" and requests the scene.
    void load(std::string name);
};

} // namespace qv::blocks
