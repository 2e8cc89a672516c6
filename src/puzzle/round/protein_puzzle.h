#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {
class Rigidbody2D;
}

namespace qv::puzzle {

class LevelManagerPuzzle;

/// A protein key: the root of every key template. It slides down into play when spawned, carries
/// the docked flag the dock sets, and leaves the screen sideways when another key has docked.
///
/// The finger tracking belongs to the touch package (a `Selectable` and a `Draggable` on the
/// same object); the key's solid collider sits on this object as well, so that the dock and the
/// walls recognise a key by the collider that touched them.
class ProteinPuzzle : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Leaving speed, world units per second.
    float speed = 20.0f;

    // --- State ---------------------------------------------------------------------------------
    /// The key has docked; written by the dock's correct-dock sequence, read by the spawner and
    /// the dock's matching sensor.
    bool docked = false;
    /// The key's own body, taken when it starts; none when the template has no body.
    Ref<Rigidbody2D> rBody;
    /// The arrival slide is over.
    bool positioned = false;
    /// The key is leaving to the right / to the left.
    bool moveright = false;
    bool moveleft = false;
    /// The level settings of the scene (found by type when the key starts); none outside a
    /// level scene, where the key does not slide.
    Ref<LevelManagerPuzzle> levelManagerPuzzle;

    static void reflect(ComponentBuilder<ProteinPuzzle>& b);
    void onStart() override;
    void update() override;

    /// Sends the key off screen: velocity zero, then it moves sideways (right when x >= 0, else
    /// left) at `speed` and is destroyed 1.5 seconds after it started leaving. Called by the
    /// spawner for every undocked key after a correct dock.
    void DiscardProtein();
    /// One frame of the arrival slide: down at the level's `proteinsSpeedToStartPosition`; the
    /// slide ends on the first frame the key's height is at most 2.5.
    void PositionProteinKeysToStartPosition();

    /// Height at which the arrival slide ends, world units.
    static constexpr float kArrivalHeight = 2.5f;
    /// Seconds from the start of leaving to the key's destruction.
    static constexpr float kLeaveLifetime = 1.5f;

private:
    bool m_destroyScheduled = false;
};

} // namespace qv::puzzle
