/*
 * Forwards the time left at each stop of the round timer to the session, paired with the level's
 * time limit copied at start. The session does the averaging; this component holds only the limit
 * and its subscription.
 */
#include "puzzle/session/player_data_update.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "puzzle/session/game_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(PlayerDataUpdate);

void PlayerDataUpdate::onStart() {
    levelManagerPuzzle = Ref<LevelManagerPuzzle>(engine().findObjectOfType<LevelManagerPuzzle>());
    if (LevelManagerPuzzle* level = levelManagerPuzzle.get()) {
        TimeLimitForThisLevel = level->mainTimerOfThisLevel;
    } else {
        logError(
            "PUZZLE: [PlayerDataUpdate] no LevelManagerPuzzle in the scene; the speed average is not kept");
    }
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("PlayerDataUpdate")) {
        m_timeToken = session->OnTimeStopped.add([this](float left) { Handle_OnTimeStopped(left); });
    }
}

void PlayerDataUpdate::onDisable() {
    // The handler captures this component, so it must not stay registered once the component is
    // disabled.
    if (GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
        session->OnTimeStopped.remove(m_timeToken);
    }
    m_timeToken = {};
}

void PlayerDataUpdate::Handle_OnTimeStopped(float timerStopped) {
    if (GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
        // The limit goes first, then the time left: 40 and 10 stand for a quarter of the time
        // remaining.
        session->CalculateTotalCompletedInTimePercentage(TimeLimitForThisLevel, timerStopped);
    }
}

} // namespace qv::puzzle
