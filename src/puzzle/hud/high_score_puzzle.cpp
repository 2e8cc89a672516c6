/*
 * Shows the session's high score in one text, sending both the value read on subscribing and later
 * events through HandleOnHighScoreChanged. An enable before onStart does nothing, so the first
 * subscription is made at start and later ones on re-enabling.
 */
#include "puzzle/hud/high_score_puzzle.h"

#include "puzzle/hud/hud_support.h"
#include "puzzle/session/game_manager_puzzle.h"

#include <string>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(HighScorePuzzle);

void HighScorePuzzle::reflect(ComponentBuilder<HighScorePuzzle>& b) {
    b.field("highScoreText", &HighScorePuzzle::highScoreText)
        .op("HandleOnHighScoreChanged", &HighScorePuzzle::HandleOnHighScoreChanged);
}

void HighScorePuzzle::onEnable() {
    if (m_started) {
        subscribeAndShow();
    }
}

void HighScorePuzzle::onStart() {
    m_started = true;
    hud::requireField(highScoreText, "HighScorePuzzle", "highScoreText");
    subscribeAndShow();
}

void HighScorePuzzle::subscribeAndShow() {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("HighScorePuzzle");
    if (!session) {
        return;
    }
    // A valid token means the handler is already registered; adding it again would run it twice
    // per event.
    if (!m_token.valid()) {
        m_token =
            session->OnHighScoreChanged.add([this](int highScore) { HandleOnHighScoreChanged(highScore); });
    }
    HandleOnHighScoreChanged(session->HighScore);
}

void HighScorePuzzle::onDisable() {
    if (GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
        session->OnHighScoreChanged.remove(m_token);
    }
    // Cleared even without a session, so that the next enable registers again.
    m_token = {};
}

void HighScorePuzzle::HandleOnHighScoreChanged(int highScore) {
    hud::setText(highScoreText, std::to_string(highScore));
}

} // namespace qv::puzzle
