/*
 * Replaces the steps of `Protein` that handle a refused dock and the sounds, while touch, falling,
 * approach and the orientation check stay in the base. The overrides only choose a clip;
 * `DiscardDockAndProtein` then plays it through `playDiscardSound`, so the clip must be set before
 * that call.
 */
#include "modes/physics/protein_physics.h"

#include "modes/physics/game_manager.h"
#include "platform/anim/animator.h"
#include "platform/audio/sound_player.h"
#include "platform/core/log.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/render/particle_system.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/game_object.h"

namespace qv::modes {

QV_REGISTER_COMPONENT(ProteinPhysics);

namespace {
// The variant's fields are Protein's: a member of the base read as one of the variant.
template <class M> M ProteinPhysics::*asVariantMember(M Protein::*member) { return member; }
} // namespace

// A pointer to an inherited member has the base's type even when it is named through the derived
// class, so each one is converted for this builder. `name` is not listed, as this class never
// shows it.
void ProteinPhysics::reflect(ComponentBuilder<ProteinPhysics>& b) {
    b.field("speed", asVariantMember(&Protein::speed))
        .field("repulsionForce", asVariantMember(&Protein::repulsionForce))
        .field("rotation", asVariantMember(&Protein::rotation))
        .field("glow", asVariantMember(&Protein::glow))
        .field("redGlow", asVariantMember(&Protein::redGlow))
        .field("blueGlow", asVariantMember(&Protein::blueGlow))
        .field("anim", asVariantMember(&Protein::anim))
        .field("SpriteChild", asVariantMember(&Protein::SpriteChild))
        .field("audioS", asVariantMember(&Protein::audioS))
        .field("rightDockMusic", asVariantMember(&Protein::rightDockMusic))
        .field("wrongDockMusic", asVariantMember(&Protein::wrongDockMusic))
        .field("dockParticles", asVariantMember(&Protein::dockingParticlesEffect))
        .field("ID", asVariantMember(&Protein::ID))
        .op("Rotate", asVariantMember(&Protein::Rotate))
        .op("DiscardProtein", asVariantMember(&Protein::DiscardProtein))
        .op("DiscardDockAndProtein", asVariantMember(&Protein::DiscardDockAndProtein))
        .op("selectGlow", asVariantMember(&Protein::selectGlow));
}

// Runs inside the physics step, with no routine and no wait. The base's `m_repulsionStarted` keeps
// it to one call, and `eliminated` ends touch and movement from then on.
void ProteinPhysics::pushAwayFromDock() {
    eliminated = true;
    if (SoundPlayer* player = audioS.get()) {
        player->setClip(wrongDockMusic);
    }
    if (GameManager* manager = gManager.get()) {
        ++manager->repelled;
    }
    const GameObject* dockObject = closestDock.get();
    const Vec2 direction =
        dockObject ? transform().position().xy() - dockObject->transform().position().xy() : Vec2{0.0f, 1.0f};
    if (Rigidbody2D* body = rBody.get()) {
        body->addForce(direction * repulsionForce);
    }
    if (GameManager* manager = gManager.get()) {
        manager->RemoveUndockedProteins();
    }
    DiscardDockAndProtein();
}

// `CheckDockCorrection` has already counted the wrong turn, so it must not be counted again here.
void ProteinPhysics::rejectOrientation() {
    logInfo("IncorrectDock");
    if (Animator* a = anim.get()) {
        a->play("WrongDock");
    }
    if (SoundPlayer* player = audioS.get()) {
        player->setClip(wrongDockMusic);
    }
    DiscardDockAndProtein();
}

// Empty on purpose: `CheckDockCorrection` calls this right before `DiscardDockAndProtein`, whose
// `playDiscardSound` plays the same clip, so playing here too would start it twice.
void ProteinPhysics::playDockSound() {}

void ProteinPhysics::playDiscardSound() {
    if (SoundPlayer* player = audioS.get()) {
        player->play();
    }
}

} // namespace qv::modes
