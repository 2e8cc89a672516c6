/*
 * Shows the docking percentage as a bar fill and a text, and turns two particular reports into
 * short holds that end by clearing both the display and the session's value. Events arrive through
 * HandleOnScoreDockingChanged, which draws first and then may start a routine. The drawing goes
 * through show, which takes the fill as a fraction and the text value as a percentage.
 */
#include "puzzle/hud/score_dock_horizontal_bar.h"

#include "platform/scene/engine.h"
#include "puzzle/hud/hud_support.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/session/game_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(ScoreDockHorizontalBar);

void ScoreDockHorizontalBar::reflect(ComponentBuilder<ScoreDockHorizontalBar>& b) {
    b.field("HorizontalProgressBarImage", &ScoreDockHorizontalBar::HorizontalProgressBarImage)
        .field("percentText", &ScoreDockHorizontalBar::percentText)
        .op("HandleOnScoreDockingChanged", &ScoreDockHorizontalBar::HandleOnScoreDockingChanged);
}

void ScoreDockHorizontalBar::onEnable() {
    if (m_started) {
        subscribeAndShow();
    }
}

void ScoreDockHorizontalBar::onStart() {
    m_started = true;
    hud::requireField(HorizontalProgressBarImage, "ScoreDockHorizontalBar", "HorizontalProgressBarImage");
    hud::requireField(percentText, "ScoreDockHorizontalBar", "percentText");
    spawnManager = Ref<SpawnManager>(engine().findObjectOfType<SpawnManager>());
    if (!spawnManager) {
        logWarning("HUD: [ScoreDockHorizontalBar] no SpawnManager in the scene; a full dock holds " +
                   formatWhole(kDefaultHoldSeconds) + " s");
    }
    subscribeAndShow();
}

void ScoreDockHorizontalBar::subscribeAndShow() {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("ScoreDockHorizontalBar");
    if (!session) {
        return;
    }
    // One registration at a time: a second would start two hold routines for a single dock.
    if (!m_token.valid()) {
        m_token = session->OnScoreDockingPercentageChanged.add(
            [this](float dockingScore) { HandleOnScoreDockingChanged(dockingScore); });
    }
    // The text tells the session's value; the bar starts empty whatever it is.
    show(0.0f, session->ScoreDockingPlayerPercentage);
}

void ScoreDockHorizontalBar::onDisable() {
    if (GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
        session->OnScoreDockingPercentageChanged.remove(m_token);
    }
    m_token = {};
}

void ScoreDockHorizontalBar::show(float fill, float percent) {
    hud::setFill(HorizontalProgressBarImage, fill);
    hud::setText(percentText, hud::percentText(percent));
}

void ScoreDockHorizontalBar::HandleOnScoreDockingChanged(float dockingScore) {
    // A report of 45 gives a fill of 0.45 and the text "45%".
    show(dockingScore / 100.0f, dockingScore);
    // Exact comparisons: only the values a correct dock and a bad dock report start a hold.
    if (dockingScore == 100.0f) {
        startRoutine(Keep100ScoreOnTextDelay());
    }
    if (dockingScore == 10.0f) {
        startRoutine(KeepBADScoreOnTextDelay());
    }
}

// The hold runs as a routine so that the game goes on meanwhile. Nothing cancels an earlier hold,
// so two overlapping ones each clear the bar at their own end.
Routine ScoreDockHorizontalBar::Keep100ScoreOnTextDelay() {
    show(1.0f, 100.0f);
    const SpawnManager* spawner = spawnManager.get();
    // The delay is read once, before the wait; the spawner pointer is not used afterwards, when
    // its object may be gone.
    co_await wait(spawner ? spawner->timeDelayAfterSessionEnded : kDefaultHoldSeconds);
    show(0.0f, 0.0f);
    // Fetched after the wait, since the session may have gone meanwhile. The reset raises no
    // event, which is why the display is emptied separately just above. Without it, re-enabling
    // the bar would write the old 100% again.
    if (GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
        session->ResetScoreDockingToZero();
    }
}

Routine ScoreDockHorizontalBar::KeepBADScoreOnTextDelay() {
    // The same 10 percent in both units: fill 0.1 and text "10%".
    show(0.1f, 10.0f);
    co_await wait(kBadHoldSeconds);
    show(0.0f, 0.0f);
    if (GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
        session->ResetScoreDockingToZero();
    }
}

} // namespace qv::puzzle
