/*
 * Carries one falling piece from spawn to removal. Touches are read each frame and movement is
 * applied each physics step; `isDocking` stops the touch reading and leaves only the approach or
 * the push, and `eliminated` stops both. Entering a dock's trigger chooses the path: an equal `ID`
 * leads through two stops to the orientation check, a different one to the push. Both paths finish
 * in `DiscardDockAndProtein`, which has the manager start the next set. The pieces share the
 * manager's `touchOccupied` flag, so one that is held keeps the others from being picked up.
 */
#include "modes/physics/protein.h"

#include "modes/move_towards.h"
#include "modes/physics/game_manager.h"
#include "modes/physics/protein_dock.h"
#include "modes/physics/ui_manager.h"
#include "modes/tagged.h"
#include "platform/anim/animator.h"
#include "platform/audio/sound_player.h"
#include "platform/core/log.h"
#include "platform/input/input_service.h"
#include "platform/physics/physics.h"
#include "platform/render/particle_system.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::modes {

QV_REGISTER_COMPONENT(Protein);

void Protein::reflect(ComponentBuilder<Protein>& b) {
    b.field("speed", &Protein::speed)
        .field("repulsionForce", &Protein::repulsionForce)
        .field("rotation", &Protein::rotation)
        .field("name", &Protein::name)
        .field("glow", &Protein::glow)
        .field("redGlow", &Protein::redGlow)
        .field("blueGlow", &Protein::blueGlow)
        .field("anim", &Protein::anim)
        .field("SpriteChild", &Protein::SpriteChild)
        .field("audioS", &Protein::audioS)
        .field("rightDockMusic", &Protein::rightDockMusic)
        .field("wrongDockMusic", &Protein::wrongDockMusic)
        .field("ID", &Protein::ID)
        .op("Rotate", &Protein::Rotate)
        .op("DiscardProtein", &Protein::DiscardProtein)
        .op("DiscardDockAndProtein", &Protein::DiscardDockAndProtein)
        .op("selectGlow", &Protein::selectGlow);
}

// The code that uses these references tests them for null, so a scene without a names display or
// burst only loses that effect.
void Protein::onStart() {
    Engine& e = engine();
    gManager = Ref<GameManager>(componentOnTagged<GameManager>(e, "GameManager"));
    UImanag = Ref<UIManager>(componentOnTagged<UIManager>(e, "UIManager"));
    dockingParticlesEffect = Ref<ParticleSystem>(componentOnTagged<ParticleSystem>(e, "ParticleSystem"));
    rBody = Ref<Rigidbody2D>(getComponent<Rigidbody2D>());
    proteinCollider = Ref<Collider2D>(getComponent<Collider2D>());
    // Without a marker child, `glowPosition` falls back to the protein's own position.
    if (GameObject* picture = SpriteChild.get()) {
        if (Transform* marker = picture->transform().child(0)) {
            m_glowMarker = Ref<GameObject>(&marker->gameObject());
        }
    }
    selectGlow();
    keepGlowUpright();
}

// Only the remainder of `ID` picks the look: template 2 with charge 1 has `ID` 7, and 7 % 3 = 1
// gives the blue sprite. The dock with the same `ID` shows red, so a fitting pair carries opposite
// glows. Nothing watches `ID`, so a change after the start needs another call.
void Protein::selectGlow() {
    SpriteRenderer* g = glow.get();
    if (!g) {
        return;
    }
    switch (ID % 3) {
    case 1:
        g->setSprite(blueGlow);
        g->setEnabled(true);
        break;
    case 2:
        g->setSprite(redGlow);
        g->setEnabled(true);
        break;
    default:
        g->setEnabled(false);
        break;
    }
}

void Protein::update() {
    // A drag during docking would set the body's position against the approach or the push.
    if (!eliminated && !isDocking) {
        DetectTouch();
    }
}

