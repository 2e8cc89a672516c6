/*
 * Runs a level scene from its start to its exit. The start handler records the build index, resets
 * the session's round count and subscribes to its round event; when enough rounds are reported, a
 * timed routine loads the following scene, and a tap or other caller can cut that wait short.
 * Bound operations for next, previous, chosen and replayed scenes also go through the session,
 * which does the loading. The remaining methods switch touch input and play the fades on request.
 */
#include "puzzle/session/level_manager_puzzle.h"

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/input/finger_manager.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/text.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/session/game_manager_puzzle.h"

#include <string>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(LevelManagerPuzzle);

void LevelManagerPuzzle::reflect(ComponentBuilder<LevelManagerPuzzle>& b) {
    // Derived state such as CurrentLevelID is not listed, because onStart fills it.
    b.field("DelayLoadNextScene", &LevelManagerPuzzle::DelayLoadNextScene)
        .field("NumberOfRoundsForLevel", &LevelManagerPuzzle::NumberOfRoundsForLevel)
        .field("LevelName", &LevelManagerPuzzle::LevelName)
        .field("LevelNameUI", &LevelManagerPuzzle::LevelNameUI)
        .field("proteinsKeysListTOSpawn", &LevelManagerPuzzle::proteinsKeysListTOSpawn)
        .field("proteinsDocksListTOSpawn", &LevelManagerPuzzle::proteinsDocksListTOSpawn)
        .field("proteinsSpeedToStartPosition", &LevelManagerPuzzle::proteinsSpeedToStartPosition)
        .field("DelayToStopPushedProtein", &LevelManagerPuzzle::DelayToStopPushedProtein)
        .field("proteinPositions", &LevelManagerPuzzle::proteinPositions)
        .field("dockSpawnPosition", &LevelManagerPuzzle::dockSpawnPosition)
        .field("mainTimerOfThisLevel", &LevelManagerPuzzle::mainTimerOfThisLevel)
        .field("RepulsionForce", &LevelManagerPuzzle::RepulsionForce)
        .field("PlayAnimationExplosionQuillo", &LevelManagerPuzzle::PlayAnimationExplosionQuillo)
        .field("PercentageWhenRunOutOfTime", &LevelManagerPuzzle::PercentageWhenRunOutOfTime)
        .field("FadeInAnimation", &LevelManagerPuzzle::FadeInAnimation)
        .field("FadeOutGameOverAnimation", &LevelManagerPuzzle::FadeOutGameOverAnimation)
        .op("LoadNextScene", &LevelManagerPuzzle::LoadNextScene)
        .op("LoadPreviousPlayedLevelScene", &LevelManagerPuzzle::LoadPreviousPlayedLevelScene)
        .op("LoadSceneByID", &LevelManagerPuzzle::LoadSceneByID)
        .op("Replay", &LevelManagerPuzzle::Replay);
}

void LevelManagerPuzzle::onStart() {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("LevelManagerPuzzle");
    if (session) {
        logInfo(std::string("this is from level manager ") + (session->Educational ? "True" : "False"));
    }
    // Every relative scene change adds to or subtracts from this index, so it is taken even when
    // there is no session.
    UpdateCurrentLevelID();
    if (session) {
        // The count goes back to 0 before the handler is added, so the handler compares rounds of
        // this level only.
        session->ResetRoundsCompleted();
        m_roundsToken =
            session->OnRoundsGameCompleted.add([this](int rounds) { Handle_OnRoundsGameCompleted(rounds); });
    }
    // The cast drops the fraction: a limit of 25 seconds gives 12.5 and is kept as 12.
    CountDownThreshholdForMaxPoints = static_cast<int>(mainTimerOfThisLevel * 0.5f);
    SetLevelNameFromLevelManagerToUI();
    spawnManager = Ref<SpawnManager>(getComponent<SpawnManager>());
}

void LevelManagerPuzzle::onDisable() {
    // The handler captures this component, so it has to be removed before the component goes away.
    // A session that is already gone needs no removal.
    if (GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
        session->OnRoundsGameCompleted.remove(m_roundsToken);
    }
    m_roundsToken = {};
}

void LevelManagerPuzzle::Handle_OnRoundsGameCompleted(int RoundsCompleted) {
    // With 10 rounds for the level, counts 1 to 9 return here and 10 starts the way out.
    if (RoundsCompleted < NumberOfRoundsForLevel) {
        return;
    }
    // Leaving the initial -1 makes isLeavingScene true and lets LeaveSceneNow act. A level at
    // index 4 leads to 5.
    m_leavingTo = CurrentLevelID + 1;
    m_leaving = startRoutine(WaitAndLoadScene(m_leavingTo));
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("LevelManagerPuzzle")) {
        // Counted now and not after the wait, so the total is already right when
        // InBetweenSceneManager copies it at the start of the next scene, even if the wait is cut
        // short.
        session->UpdateNumberOfSessionsCompletedForLevel();
    }
}

