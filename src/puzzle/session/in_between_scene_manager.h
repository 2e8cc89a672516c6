#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// Chooses where a level-completed scene (build index B, the level at B - 1) leads. Once the level
/// scene was completed more than `SessionsToNextLevel` times the level is done: the next level
/// (B + 2), or with the quiz on first the quiz (B + 1), which then goes on to the next level
/// (`QuizThenNextLevel`). Before that: the quiz when it is on (it returns to the same level), else
/// the same level again. The count and the quiz flag are those of the session when this scene
/// started.
class InBetweenSceneManager : public Component {
public:
    /// The level moves on when its completions exceed this (authored).
    int SessionsToNextLevel = 5;
    /// The session's `SessionsCompletedForLevel` at start.
    int SessionsCompleted = 0;
    /// The session's `Educational` at start.
    bool educational = false;

    static void reflect(ComponentBuilder<InBetweenSceneManager>& b);
    void onStart() override;

    /// Loads the next level, the quiz or the same level (called when the level-completed
    /// screen's own delay has passed).
    void LoadNextLevelIfAllSessionsCompleted();
};

} // namespace qv::puzzle