// The order of the tests matters: `MoveDown` overwrites the whole velocity each step, so it must
// not run while the protein is being drawn in or pushed away.
void Protein::fixedUpdate() {
    if (eliminated) {
        return;
    }
    if (isDocking) {
        if (!isCorrectDock) {
            // `isDocking` stays set, so later steps can reach this branch again; the flag keeps
            // the push, its count and the start of the next set to one each.
            if (!m_repulsionStarted) {
                m_repulsionStarted = true;
                pushAwayFromDock();
            }
        } else if (!target2Reached) {
            MoveToDock();
        }
        return;
    }
    if (!isBeingTouched) {
        MoveDown();
    }
    if (isOffScreen()) {
        if (GameManager* manager = gManager.get()) {
            manager->ProteinLeftScreen(*this);
        } else {
            // With no manager to take the protein, it removes itself; the flag keeps later steps
            // from asking for the destruction again.
            eliminated = true;
            engine().destroy(&gameObject());
        }
    }
}

void Protein::MoveDown() {
    if (Rigidbody2D* body = rBody.get()) {
        body->setVelocity(Vec2{0.0f, -speed});
    }
}

void Protein::DetectTouch() {
    InputService* input = engine().service<InputService>();
    GameManager* manager = gManager.get();
    bool anyTouch = false;
    if (input) {
        for (const Touch& touch : input->touches()) {
            anyTouch = anyTouch || !touch.claimed;
        }
    }
    // The hold is released on the first frame without an unclaimed touch, not in the Ended phase,
    // so `HandleTouch` still sees the lift and can turn the protein. Whichever protein reads
    // touches may clear the shared flag, not just the one that held it.
    if (!anyTouch) {
        isBeingTouched = false;
        if (manager) {
            manager->touchOccupied = false;
        }
        return;
    }
    if (!isBeingTouched && manager && manager->touchOccupied) {
        return; // another protein holds the touch
    }
    for (const Touch& touch : input->touches()) {
        if (touch.claimed) {
            continue; // a press on the interface drawn over the game
        }
        const Vec2 world = input->screenToWorld(touch.position);
        const Collider2D* hit = Physics2D::overlapPoint(world);
        // The collider found under the finger must be this protein's own; a hit on anything else
        // does not count as holding it.
        if (hit && hit == proteinCollider.get()) {
            isBeingTouched = true;
            if (manager) {
                manager->touchOccupied = true;
            }
            // A held protein stays under the finger instead of drifting on out of its reach.
            if (Rigidbody2D* body = rBody.get()) {
                body->setVelocity(Vec2{});
            }
            HandleTouch(touch, world);
        } else {
            isBeingTouched = false;
        }
    }
}

void Protein::HandleTouch(const Touch& touch, Vec2 world) {
    switch (touch.phase) {
    case TouchPhase::Began:
        lastTouchTime = engine().clock().time();
        break;
    case TouchPhase::Moved:
        if (Rigidbody2D* body = rBody.get()) {
            body->movePosition(world);
        }
        showDraggedName();
        break;
    case TouchPhase::Ended:
        // Duration alone decides: down at 10.0 and up at 10.4 is 0.4 seconds and turns the
        // protein, while 0.5 seconds or more does not.
        if (engine().clock().time() - lastTouchTime < kTapSeconds) {
            Rotate();
        }
        break;
    default:
        break;
    }
}

void Protein::showDraggedName() {
    if (UIManager* names = UImanag.get()) {
        names->UpdateProteinText(name);
    }
}

void Protein::Rotate() {
    if (GameObject* picture = SpriteChild.get()) {
        picture->transform().rotate(90.0f);
    }
    // The count wraps from 3 to 0 just as four turns of 90 degrees bring the picture round, so the
    // two stay in step. `CheckDockCorrection` compares this count, not the picture's angle.
    rotation = rotation >= 3 ? 0 : rotation + 1;
    keepGlowUpright();
}

void Protein::keepGlowUpright() {
    // The glow rides on the binding face as the picture turns, but its "+" or "-" stays upright: a
    // "-" turned a quarter would read as a bar.
    if (SpriteRenderer* g = glow.get()) {
        g->transform().setRotation(0.0f);
    }
}

