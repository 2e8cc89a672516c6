#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

namespace qv {
class ParticleSystem;
}

namespace qv::puzzle {

/// The shockwave where a repelled key touched the dock.
class ShockwaveParticle : public Component {
public:
    /// Template of the shockwave; it carries a particle system and the `DestroyME` marker.
    TemplateRef ShockwaveEffectTemplate;
    /// The last copy and its particle system.
    Ref<GameObject> shockwaveGO;
    Ref<ParticleSystem> shockwaveParticleSystem;

    static void reflect(ComponentBuilder<ShockwaveParticle>& b);

    /// Spawns a copy at the collision's first contact point (x, y, 0), unrotated, plays its
    /// particle system and starts `DestroyParticleEffect`.
    void PlayParticleShockwaveEffect(const Collision2D& collision);
    /// Starts `DestroyParticleEffect`.
    void DestroyParticleShockwaveEffect();
    /// Timed routine: waits 0.5 seconds, then destroys every object carrying `DestroyME` (all
    /// shockwaves and rotate icons alive at that moment).
    Routine DestroyParticleEffect();

    static constexpr float kLifetime = 0.5f;
};

} // namespace qv::puzzle
