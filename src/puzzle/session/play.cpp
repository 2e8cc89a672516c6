/*
 * Clears the session's score, level number and tutorial marks, then begins a new play-through, in
 * one bound call. Without a session nothing changes.
 */
#include "puzzle/session/play.h"

#include "puzzle/session/game_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(Play);

void Play::reflect(ComponentBuilder<Play>& b) { b.op("ResetScoreAndLevel", &Play::ResetScoreAndLevel); }

void Play::ResetScoreAndLevel() {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("Play");
    if (!session) {
        return;
    }
    session->ResetScore();
    session->LevelNumber = 0;
    session->resetTutorialPlayed();
    session->BeginPlayThrough();
}

} // namespace qv::puzzle
