#include "puzzle/session/continue.h"

#include "puzzle/session/game_manager_puzzle.h"
#include "puzzle/session/player_persistence.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(Continue);

void Continue::reflect(ComponentBuilder<Continue>& b) {
    b.op("ContinuePlayingFromLastPlayedLevel", &Continue::ContinuePlayingFromLastPlayedLevel)
        .op("ContinuePlayingFromCurrentPlayedLevel", &Continue::ContinuePlayingFromCurrentPlayedLevel);
}

void Continue::ContinuePlayingFromLastPlayedLevel() {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("Continue");
    if (!session) {
        return;
    }
    m_playerData = PlayerPersistence::LoadData();
    m_levelPlayer = m_playerData.LevelPlayer;
    m_sceneLastPlayer = m_playerData.SceneLastPlayer;
    m_scorePlayerTotal = m_playerData.ScorePlayerTotal;
    if (m_sceneLastPlayer <= 0) {
        session->LoadScene(1);
        return;
    }
    session->LevelNumber = m_levelPlayer;
    if (session->ScorePlayerTotal == 0) {
        session->UpdatePlayerScoreOnContinue(m_scorePlayerTotal);
    }
    session->LoadScene(m_sceneLastPlayer);
}

void Continue::ContinuePlayingFromCurrentPlayedLevel() {
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("Continue")) {
        session->LoadScene(session->CurrentSceneID);
    }
}

} // namespace qv::puzzle
