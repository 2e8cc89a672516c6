/*
 * Mirrors the session's total score in one text. Subscribing also pushes the current total through
 * the event handler, so a re-enabled widget catches up on what it missed. Enables before onStart
 * are ignored, leaving the first subscription to it.
 */
#include "puzzle/hud/score_ui.h"

#include "puzzle/hud/hud_support.h"
#include "puzzle/session/game_manager_puzzle.h"

#include <string>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(ScoreUI);

void ScoreUI::reflect(ComponentBuilder<ScoreUI>& b) {
    b.field("scoreText", &ScoreUI::scoreText).op("HandleOnScoreChanged", &ScoreUI::HandleOnScoreChanged);
}

void ScoreUI::onEnable() {
    if (m_started) {
        subscribeAndShow();
    }
}

void ScoreUI::onStart() {
    m_started = true;
    hud::requireField(scoreText, "ScoreUI", "scoreText");
    subscribeAndShow();
}

void ScoreUI::subscribeAndShow() {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("ScoreUI");
    if (!session) {
        return;
    }
    // Guards against a double registration while a token is still held.
    if (!m_token.valid()) {
        m_token = session->OnScoreChanged.add([this](int score) { HandleOnScoreChanged(score); });
    }
    HandleOnScoreChanged(session->ScorePlayerTotal);
}

void ScoreUI::onDisable() {
    if (GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
        session->OnScoreChanged.remove(m_token);
    }
    // An empty token is what lets subscribeAndShow register again on the next enable.
    m_token = {};
}

void ScoreUI::HandleOnScoreChanged(int score) { hud::setText(scoreText, std::to_string(score)); }

} // namespace qv::puzzle
