/*
 * Shows how many rounds the level still has, by subtracting the session's completed rounds from a
 * count copied from the level settings. The copy is taken once at start, before the first text is
 * written, and later events and re-enables reuse it.
 */
#include "puzzle/hud/sessions_ui.h"

#include "platform/scene/engine.h"
#include "puzzle/hud/hud_support.h"
#include "puzzle/session/game_manager_puzzle.h"
#include "puzzle/session/level_manager_puzzle.h"

#include <string>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(SessionsUI);

void SessionsUI::reflect(ComponentBuilder<SessionsUI>& b) {
    b.field("roundsText", &SessionsUI::roundsText)
        .op("Handle_OnRoundsGameCompleted", &SessionsUI::Handle_OnRoundsGameCompleted);
}

void SessionsUI::onEnable() {
    if (m_started) {
        subscribe();
        // Shows rounds completed while disabled, whose events this widget did not receive.
        if (const GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
            Handle_OnRoundsGameCompleted(session->RoundCompleted);
        }
    }
}

void SessionsUI::onStart() {
    m_started = true;
    hud::requireField(roundsText, "SessionsUI", "roundsText");
    // Without level settings the field keeps the value it already had, and the warning names that
    // number.
    if (const LevelManagerPuzzle* level = engine().findObjectOfType<LevelManagerPuzzle>()) {
        NumberOfRoundsForLevel = level->NumberOfRoundsForLevel;
    } else {
        logWarning("HUD: [SessionsUI] no LevelManagerPuzzle in the scene; counting " +
                   std::to_string(NumberOfRoundsForLevel) + " rounds");
    }
    // Start writes the full count without reading RoundCompleted; the subtraction begins with the
    // first event or re-enable.
    hud::setText(roundsText, "Rounds " + std::to_string(NumberOfRoundsForLevel));
    subscribe();
}

void SessionsUI::subscribe() {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("SessionsUI");
    if (session && !m_token.valid()) {
        m_token = session->OnRoundsGameCompleted.add(
            [this](int roundsCompleted) { Handle_OnRoundsGameCompleted(roundsCompleted); });
    }
}

void SessionsUI::onDisable() {
    if (GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
        session->OnRoundsGameCompleted.remove(m_token);
    }
    m_token = {};
}

void SessionsUI::Handle_OnRoundsGameCompleted(int roundsCompleted) {
    // With 10 rounds in the level and 3 completed this reads "Rounds 7". The result is not clamped
    // at zero.
    hud::setText(roundsText, "Rounds " + std::to_string(NumberOfRoundsForLevel - roundsCompleted));
}

} // namespace qv::puzzle