// The tag is on the dock's root and the `ProteinDock` on its first child, so both are needed for a
// dock to be recognised. A dock already taken is ignored and the protein keeps falling.
void Protein::onTriggerEnter(Collider2D& other) {
    if (eliminated || isDocking || !other.gameObject().compareTag("ProteinDock")) {
        return;
    }
    GameObject& dockObject = other.gameObject();
    Transform* first = dockObject.transform().child(0);
    ProteinDock* found = first ? first->gameObject().getComponent<ProteinDock>() : nullptr;
    if (!found) {
        return;
    }
    closestDock = Ref<GameObject>(&dockObject);
    dock = Ref<ProteinDock>(found);
    if (found->occupiedDock) {
        return;
    }
    // Must be set before `RemoveUndockedProteins` is called, here or in the push, because that
    // call spares only proteins that are docking.
    isDocking = true;
    if (ID != found->ID) {
        return; // the next physics step pushes it away
    }
    isCorrectDock = true;
    if (GameManager* manager = gManager.get()) {
        manager->RemoveUndockedProteins();
    }
    const Vec3 at = dockObject.transform().position();
    // Both stops lie straight above the dock: with heights 2 and 1 and a dock at y = -3, they are
    // at y = -1 and y = -2.
    targetPos1 = Vec3{at.x, at.y + found->target1Height, transform().position().z};
    targetPos2 = Vec3{at.x, at.y + found->target2Height, transform().position().z};
    found->occupiedDock = true;
}

// Runs once per physics step until the second stop is reached. The velocity is cleared first so
// that leftover falling speed does not add to the steps.
void Protein::MoveToDock() {
    Rigidbody2D* body = rBody.get();
    if (!body) {
        return;
    }
    body->setVelocity(Vec2{});
    const Vec2 here = body->position();
    const float step = speed * kApproachStep;
    const Vec2 target = (target1Reached ? targetPos2 : targetPos1).xy();
    const Vec2 next = moveTowards(here, target, step);
    body->movePosition(next);
    // Tests the position just requested, since `here` was read before the move. At speed 1 a step
    // is 0.06, so the 1 unit between stops at heights 2 and 1 takes 17 steps, the last one
    // shorter.
    if (Vec2::distance(next, target) < kStopReach) {
        if (!target1Reached) {
            target1Reached = true;
        } else {
            target2Reached = true;
            if (!m_checkStarted) {
                m_checkStarted = true;
                startRoutine(CheckDockCorrection());
            }
        }
    }
}

// The kinds already matched on entry, so the orientation normally decides here: `rotation` 3 at a
// dock with 2 goes to `rejectOrientation`, which subclasses replace.
Routine Protein::CheckDockCorrection() {
    const ProteinDock* d = dock.get();
    if (d && ID == d->ID && rotation == d->rotation) {
        if (SoundPlayer* player = audioS.get()) {
            // Only chosen here; it is heard after the wait, through `playDockSound` or
            // `playDiscardSound`, depending on the class.
            player->setClip(rightDockMusic);
        }
        if (ParticleSystem* burst = dockingParticlesEffect.get()) {
            burst->transform().setPosition(glowPosition());
            burst->play();
        }
        co_await wait(0.3f);
        logInfo("CorrectDock");
        if (GameManager* manager = gManager.get()) {
            ++manager->docksCorrect;
        }
        if (Animator* a = anim.get()) {
            a->play("CorrectDock");
        }
        playDockSound();
        DiscardDockAndProtein();
        co_return;
    }
    if (GameManager* manager = gManager.get()) {
        ++manager->docksWrongTurn;
    }
    rejectOrientation();
}

void Protein::rejectOrientation() {
    // The player keeps whatever clip it holds: the template's own, a dull knock.
    if (SoundPlayer* player = audioS.get()) {
        player->play();
    }
    DiscardDockAndProtein();
}

void Protein::playDockSound() {
    if (SoundPlayer* player = audioS.get()) {
        player->play();
    }
}

void Protein::pushAwayFromDock() { startRoutine(ApplyRepulsionForce()); }

