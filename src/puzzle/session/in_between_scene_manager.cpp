/*
 * Copies the session's completion count and quiz flag when the scene starts, then picks the scene
 * to load from these copies when the bound operation is called. Targets are offsets from the
 * active build index, so they hold only while level, level-completed scene, quiz and next level
 * stand in that order in the build.
 */
#include "puzzle/session/in_between_scene_manager.h"

#include "platform/scene/engine.h"
#include "puzzle/session/game_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(InBetweenSceneManager);

void InBetweenSceneManager::reflect(ComponentBuilder<InBetweenSceneManager>& b) {
    b.field("SessionsToNextLevel", &InBetweenSceneManager::SessionsToNextLevel)
        .op("LoadNextLevelIfAllSessionsCompleted",
            &InBetweenSceneManager::LoadNextLevelIfAllSessionsCompleted);
}

void InBetweenSceneManager::onStart() {
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("InBetweenSceneManager")) {
        SessionsCompleted = session->SessionsCompletedForLevel;
        educational = session->Educational;
    }
}

void InBetweenSceneManager::LoadNextLevelIfAllSessionsCompleted() {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("InBetweenSceneManager");
    if (!session) {
        return;
    }
    const int here = engine().activeSceneIndex();
    // The comparison is strict: with 5, the fifth completion still repeats the level and the sixth
    // moves on. For a level at index 4 and this scene at 5, moving on loads 7, or quiz 6 first;
    // repeating loads 4.
    if (SessionsCompleted > SessionsToNextLevel) {
        session->ResetNumberOfSessionsCompletedForLevel();
        // With the quiz on, a finished level is followed by its quiz too, which then moves on.
        session->QuizThenNextLevel = educational;
        session->LoadScene(educational ? here + 1 : here + 2);
    } else if (educational) {
        session->QuizThenNextLevel = false;
        session->LoadScene(here + 1);
    } else {
        session->LoadScene(here - 1);
    }
}

} // namespace qv::puzzle
