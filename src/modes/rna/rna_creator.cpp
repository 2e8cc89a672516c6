/*
 * Turns touches on a button into spawned blocks. Each frame the unclaimed touches are converted to
 * world space and tested against the button's collider, and those that begin there spawn the
 * template chosen by the type. Creation is also an operation, so it can run without a touch.
 */
#include "modes/rna/rna_creator.h"

#include "platform/audio/sound_player.h"
#include "platform/core/log.h"
#include "platform/data/scene_loader.h"
#include "platform/input/input_service.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::modes {

QV_REGISTER_COMPONENT(RNACreator);

void RNACreator::reflect(ComponentBuilder<RNACreator>& b) {
    b.field("baseType", &RNACreator::type)
        .field("RNATemplates", &RNACreator::RNATemplates)
        .field("collider", &RNACreator::collider)
        .field("createSound", &RNACreator::createSound)
        .op("CreateRNA", &RNACreator::CreateRNA);
}

void RNACreator::update() { DetectTouch(); }

void RNACreator::DetectTouch() {
    const InputService* input = engine().service<InputService>();
    const Collider2D* own = collider.get();
    if (!input || !own) {
        return;
    }
    for (const Touch& touch : input->touches()) {
        if (touch.claimed) {
            continue;
        }
        const Vec2 world = input->screenToWorld(touch.position);
        if (Physics2D::overlapPoint(world) == own) {
            HandleTouch(touch, world);
        }
    }
}

void RNACreator::HandleTouch(const Touch& touch, Vec2 /*world*/) {
    if (touch.phase == TouchPhase::Began) {
        logInfo("Creating RNA");
        CreateRNA();
    }
}

void RNACreator::CreateRNA() {
    // With four templates the types 0 to 3 pass; anything else is logged and creates nothing.
    if (type < 0 || static_cast<size_t>(type) >= RNATemplates.size()) {
        logError("MODES: [RNACreator] no RNA template for type " + std::to_string(type));
        return;
    }
    Vec3 at = transform().position();
    // The button's own depth is dropped, so blocks lie on the plane z = 0 whatever depth the
    // button has.
    at.z = 0.0f;
    // The count and the sound depend on a successful spawn.
    if (spawn(RNATemplates[static_cast<size_t>(type)], at, 0.0f)) {
        ++created;
        if (SoundPlayer* s = createSound.get()) {
            s->play();
        }
    }
}

} // namespace qv::modes
