/*
 * Backs two menu choices: continuing from the saved record and resuming the level the session
 * still remembers. At start each button is made usable or not according to whether its source has
 * something to offer. Continuing copies the record into the session before loading its scene,
 * while resuming reads only the session.
 */
#include "puzzle/session/continue.h"

#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "platform/ui/button.h"
#include "puzzle/session/game_manager_puzzle.h"
#include "puzzle/session/player_persistence.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(Continue);

void Continue::reflect(ComponentBuilder<Continue>& b) {
    b.field("ContinueButton", &Continue::ContinueButton)
        .field("ResumeButton", &Continue::ResumeButton)
        .op("ContinuePlayingFromLastPlayedLevel", &Continue::ContinuePlayingFromLastPlayedLevel)
        .op("ContinuePlayingFromCurrentPlayedLevel", &Continue::ContinuePlayingFromCurrentPlayedLevel);
}

namespace {

void offerButton(const Ref<GameObject>& holder, bool available) {
    // An unset holder is skipped silently; only an object that is present but has no button is
    // logged.
    if (GameObject* object = holder.get()) {
        if (ui::Button* button = object->getComponent<ui::Button>()) {
            button->setInteractable(available);
        } else {
            logWarning("PUZZLE: [Continue] '" + object->name() + "' carries no button to switch off");
        }
    }
}

} // namespace

bool Continue::hasStoredProgress() {
    const PlayerData record = PlayerPersistence::LoadData();
    // A reset of progress stores build index 1 with level 0: continuing would only start afresh.
    return record.SceneLastPlayer > 0 && record.LevelPlayer > 0;
}

bool Continue::hasLevelToResume() {
    const GameManagerPuzzle* session = GameManagerPuzzle::Instance();
    return session && session->CurrentSceneID > 0;
}

void Continue::onStart() {
    // Availability is worked out once here, so later changes to the record or session do not
    // update the buttons.
    offerButton(ContinueButton, hasStoredProgress());
    offerButton(ResumeButton, hasLevelToResume());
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
    // With no saved scene, build index 1 is loaded and the session's level number and score are
    // not set from the record.
    if (m_sceneLastPlayer <= 0) {
        session->LoadScene(1);
        return;
    }
    session->BeginPlayThrough();
    session->LevelNumber = m_levelPlayer;
    // The saved total is applied only when the session holds none at this point: with 40 saved, a
    // session total of 0 takes the 40, while a total of 15 stays.
    if (session->ScorePlayerTotal == 0) {
        session->UpdatePlayerScoreOnContinue(m_scorePlayerTotal);
    }
    // Loading comes last so that the level number and score are already in the session when the
    // scene is requested.
    session->LoadScene(m_sceneLastPlayer);
}

void Continue::ContinuePlayingFromCurrentPlayedLevel() {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("Continue");
    // Build index 0 is the boot scene: with no level left through home there is nothing to load.
    if (session && session->CurrentSceneID > 0) {
        session->LoadScene(session->CurrentSceneID);
    }
}

} // namespace qv::puzzle
