/*
 * Shows the stored final score once, at start, and marks the game as finished even when no text is
 * assigned.
 */
#include "blocks/shell/end_game_score.h"

#include "blocks/shell/player_prefs_manager.h"
#include "platform/ui/text.h"

#include <cstdio>

namespace qv::blocks {

QV_REGISTER_COMPONENT(EndGameScore);

void EndGameScore::reflect(ComponentBuilder<EndGameScore>& b) {
    b.field("ScoreText", &EndGameScore::ScoreText);
}

void EndGameScore::onStart() {
    if (ui::Text* text = ScoreText.get()) {
        // A float's shortest text: 1250 shows as 1250, 12.5 as 12.5.
        char shown[32];
        // Prints at most ten significant digits without trailing zeros, which fits the buffer.
        std::snprintf(shown, sizeof shown, "%.10g", static_cast<double>(PlayerPrefsManager::GetFinalScore()));
        text->setText(shown);
    }
    PlayerPrefsManager::SetFinishedGame(1);
}

} // namespace qv::blocks