void LevelManagerPuzzle::LeaveSceneNow() {
    // Only Handle_OnRoundsGameCompleted sets the target, so waits begun by LoadNextScene or
    // LoadPreviousPlayedLevelScene can't be cut short here.
    if (m_leavingTo < 0) {
        return;
    }
    // The routine must stop first; otherwise it could still ask for the same scene when its wait
    // runs out.
    stopRoutine(m_leaving);
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("LevelManagerPuzzle")) {
        session->LoadScene(m_leavingTo);
    }
}

Routine LevelManagerPuzzle::WaitAndLoadScene(int SceneIndexToLoad) {
    // The level's last dock still exists here: this routine starts inside its correct-dock
    // sequence, which keeps running through the wait, 3D reveal included.
    delay = DelayLoadNextScene;
    const DockingLogicPuzzle* dock = engine().findObjectOfType<DockingLogicPuzzle>();
    const SpawnManager* spawner = spawnManager.get();
    // Without a dock, a spawner or the reveal, the base wait stands. With the reveal, a base of 2
    // seconds and spawner delays of 3 and 1.5 make 6.5 seconds.
    if (dock && spawner && dock->Play3Danimation) {
        delay = DelayLoadNextScene + spawner->timeDelayFor3Danimation + spawner->timeDelayFor3DRevealing;
    }
    co_await wait(delay);
    // The session is looked up after the wait instead of being held across it, as it may have gone
    // in the meantime.
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("LevelManagerPuzzle")) {
        session->LoadScene(SceneIndexToLoad);
    }
}

void LevelManagerPuzzle::LoadNextScene() { startRoutine(WaitAndLoadScene(CurrentLevelID + 1)); }

void LevelManagerPuzzle::LoadPreviousPlayedLevelScene() {
    startRoutine(WaitAndLoadScene(CurrentLevelID - 1));
}

void LevelManagerPuzzle::LoadSceneByID(int SceneID) {
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("LevelManagerPuzzle")) {
        session->LoadScene(SceneID);
    }
}

// All resets come before the load, so the scene that opens finds the fresh values. Without a
// session neither the resets nor the load happen.
void LevelManagerPuzzle::Replay(int SceneID) {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("LevelManagerPuzzle");
    if (!session) {
        return;
    }
    session->ResetScore();
    session->BeginPlayThrough(); // full lives, as ResetLives
    session->CurrentPlayerHighScore = 0;
    session->LevelNumber = 0;
    session->LoadScene(SceneID);
}

void LevelManagerPuzzle::UpdateCurrentLevelID() { CurrentLevelID = engine().activeSceneIndex(); }

void LevelManagerPuzzle::SetLevelNameFromLevelManagerToUI() {
    // An unset holder is allowed and passes silently; a holder without a text widget is reported,
    // since the title was evidently meant to show.
    if (GameObject* holder = LevelNameUI.get()) {
        if (ui::Text* text = holder->getComponent<ui::Text>()) {
            text->setText(LevelName);
        } else {
            logWarning("PUZZLE: [LevelManagerPuzzle] LevelNameUI '" + holder->name() +
                       "' carries no text widget; the title is not shown");
        }
    }
}

// The manager is searched for on each call and not cached. The operation name serves only to tell
// in the log which of the two callers found none.
void LevelManagerPuzzle::setTouchInput(bool on, const char* operation) {
    FingerManager* manager = engine().findObjectOfType<FingerManager>();
    if (!manager) {
        logWarning(std::string("PUZZLE: [LevelManagerPuzzle] ") + operation +
                   ": no touch manager in the scene");
        return;
    }
    manager->setEnabled(on);
}

void LevelManagerPuzzle::DisableTouchInput() { setTouchInput(false, "DisableTouchInput"); }

void LevelManagerPuzzle::EnableTouchInput() { setTouchInput(true, "EnableTouchInput"); }

void LevelManagerPuzzle::PlayFadeInAnimationForSceneReloaded() {
    GameObject* holder = FadeInAnimation.get();
    // An unset object and one without an animator both end as a null animator; the message tells
    // them apart through holder. The round goes on without the fade.
    Animator* animator = holder ? holder->getComponent<Animator>() : nullptr;
    if (!animator) {
        logError("PUZZLE: [LevelManagerPuzzle] FadeInAnimation is required in a level scene and " +
                 std::string(holder ? "carries no animator" : "is not set") +
                 "; the round's fade-in is skipped");
        return;
    }
    animator->play("FadePanelImage");
}

void LevelManagerPuzzle::PlayGameOverAnimation() {
    // Unlike the fade-in, this object is optional, so only one that is set but has no animator is
    // logged.
    if (GameObject* holder = FadeOutGameOverAnimation.get()) {
        if (Animator* animator = holder->getComponent<Animator>()) {
            animator->play("GameOverAnim");
        } else {
            logWarning("PUZZLE: [LevelManagerPuzzle] FadeOutGameOverAnimation '" + holder->name() +
                       "' carries no animator; the game-over fade is skipped");
        }
    }
}

} // namespace qv::puzzle
