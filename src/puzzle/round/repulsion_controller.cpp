/*
 * Turns the dock's contact callbacks into reactions to a key. A beginning contact gets the full
 * response once, a lasting one repeats only the push and the shockwave, and the end of a contact
 * only schedules the clean-up. Both the first and the lasting response are gated by the session's
 * docking percentage, read afresh on each callback. The work itself is done by sibling components
 * on the same object, and each of them may be absent, so every use goes through a null check.
 */
#include "puzzle/round/repulsion_controller.h"

#include "platform/input/selectable.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/point_effector2d.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/bad_score_logic.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/keys_sound.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/repulsion_push.h"
#include "puzzle/round/shockwave_particle.h"
#include "puzzle/session/game_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(RepulsionController);

namespace {

// Only the collider's own object is searched, so a collider on a child of the key does not count
// as a key, even if it shares the key's body.
bool isKeyCollider(const Collision2D& collision) {
    return collision.collider && collision.collider->gameObject().getComponent<ProteinPuzzle>() != nullptr;
}

/// Repulsion is armed while nothing of the round matches: the session's percentage exactly 0.
bool repulsionArmed(const GameManagerPuzzle& session) { return session.ScoreDockingPlayerPercentage == 0.0f; }

} // namespace

void RepulsionController::reflect(ComponentBuilder<RepulsionController>& b) {
    b.field("DisableTouchOnCollision", &RepulsionController::DisableTouchOnCollision)
        .field("RepulsionForceCustom", &RepulsionController::RepulsionForceCustom)
        .field("UsePointEffector", &RepulsionController::UsePointEffector);
}

void RepulsionController::onCreate() {
    pointEffector = getComponent<PointEffector2D>();
    // The authored flag overwrites the effector's enabled state both ways: false also switches off
    // an effector that was saved as enabled.
    if (PointEffector2D* field = pointEffector.get()) {
        field->setEnabled(UsePointEffector);
    }
}

void RepulsionController::onStart() { findCollaborators(); }

void RepulsionController::findCollaborators() {
    // An effector that is already known is kept, while the four lookups below are redone on each
    // call.
    if (!pointEffector) {
        pointEffector = getComponent<PointEffector2D>();
    }
    repulsionPush = getComponent<RepulsionPush>();
    shockwaveParticle = getComponent<ShockwaveParticle>();
    dockingLogicPuzzle = getComponent<DockingLogicPuzzle>();
    badScoreLogic = getComponent<BadScoreLogic>();
}

void RepulsionController::onCollisionEnter(const Collision2D& collision) {
    if (!isKeyCollider(collision)) {
        return;
    }
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("RepulsionController");
    if (!session) {
        return;
    }
    // A missing push component is taken as the sign that the lookups have not run yet. On an
    // object that has none, they run again at each beginning contact of a key.
    if (!repulsionPush) {
        // A contact can arrive before this component's first update (a key resting where a dock
        // is spawned).
        findCollaborators();
    }
    if (repulsionArmed(*session) && collision.rigidbody) {
        if (DisableTouchOnCollision) {
            DisableKeyTouchWhileRepulsionOn(collision);
        }
        if (RepulsionPush* push = repulsionPush.get()) {
            push->TriggerPushOnProtein(collision, *collision.rigidbody);
        }
        if (ShockwaveParticle* shockwave = shockwaveParticle.get()) {
            shockwave->PlayParticleShockwaveEffect(collision);
        }
        if (BadScoreLogic* bad = badScoreLogic.get()) {
            bad->CalculteBadScoreDocking();
        }
        keys::playSound("RepulsionSound");
    }
    // Outside the armed block on purpose of the count: at a percentage of 40 the key is not
    // repelled, yet the attempt is still recorded.
    session->UpdatedAttemptsDone();
}

void RepulsionController::onCollisionStay(const Collision2D& collision) {
    if (!isKeyCollider(collision) || !collision.rigidbody) {
        return;
    }
    const GameManagerPuzzle* session = GameManagerPuzzle::Instance();
    if (!session || !repulsionArmed(*session)) {
        return;
    }
    // The matching key can rest against the dock's solid collider while it is inside the sensor;
    // without this exit it would be pushed away again.
    if (const DockingLogicPuzzle* dock = dockingLogicPuzzle.get();
        dock && dock->InsideTheCorrectMatchingKeyDockPair) {
        return;
    }
    if (DisableTouchOnCollision) {
        DisableKeyTouchWhileRepulsionOn(collision);
    }
    // The flag governs only this repeated push; the first push, on the beginning contact, happens
    // whatever its value.
    if (RepulsionForceCustom) {
        if (RepulsionPush* push = repulsionPush.get()) {
            push->TriggerPushOnProtein(collision, *collision.rigidbody);
        }
    }
    if (ShockwaveParticle* shockwave = shockwaveParticle.get()) {
        shockwave->PlayParticleShockwaveEffect(collision);
    }
}

// There is no key test here, so the end of a contact with some other object starts the clean-up as
// well.
void RepulsionController::onCollisionExit(const Collision2D& /*collision*/) {
    if (ShockwaveParticle* shockwave = shockwaveParticle.get()) {
        shockwave->DestroyParticleShockwaveEffect();
    }
}

// The selectable is looked up on the body's object, whereas the key test looks at the collider's
// object.
void RepulsionController::DisableKeyTouchWhileRepulsionOn(const Collision2D& collision) {
    if (collision.rigidbody) {
        if (Selectable* selectable = collision.rigidbody->gameObject().getComponent<Selectable>()) {
            selectable->setEnabled(false);
        }
    }
}

void RepulsionController::EnableKeyTouchWhenRepulsionOutOfTrigger(const Collision2D& collision) {
    if (collision.rigidbody) {
        if (Selectable* selectable = collision.rigidbody->gameObject().getComponent<Selectable>()) {
            selectable->setEnabled(true);
        }
    }
}

} // namespace qv::puzzle
