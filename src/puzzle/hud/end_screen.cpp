#include "puzzle/hud/end_screen.h"

#include "puzzle/hud/hud_support.h"
#include "puzzle/session/game_manager_puzzle.h"

#include <string>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(EndScreen);

void EndScreen::reflect(ComponentBuilder<EndScreen>& b) {
    b.field("Title", &EndScreen::Title)
        .field("Line", &EndScreen::Line)
        .field("ScoreLine", &EndScreen::ScoreLine);
}

void EndScreen::onStart() {
    const GameManagerPuzzle* session = GameManagerPuzzle::Instance();
    if (!session) {
        return;
    }
    // The countdown sends the game here only when no life is left; the level flow sends it here
    // after the last level with lives to spare.
    m_won = session->Lives >= 1;
    hud::setText(Title, m_won ? kWonTitle : kLostTitle);
    hud::setText(Line, m_won ? kWonLine : kLostLine);
    hud::setText(ScoreLine, (m_won ? "Final score " : "Score ") + std::to_string(session->ScorePlayerTotal) +
                                "    Best " + std::to_string(session->HighScore));
}

} // namespace qv::puzzle
