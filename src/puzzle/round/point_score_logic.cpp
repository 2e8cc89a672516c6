/*
 * Turns the time left on the countdown into points for the session. Both scene objects are looked
 * up once in onStart, and CalculateScorePlayer reads their current values at each call.
 */
#include "puzzle/round/point_score_logic.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/session/game_manager_puzzle.h"
#include "puzzle/session/level_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(PointScoreLogic);

void PointScoreLogic::reflect(ComponentBuilder<PointScoreLogic>& b) {
    b.op("CalculateScorePlayer", &PointScoreLogic::CalculateScorePlayer);
}

void PointScoreLogic::onStart() {
    countDown = engine().findObjectOfType<CountDown>();
    levelManagerPuzzle = engine().findObjectOfType<LevelManagerPuzzle>();
}

void PointScoreLogic::CalculateScorePlayer() {
    const CountDown* clock = countDown.get();
    const LevelManagerPuzzle* level = levelManagerPuzzle.get();
    // Both are needed to choose the points, so with either missing the score stays as it is.
    if (!clock || !level) {
        logError("PointScoreLogic: [points] no countdown or level settings in the scene; no points added");
        return;
    }
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("PointScoreLogic")) {
        // The comparison is strict: against a threshold of 30, 30.5 seconds left earn 2 points and
        // exactly 30 earn 1.
        session->IncreasePlayerScore(pointsFor(clock->timer, level->CountDownThreshholdForMaxPoints));
    }
}

} // namespace qv::puzzle
