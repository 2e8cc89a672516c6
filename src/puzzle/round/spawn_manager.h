#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

#include <array>
#include <vector>

namespace qv::puzzle {

class CountDown;
class DockToStartPosition;
class EnemySpawner;
class LevelManagerPuzzle;
class ProteinPuzzle;

/// Which tutorial overlay a level scene shows before its first round.
enum class TutorialType { drag = 0, rotate = 1, charges = 2 };

/// Opens every round of a level scene. Sits on the same object as `LevelManagerPuzzle`.
///
/// When it starts it switches the barriers on, finds its collaborators by type and either shows
/// the level's tutorial (once per play-through, counted in the session) or opens the first round
/// at once. A round opens in two steps (`CreateProteinsKeysAndDocks`): first, at once, obstacles
/// are cleared and restarted, barriers switched on, touch input off, the fade-in played, the
/// working template lists refilled and the session's docking percentage and attempts reset; then,
/// after `TimeDelayBeforeSpawning` seconds, touch input comes back, one key is spawned at each of
/// the level's key positions (templates drawn without repetition) with exactly one dock, that of
/// the key at a randomly chosen position, the dock starts rising, the countdown starts
/// (`CountDown::ResetTimer`) and the round's telemetry begins.
///
/// After a correct dock the dock's sequence calls `RemoveUndockedProteinsKeys` first and
/// `RespawnGameLevel` last; the delays below pace that sequence and the time-out.
class SpawnManager : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Wait between clearing a round and spawning its pieces, seconds.
    float TimeDelayBeforeSpawning = 1.0f;
    /// Wait after a round ends (correct-dock pause, time-out pause) and life of the point pop-up
    /// and of the time-over image, seconds.
    float timeDelayAfterSessionEnded = 2.0f;
    /// Length of the 3D reveal step of a correct dock, seconds.
    float timeDelayFor3DRevealing = 2.0f;
    /// Length of the 3D animation step of a correct dock, seconds.
    float timeDelayFor3Danimation = 2.0f;
    /// Give each spawned key a random quarter turn (0, 90, 180 or 270 degrees).
    bool AllowRandomRotation = false;
    /// This level scene may show its tutorial before the first round.
    bool playTutorial = false;
    TutorialType tutorialType = TutorialType::drag;
    /// The three tutorial overlays; inactive while no tutorial shows.
    Ref<GameObject> DragTutorial;
    Ref<GameObject> RotateTutorial;
    Ref<GameObject> ChargesTutorial;
    /// How long a tutorial overlay shows, seconds.
    float timeForTutorial = 2.0f;
    /// Barriers at the sides, optional: on during a round, off when the left-over keys leave.
    Ref<GameObject> Leftbarrier;
    Ref<GameObject> RightBarrier;

    // --- State ---------------------------------------------------------------------------------
    /// The random rotations a key may get, degrees about z.
    std::array<int, 4> rotationValues{0, 90, 180, 270};
    /// Working lists, refilled from the level settings every round and consumed while spawning;
    /// entry i of one belongs with entry i of the other.
    std::vector<TemplateRef> proteinsKeysListTOSpawn;
    std::vector<TemplateRef> proteinsDocksListTOSpawn;
    /// The keys spawned this round, in spawning order.
    std::vector<Ref<ProteinPuzzle>> proteinPuzzleScriptComponentsListSpawned;
    /// The running tutorial routine (none when no tutorial runs).
    RoutineHandle TutorialUp;

    // --- Collaborators (found by type at start; the last two may be absent) -------------------
    Ref<LevelManagerPuzzle> levelManagerPuzzle;
    Ref<DockToStartPosition> dockToStartPosition;
    Ref<CountDown> countDown;
    /// The round recorder ("CollectData" of the telemetry), reached by its registered name.
    Ref<Component> collectData;
    Ref<EnemySpawner> enemySpawner;

    static void reflect(ComponentBuilder<SpawnManager>& b);
    void onStart() override;

    /// Timed routine: shows the due tutorial overlay for `timeForTutorial` seconds (or none),
    /// hides the three overlays and starts `CreateProteinsKeysAndDocks`.
    Routine PlayTutorialOnceAndSpawn();
    /// Timed routine: the two steps of a round start (see the class comment).
    Routine CreateProteinsKeysAndDocks();
    /// Bindable (a skip button): stops the tutorial, hides the overlays, opens the round.
    void StopTutorialRoutine();
    /// Opens the next round. Called last in every correct-dock sequence.
    void RespawnGameLevel();
    /// Barriers off, then every key of this round that has not docked leaves the screen. Called
    /// first in the correct-dock sequence.
    void RemoveUndockedProteinsKeys();
    /// Spawns one key at `position`, drawn at random from the working lists (and removed from
    /// both), randomly turned when `AllowRandomRotation`; with `createMatch` also that key's dock
    /// at the level's `dockSpawnPosition`.
    void SpawnProteinsKeysAndSingleDockMatch(Vec3 position, bool createMatch);
    /// Append the level's key / dock templates, in order, to the working lists.
    void PopulateProteinsKeysListToSpawn();
    void PopulateProteinsDocksListToSpawn();
    /// Makes the round's dock rise (`DockToStartPosition::PositionDockToStartPosition`).
    void MoveDockUpInPlace();
    /// Starts the round's telemetry; without a recorder logs a line and does nothing more.
    void CollectDataFromHere();

    /// The dock spawned this round (none before the first spawn or once it is gone).
    [[nodiscard]] Ref<GameObject> spawnedDock() const { return m_spawnedDock; }
    /// Rounds opened by this spawner (second steps that spawned pieces).
    [[nodiscard]] int roundsSpawned() const { return m_roundsSpawned; }

private:
    void setBarriersActive(bool active);
    void hideTutorials();

    Ref<GameObject> m_spawnedDock;
    int m_roundsSpawned = 0;
};

} // namespace qv::puzzle
