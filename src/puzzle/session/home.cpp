/*
 * Writes the active scene's build index into the shared session when its bound operation is
 * called. Without a session nothing is stored.
 */
#include "puzzle/session/home.h"

#include "platform/scene/engine.h"
#include "puzzle/session/game_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(Home);

void Home::reflect(ComponentBuilder<Home>& b) { b.op("UpdatedCurrectSceneID", &Home::UpdatedCurrectSceneID); }

void Home::UpdatedCurrectSceneID() {
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("Home")) {
        session->CurrentSceneID = engine().activeSceneIndex();
    }
}

} // namespace qv::puzzle
