#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <string>

namespace qv {
class Animator;
class ParticleSystem;
class SpriteRenderer;
} // namespace qv

namespace qv::modes {

/// The dock of the physics docking mode. It sits on the first child of a dock template, whose root
/// carries the trigger collider tagged "ProteinDock" that proteins enter. The spawner gives it the
/// `ID` of its set; a protein fits when its `ID` equals the dock's, and docks correctly when its
/// quarter-turn `rotation` equals the dock's too.
class ProteinDock : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// The orientation, in quarter turns 0..3, that a protein must have to dock correctly.
    int rotation = 0;
    /// Shown in the names display while the dock's set is in play.
    std::string name;
    /// The charge glow and its two looks (sprite names).
    Ref<SpriteRenderer> glow;
    std::string redGlow;
    std::string blueGlow;
    /// Heights of the two stops of a protein's approach, above the dock object (world units).
    float target1Height = 2.0f;
    float target2Height = 1.0f;
    /// Played on the dock when a wrong protein is pushed away.
    Ref<ParticleSystem> LightningEffect;

    // --- State ---------------------------------------------------------------------------------
    /// Kind of the set: 3 x template index + charge; set by the spawner.
    int ID = 0;
    /// A protein of the right kind is being drawn in; others are ignored.
    bool occupiedDock = false;
    /// The dock's animator (on this object), found when it starts: "CreateProteinDock",
    /// "DeleteProteinDock".
    Ref<Animator> anim;

    static void reflect(ComponentBuilder<ProteinDock>& b);
    void onStart() override;

    /// Shows the charge glow by `ID` mod 3: 1 red, 2 blue, 0 none (the glow is hidden).
    void selectGlow();
    void playLightningEffect();
};

} // namespace qv::modes
