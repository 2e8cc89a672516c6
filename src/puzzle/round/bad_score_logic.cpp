/*
 * Forwards this component's docking percentage to the session's docking score when its operation
 * is invoked.
 */
#include "puzzle/round/bad_score_logic.h"

#include "puzzle/session/game_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(BadScoreLogic);

void BadScoreLogic::reflect(ComponentBuilder<BadScoreLogic>& b) {
    b.field("BADDockingScorePercentage", &BadScoreLogic::BADDockingScorePercentage)
        .op("CalculteBadScoreDocking", &BadScoreLogic::CalculteBadScoreDocking);
}

void BadScoreLogic::CalculteBadScoreDocking() {
    // The instance lookup gets this class's name as an argument, and a null result leaves the
    // score untouched.
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("BadScoreLogic")) {
        session->UpdateScoreDockingGamePlay(BADDockingScorePercentage);
    }
}

} // namespace qv::puzzle