// `eliminated` is set first so that touch and falling leave the body alone while the force and
// gravity carry it off.
Routine Protein::ApplyRepulsionForce() {
    eliminated = true;
    setClipAndPlay(wrongDockMusic);
    if (GameManager* manager = gManager.get()) {
        ++manager->repelled;
    }
    const GameObject* dockObject = closestDock.get();
    // Not normalised, so distance scales the push: 1 unit right of and 2 above the dock gives (1,
    // 2), and with `repulsionForce` 100 a force of (100, 200). Without a dock object the push goes
    // straight up.
    const Vec2 direction =
        dockObject ? transform().position().xy() - dockObject->transform().position().xy() : Vec2{0.0f, 1.0f};
    if (Rigidbody2D* body = rBody.get()) {
        body->setFreezeRotation(false);
        body->setGravityScale(1.0f);
    }
    if (GameManager* manager = gManager.get()) {
        // The side barriers must be off before the force acts, or they could stop the protein on
        // its way out.
        manager->DisableInvisibleColliders();
    }
    if (ProteinDock* d = dock.get()) {
        d->playLightningEffect();
    }
    if (Rigidbody2D* body = rBody.get()) {
        body->addForce(direction * repulsionForce);
    }
    if (GameManager* manager = gManager.get()) {
        manager->RemoveUndockedProteins();
    }
    // Leaves the flight and the lightning 0.6 seconds before the dock's removal begins.
    co_await wait(0.6f);
    DiscardDockAndProtein();
}

void Protein::DiscardProtein() {
    logInfo("Eliminating protein");
    eliminated = true;
    if (Rigidbody2D* body = rBody.get()) {
        body->setVelocity(Vec2{});
    }
    if (Animator* a = anim.get()) {
        // The side follows the half of the world the protein is in; x = 0 counts as right.
        a->play(transform().position().x >= 0.0f ? "MoveRight" : "MovelLeft");
    }
    engine().destroy(&gameObject(), 1.5f);
}

// The common end of a docking attempt, to be reached once per set, since each call ends a set and
// starts another.
void Protein::DiscardDockAndProtein() {
    playDiscardSound();
    if (ProteinDock* d = dock.get()) {
        if (Animator* a = d->anim.get()) {
            a->play("DeleteProteinDock");
        }
    }
    if (GameManager* manager = gManager.get()) {
        manager->SetEnded();
        // Started on the manager because this protein is soon destroyed. The new set spawns after
        // 2.5 seconds and the old pair goes after 3, so they overlap for about half a second.
        manager->startRoutine(manager->CreateProteinsAndDocks());
    }
    if (GameObject* dockObject = closestDock.get()) {
        engine().destroy(dockObject, 3.0f);
    }
    engine().destroy(&gameObject(), 3.0f);
}

void Protein::setClipAndPlay(const std::string& clip) {
    if (SoundPlayer* player = audioS.get()) {
        player->setClip(clip);
        player->play();
    }
}

Vec2 Protein::glowPosition() const {
    if (const GameObject* marker = m_glowMarker.get()) {
        return marker->transform().position().xy();
    }
    return transform().position().xy();
}

// The whole collider must be past an edge: with the bottom at -5 and a half height of 0.5, a
// centre at -5.4 is still on screen and one at -5.6 is off. Without input or a collider the answer
// is false, so the protein is not handed back.
bool Protein::isOffScreen() const {
    const InputService* input = engine().service<InputService>();
    const Collider2D* collider = proteinCollider.get();
    if (!input || !collider) {
        return false;
    }
    const Vec2 low = input->screenToWorld(Vec2{0.0f, 0.0f});
    const Vec2 high = input->screenToWorld(
        Vec2{static_cast<float>(input->screenWidth()), static_cast<float>(input->screenHeight())});
    const Bounds2D b = collider->bounds();
    // Only past the bottom or the sides: a new set spawns above the screen and drifts in.
    return b.center.y + b.extents.y < low.y || b.center.x - b.extents.x > high.x ||
           b.center.x + b.extents.x < low.x;
}

} // namespace qv::modes
