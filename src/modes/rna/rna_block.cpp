/*
 * Drives a block that a finger drags onto the strand. Frame updates turn touches into body
 * movement, physics steps check how long the block has been idle, and a trigger contact with a DNA
 * block decides between docking and being pushed back. The three flags for docking, pushed and
 * dead close these paths to one another. The manager found at start holds the index of the block
 * to match and receives the counts, sounds and effects.
 */
#include "modes/rna/rna_block.h"

#include "modes/rna/dna_block.h"
#include "modes/rna/rna_game_manager.h"
#include "modes/tagged.h"
#include "platform/input/input_service.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::modes {

QV_REGISTER_COMPONENT(RNABlock);

namespace {
// Below a millionth of a unit there is no usable direction; the result is then zero, so a force
// built from it vanishes instead of dividing by zero.
Vec2 rnaUnitTowards(Vec2 from, Vec2 to) {
    const Vec2 d = to - from;
    const float length = d.length();
    return length > 1e-6f ? d * (1.0f / length) : Vec2{};
}
} // namespace

void RNABlock::reflect(ComponentBuilder<RNABlock>& b) {
    b.field("baseType", &RNABlock::type)
        .field("repulsionForce", &RNABlock::repulsionForce)
        .field("dockHeight", &RNABlock::dockHeight)
        .field("collider", &RNABlock::collider)
        .field("rBody", &RNABlock::rBody)
        .op("CheckShouldBeDeleted", &RNABlock::CheckShouldBeDeleted);
}

void RNABlock::onStart() {
    // The idle time runs from creation, so a block nobody touches still gets its full ten seconds,
    // however late in the game it is made.
    LastTimeTouched = engine().clock().time();
    gManager = Ref<RNAGameManager>(componentOnTagged<RNAGameManager>(engine(), "GameManager"));
    prevPosition = transform().position();
}

void RNABlock::update() {
    if (!docking && !isPushed && !dead) {
        DetectTouch();
    }
}

void RNABlock::fixedUpdate() { CheckShouldBeDeleted(); }

void RNABlock::DetectTouch() {
    const InputService* input = engine().service<InputService>();
    if (!input || input->touches().empty()) {
        isBeingTouched = false;
        return;
    }
    const Collider2D* own = collider.get();
    for (const Touch& touch : input->touches()) {
        if (touch.claimed) {
            continue;
        }
        const Vec2 world = input->screenToWorld(touch.position);
        if (!own || Physics2D::overlapPoint(world) != own) {
            isBeingTouched = false;
            continue;
        }
        LastTimeTouched = engine().clock().time();
        isBeingTouched = true;
        HandleTouch(touch, world);
    }
}

void RNABlock::HandleTouch(const Touch& touch, Vec2 world) {
    Rigidbody2D* body = rBody.get();
    if (!body) {
        return;
    }
    const Vec2 here = transform().position().xy();
    switch (touch.phase) {
    case TouchPhase::Moved:
        // Speed left from earlier frames is cleared first; otherwise the pulls of successive moves
        // would add up during a drag.
        body->setVelocity(Vec2{});
        body->setAngularVelocity(0.0f);
        body->movePosition(world);
        body->addForce(rnaUnitTowards(here, world) * kFingerForce);
        break;
    case TouchPhase::Ended:
        body->addForce(rnaUnitTowards(here, world) * kFingerForce);
        break;
    default:
        break;
    }
}

void RNABlock::CheckShouldBeDeleted() {
    // The object lives on for 1.5 seconds after its death, so without the dead flag each physics
    // step in between would count another death and spawn another effect.
    if (dead || engine().clock().time() - LastTimeTouched <= kLifeSeconds) {
        return;
    }
    engine().destroy(&gameObject(), 1.5f);
    if (RNAGameManager* manager = gManager.get()) {
        manager->playDeathAnimation(*this);
    }
    dead = true;
}

void RNABlock::onTriggerEnter(Collider2D& other) {
    if (docking || dead || !other.gameObject().compareTag("DNA")) {
        return;
    }
    DNABlock* dna = other.gameObject().getComponent<DNABlock>();
    RNAGameManager* manager = gManager.get();
    if (!dna || !manager || dna->DNAIndex != manager->FirstDNAIndex) {
        return; // only the block at the docking spot answers
    }
    if (dna->type == type) {
        docking = true;
        // Raised before RecordDock, which tests for the end of the strand: with ten blocks the
        // last match takes the index from 9 to 10 and completes it.
        manager->FirstDNAIndex += 1;
        if (Rigidbody2D* body = rBody.get()) {
            body->movePosition(dna->transform().position().xy() + Vec2{0.0f, dockHeight});
        }
        dna->CorrectDock();
        // Must come before RecordDock. That call may lay a new strand at once and cancel the
        // slide; in the other order the fresh strand would start sliding.
        manager->correctDockAnimation(type);
        manager->RecordDock(type);
        engine().destroy(&dna->gameObject());
        engine().destroy(&gameObject());
        return;
    }
    if (!isPushed) {
        startRoutine(pushAway(Ref<DNABlock>(dna)));
    }
}

Routine RNABlock::pushAway(Ref<DNABlock> dna) {
    isPushed = true;
    isBeingTouched = false;
    if (RNAGameManager* manager = gManager.get()) {
        manager->RecordPush();
    }
    if (const DNABlock* d = dna.get()) {
        if (Rigidbody2D* body = rBody.get()) {
            // The offset is not normalised, so the push grows with distance: with a force of 40,
            // centres 1 unit apart give 40 and centres 0.5 apart give 20.
            body->addForce((transform().position() - d->transform().position()).xy() * repulsionForce);
        }
    }
    co_await wait(kPushSeconds);
    isPushed = false;
}

} // namespace qv::modes
