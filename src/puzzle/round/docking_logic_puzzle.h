#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <vector>

namespace qv {
class Collider2D;
class ParticleSystem;
class Selectable;
} // namespace qv

namespace qv::puzzle {

class CountDown;
class DockTrigger;
class EnemySpawner;
class HintOnDock3Danimation;
class LevelManagerPuzzle;
class PointScoreLogic;
class ProteinPuzzle;
class SpawnManager;
class WinControllerEffect;

/// The dock: the receptor a key must fit. It sits on the first child of a dock template and
/// judges a key with trigger contacts only: its `CheckPoint` sensor tells whether the right key
/// is inside (`InsideTheCorrectMatchingKeyDockPair`), and each `DockTrigger` (a charge site)
/// reports key charge points (`ProteinTrigger`) entering and leaving it. The docking percentage
/// is a running count of matching charge contacts, `100 div N` each for N = `dockCharges.size()`
/// sites, reported to the session after every change. At 99 or more with the right key inside,
/// the dock runs the correct-dock sequence `PerformCorrectDock`; with all charges right but not
/// the right key inside, the percentage shows 90.
///
/// Collaborators are found when the dock starts: the spawner, the countdown, the point logic,
/// the level settings, the obstacle spawner (optional) by type; the win effect and the 3D reveal
/// (optional) on this object; the burst particle system on the object tagged "ParticleSystem".
/// A required one that is missing is logged once at start and the steps that need it are
/// skipped, so a badly authored level plays on without crashing.
class DockingLogicPuzzle : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Snap point: the docked key is parented to it and glides onto it.
    Ref<GameObject> CheckPointSnap;
    /// Expected charge of each charge site, indexed by the site's `id`.
    std::vector<int> dockCharges;
    /// Run the 3D reveal steps of the correct-dock sequence.
    bool Play3Danimation = true;
    /// Speed of the snap movement, world units per second.
    float SpeedPerfectDockAnim = 5.0f;
    /// Seconds into the correct-dock sequence from which a tap hurries it on: the rest of its
    /// waits are cut and the next round comes at once (on the level's last round, the next scene).
    /// Nobody tapping keeps the authored timings.
    float hurryAfter = 0.6f;

    // --- State ---------------------------------------------------------------------------------
    /// The right key is inside the matching-id sensor; written by `CheckPoint`.
    bool InsideTheCorrectMatchingKeyDockPair = false;
    /// This dock's docking percentage, 0..100.
    float DockingScorePercentage = 0.0f;
    /// The particle system of the object tagged "ParticleSystem" (found at start).
    Ref<ParticleSystem> dockParticles;

    // --- Collaborators (found at start) --------------------------------------------------------
    Ref<SpawnManager> spawnManager;
    Ref<PointScoreLogic> pointScoreLogic;
    Ref<LevelManagerPuzzle> levelManagerPuzzle;
    Ref<CountDown> countDown;
    Ref<WinControllerEffect> winControllerEffect;
    Ref<HintOnDock3Danimation> hintOnDock3Danimation;
    Ref<EnemySpawner> enemySpawner;
    /// The docked key's selectable, switched off by the sequence.
    Ref<Selectable> dockedKeySelectable;

    static void reflect(ComponentBuilder<DockingLogicPuzzle>& b);
    void onStart() override;
    /// During the correct-dock sequence: a tap hurries it on (see `hurryAfter`).
    void update() override;

    /// A charge site reports a collider entering it. Only a `ProteinTrigger` whose `charge`
    /// equals `dockCharges[trigger.id]` counts: "ChargesDockSound", the percentage rises by
    /// `100 div N` (clamped 0..100); at >= 99 with the right key inside the dock reports its
    /// position (`OnDockedPosition`), sets 100 and runs the first step of `PerformCorrectDock`
    /// before the percentage goes to the session; at >= 99 otherwise it becomes 90.
    void HandleTriggerCollisionEnter(Collider2D& other, DockTrigger& trigger);
    /// A charge site reports a collider leaving it: at exactly 100 nothing; otherwise a matching
    /// charge lowers the percentage by `100 div N` (clamped) and reports it.
    void HandleTriggerExit(Collider2D& other, DockTrigger& trigger);

    /// The correct-dock sequence, a timed routine on the dock. First step at once: obstacles
    /// stop, the countdown stops, the attempt and the round are counted, the key is marked
    /// docked, the other keys leave, the key's selectable goes off, the key is parented under
    /// `CheckPointSnap` and glides onto it, its body stops and leaves the simulation, the points
    /// are added, effects, darkening, "WinningSound", the round record and its delayed upload
    /// (when the telemetry is present), a moving dock stops; then the waits of the 3D reveal,
    /// and last the next round is requested and the dock destroyed with the key.
    Routine PerformCorrectDock(Ref<ProteinPuzzle> key);
    /// Timed routine: each frame moves the key's local position towards `target` by `speed` x
    /// frame time, and sets it exactly once within one step.
    Routine MoveAtSpeedRoutine(Ref<ProteinPuzzle> key, Vec3 target, float speed);

    /// The share of one charge site, percent: 100 div N (whole-number division); 0 without sites.
    [[nodiscard]] int sharePerSite() const;

private:
    /// True when `other` carries a `ProteinTrigger` whose charge is the one `trigger` expects.
    [[nodiscard]] bool chargeMatches(const Collider2D& other, const DockTrigger& trigger) const;
    /// The telemetry steps of the sequence, skipped when the recorder is absent.
    void recordDockedRound();

    /// The correct-dock sequence has started: charge contacts no longer count.
    bool m_docking = false;
    /// Seconds of unscaled time since the sequence started.
    float m_dockedFor = 0.0f;
    /// A tap has hurried the sequence: its waits end.
    bool m_hurry = false;
    /// The hurrying tap came (once per sequence).
    bool m_tapTaken = false;
};

} // namespace qv::puzzle
