/*
 * Spawns a shockwave per reported contact and clears it with a delayed sweep. The sweep is not
 * tied to the copy that started it, so overlapping timers also remove younger copies.
 */
#include "puzzle/round/shockwave_particle.h"

#include "platform/data/scene_loader.h"
#include "platform/physics/collider2d.h"
#include "platform/render/particle_system.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/destroy_me.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(ShockwaveParticle);

void ShockwaveParticle::reflect(ComponentBuilder<ShockwaveParticle>& b) {
    b.field("ShockwaveEffectTemplate", &ShockwaveParticle::ShockwaveEffectTemplate)
        .op("DestroyParticleShockwaveEffect", &ShockwaveParticle::DestroyParticleShockwaveEffect);
}

void ShockwaveParticle::PlayParticleShockwaveEffect(const Collision2D& collision) {
    // Without contact points the collider's own position is used, so the collider must be set in
    // that case.
    const Vec2 at = collision.contacts.empty() ? collision.collider->transform().position().xy()
                                               : collision.contacts.front().point;
    GameObject* shockwave = spawn(ShockwaveEffectTemplate, Vec3{at.x, at.y, 0.0f}, 0.0f);
    shockwaveGO = shockwave;
    // Cleared first, so that a failed spawn does not leave the previous copy's particle system
    // here.
    shockwaveParticleSystem = nullptr;
    if (shockwave) {
        if (ParticleSystem* particles = shockwave->getComponentInChildren<ParticleSystem>()) {
            shockwaveParticleSystem = particles;
            particles->play();
        }
    }
    startRoutine(DestroyParticleEffect());
}

void ShockwaveParticle::DestroyParticleShockwaveEffect() { startRoutine(DestroyParticleEffect()); }

Routine ShockwaveParticle::DestroyParticleEffect() {
    co_await wait(kLifetime);
    // Collected after the wait: a copy spawned 0.4 s into it lives only 0.1 s.
    DestroyME::destroyAll(DestroyME::collectMarked());
}

} // namespace qv::puzzle
