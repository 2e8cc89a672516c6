#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

#include <vector>

namespace qv::puzzle {

/// Spawns obstacles at random free places of a rectangle, at random intervals, during a round.
/// At most one per level scene. The round spawner clears and restarts it at every round start;
/// the correct-dock sequence sets `stop`, which ends the routine at its next check (after its
/// current wait) without a further obstacle.
///
/// Only one spawning routine runs at a time: starting again ends the routine of the previous
/// round, which may still be waiting out a pause when the next round begins.
class EnemySpawner : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    std::vector<TemplateRef> enemies;
    /// Corner with the x lower bound and the y upper bound of the rectangle, relative to this
    /// object.
    Vec2 UppeLeftBound;
    /// The opposite corner (x upper bound, y lower bound).
    Vec2 LowerRightBound;
    /// Ends of the random pause between obstacles, seconds.
    float spawnMostWait = 4.0f;
    float spawnLeastWait = 2.0f;
    /// Pause before the first obstacle, seconds.
    int startWait = 3;
    /// Radius of the overlap search around this object.
    float radius = 3.0f;

    // --- State ---------------------------------------------------------------------------------
    /// Spawning is switched off.
    bool stop = true;
    /// Every obstacle spawned (destroyed ones read as none).
    std::vector<Ref<GameObject>> EnemiesSpawned;
    /// Index of the template chosen last.
    int randEnemy = 0;

    /// Candidates drawn before "Too many attempts" is logged and the last one used.
    static constexpr int kMaxPlacementAttempts = 11;

    static void reflect(ComponentBuilder<EnemySpawner>& b);

    /// `stop` = false; ends a spawning routine still running and starts `waitSpawner` anew.
    void StartSpawningEnemy();
    /// `stop` = true.
    void StopSpawningEnemy();
    /// Destroys every obstacle spawned.
    void DestroyAllEnemies();
    /// True when no collider overlapping the `radius` circle around this object has a bounding
    /// box containing `candidate` (tested as drawn, relative coordinates).
    [[nodiscard]] bool PreventSpawnOverlap(Vec3 candidate) const;
    /// Timed routine: waits `startWait`, then spawns one obstacle per random pause until `stop`.
    Routine waitSpawner();

    /// Spawning routines alive (0 or 1).
    [[nodiscard]] bool isSpawning() const;

private:
    RoutineHandle m_spawning;
};

} // namespace qv::puzzle
