#pragma once

#include "platform/core/event.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

#include <string>
#include <vector>

namespace qv::puzzle {

class SpawnManager;

/// The settings of one level scene of the docking puzzle and its way out of the scene. Sits on the
/// same object as the round's spawner; every round-play component reads it.
///
/// When it starts it takes the scene's build index, sets the session's round count of the level
/// to 0 and listens to `OnRoundsGameCompleted`: once the level's rounds are all docked it waits
/// and loads the level-completed scene (build index + 1). It stops listening when disabled.
class LevelManagerPuzzle : public Component {
public:
    // --- Authored settings --------------------------------------------------------------------
    /// Base wait before leaving a completed level, seconds.
    float DelayLoadNextScene = 2.0f;
    /// Rounds to dock to complete the level.
    int NumberOfRoundsForLevel = 10;
    /// Title of the level, shown in `LevelNameUI`.
    std::string LevelName;
    /// Object carrying the text widget for the title; optional.
    Ref<GameObject> LevelNameUI;
    /// The level's key templates, and the dock template matching each (same positions).
    std::vector<TemplateRef> proteinsKeysListTOSpawn;
    std::vector<TemplateRef> proteinsDocksListTOSpawn;
    /// Speed at which pieces move to their start positions, units per second.
    float proteinsSpeedToStartPosition = 5.0f;
    /// How long a repelled key keeps moving, seconds.
    float DelayToStopPushedProtein = 0.5f;
    /// One key is spawned at each of these every round.
    std::vector<Vec3> proteinPositions;
    /// Where the round's dock is spawned.
    Vec3 dockSpawnPosition;
    /// Time limit of each round, seconds; must be above 0.
    float mainTimerOfThisLevel = 0.0f;
    /// Strength of the push on a wrongly charged key.
    float RepulsionForce = 0.0f;
    /// Play the dock's particle burst on a correct dock.
    bool PlayAnimationExplosionQuillo = false;
    /// Final stretch of the countdown, a fraction of the time limit.
    float PercentageWhenRunOutOfTime = 0.2f;
    /// Object carrying the animator with the state "FadePanelImage", played at the start of every
    /// round; required.
    Ref<GameObject> FadeInAnimation;
    /// Object carrying the animator with the state "GameOverAnim"; optional.
    Ref<GameObject> FadeOutGameOverAnimation;

    // --- Derived state ------------------------------------------------------------------------
    /// More time left than this at a correct dock earns 2 points, otherwise 1; set at start to
    /// the time limit halved, truncated towards zero.
    int CountDownThreshholdForMaxPoints = 0;
    /// Build index of this level scene, taken at start.
    int CurrentLevelID = 0;
    /// The round's spawner on this object (found at start); none when absent.
    Ref<SpawnManager> spawnManager;
    /// The wait chosen by the last `WaitAndLoadScene`, seconds.
    float delay = 0.0f;

    static void reflect(ComponentBuilder<LevelManagerPuzzle>& b);
    void onStart() override;
    void onDisable() override;

    /// Handler of the session's `OnRoundsGameCompleted`: on the level's last round starts the
    /// wait for the level-completed scene and counts the completion in the session.
    void Handle_OnRoundsGameCompleted(int RoundsCompleted);
    /// Timed routine: waits `DelayLoadNextScene` (plus the spawner's two 3D-reveal delays when the
    /// scene's dock plays the reveal), then loads `SceneIndexToLoad`.
    Routine WaitAndLoadScene(int SceneIndexToLoad);
    /// Bindable: `WaitAndLoadScene`(`CurrentLevelID` + 1).
    void LoadNextScene();
    /// The level's last round is docked and the wait for the next scene runs.
    [[nodiscard]] bool isLeavingScene() const { return m_leavingTo >= 0; }
    /// Ends that wait now (a player hurrying on); nothing when it is not running.
    void LeaveSceneNow();
    /// Bindable: `WaitAndLoadScene`(`CurrentLevelID` - 1).
    void LoadPreviousPlayedLevelScene();
    /// Bindable: loads the build index at once.
    void LoadSceneByID(int SceneID);
    /// Bindable (replay button): resets score, lives, level number and the score at the last
    /// level-completed screen, then loads the build index.
    void Replay(int SceneID);
    void UpdateCurrentLevelID();
    void SetLevelNameFromLevelManagerToUI();
    /// Switch the touch package's manager off / on; while off no finger event reaches a key.
    void DisableTouchInput();
    void EnableTouchInput();
    /// Plays "FadePanelImage" on `FadeInAnimation` (the start of every round).
    void PlayFadeInAnimationForSceneReloaded();
    /// Plays "GameOverAnim" on `FadeOutGameOverAnimation` when it is set.
    void PlayGameOverAnimation();

private:
    void setTouchInput(bool on, const char* operation);

    RoutineHandle m_leaving;
    int m_leavingTo = -1;

    EventToken m_roundsToken;
};

} // namespace qv::puzzle
