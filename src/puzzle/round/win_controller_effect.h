#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

namespace qv {
class ParticleSystem;
}

namespace qv::puzzle {

/// The dock's win burst: a copy of `winningShockwaveParticle` under `PointToParentEffect` while a
/// correct dock plays.
class WinControllerEffect : public Component {
public:
    TemplateRef winningShockwaveParticle;
    /// Parent of the burst; this object when unset.
    Ref<GameObject> PointToParentEffect;
    /// The live burst and its first particle system.
    Ref<GameObject> winningShockwaveParticleGO;
    Ref<ParticleSystem> winningParticleSystem;

    static void reflect(ComponentBuilder<WinControllerEffect>& b);

    /// Spawns the burst under `PointToParentEffect` at local (0, 0, 0) and plays the first
    /// particle system found in it, if any.
    void PlayCorrectDockParticleEffect();
    /// Stops that particle system (if any) and destroys the burst.
    void StopCorrectDockParticleEffect();
};

} // namespace qv::puzzle
