/*
 * Spawns the win burst under a parent object and plays its particles, then stops and destroys it
 * on request. Playing stores the burst and its particle system in two references, and stopping
 * works only from those, so it does nothing when both are empty.
 */
#include "puzzle/round/win_controller_effect.h"

#include "platform/data/scene_loader.h"
#include "platform/render/particle_system.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(WinControllerEffect);

void WinControllerEffect::reflect(ComponentBuilder<WinControllerEffect>& b) {
    b.field("winningShockwaveParticle", &WinControllerEffect::winningShockwaveParticle)
        .field("PointToParentEffect", &WinControllerEffect::PointToParentEffect)
        .op("PlayCorrectDockParticleEffect", &WinControllerEffect::PlayCorrectDockParticleEffect)
        .op("StopCorrectDockParticleEffect", &WinControllerEffect::StopCorrectDockParticleEffect);
}

void WinControllerEffect::PlayCorrectDockParticleEffect() {
    GameObject* parent = PointToParentEffect ? PointToParentEffect.get() : &gameObject();
    GameObject* burst =
        spawn(winningShockwaveParticle, parent->transform().position(), 0.0f, &parent->transform());
    winningShockwaveParticleGO = burst;
    // Cleared before the early return, so a failed spawn or a burst without particles cannot leave
    // the previous burst's system to be stopped later.
    winningParticleSystem = nullptr;
    if (!burst) {
        return;
    }
    // Zeroing the local position places the burst exactly on its parent's origin.
    burst->transform().setLocalPosition(Vec3{});
    if (ParticleSystem* particles = burst->getComponentInChildren<ParticleSystem>()) {
        winningParticleSystem = particles;
        particles->play();
    }
}

void WinControllerEffect::StopCorrectDockParticleEffect() {
    if (ParticleSystem* particles = winningParticleSystem.get()) {
        particles->stop();
    }
    if (GameObject* burst = winningShockwaveParticleGO.get()) {
        engine().destroy(burst);
    }
}

} // namespace qv::puzzle
