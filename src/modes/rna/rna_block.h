#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {
class Collider2D;
class Rigidbody2D;
struct Touch;
} // namespace qv

namespace qv::modes {

class DNABlock;
class RNAGameManager;

/// A movable RNA block of the transcription mini-game (dynamic body, solid collider). A finger on
/// it drags it and a release flicks it. Touching the DNA block at the docking spot with the
/// matching type docks it (both blocks go, the strand slides); with another type it is pushed back
/// and ignores fingers for `kPushSeconds`. Left untouched for `kLifeSeconds` it dies with a burst.
///
/// Touches are read every frame: a touch's phases last one frame, and a frame may hold no physics
/// step or two. The death check runs every physics step.
class RNABlock : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Authored as "baseType": in data a component's "type" names the component.
    int type = 0;
    float repulsionForce = 40.0f;
    /// Height above the DNA block at which a docked block sits, world units.
    float dockHeight = 1.0f;
    Ref<Collider2D> collider;
    Ref<Rigidbody2D> rBody;

    // --- State ---------------------------------------------------------------------------------
    bool isBeingTouched = false;
    bool docking = false;
    bool isPushed = false;
    bool dead = false;
    /// Game time of the last frame a finger was on it.
    float LastTimeTouched = 0.0f;
    Vec3 target;
    /// Where it was created.
    Vec3 prevPosition;
    Ref<RNAGameManager> gManager;

    static void reflect(ComponentBuilder<RNABlock>& b);
    void onStart() override;
    void update() override;
    void fixedUpdate() override;
    void onTriggerEnter(Collider2D& other) override;

    void DetectTouch();
    /// Moved: the block goes to `world` and is pulled on; ended: a flick towards the release point.
    void HandleTouch(const Touch& touch, Vec2 world);
    /// Dies `kLifeSeconds` after the last touch.
    void CheckShouldBeDeleted();
    /// Pushed away from `dna`; deaf to fingers for `kPushSeconds`.
    Routine pushAway(Ref<DNABlock> dna);

    static constexpr float kLifeSeconds = 10.0f;
    static constexpr float kPushSeconds = 2.0f;
    /// Pull towards the finger and flick strength, newtons.
    static constexpr float kFingerForce = 50.0f;
};

} // namespace qv::modes
