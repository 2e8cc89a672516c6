/*
 * Forwards two scene operations to the animator of the `Outline` object. That animator is looked
 * up once, at start, so an `Outline` assigned later is not picked up. A call made while no
 * animator is known changes nothing and logs a warning naming this object.
 */
#include "puzzle/round/repulsion_effect.h"

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/scene/game_object.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(RepulsionEffect);

void RepulsionEffect::reflect(ComponentBuilder<RepulsionEffect>& b) {
    b.field("Outline", &RepulsionEffect::Outline)
        .op("RepulsionEffectTrigger", &RepulsionEffect::RepulsionEffectTrigger)
        .op("RepulsionEffectStop", &RepulsionEffect::RepulsionEffectStop);
}

// With no `Outline` set, `outlineAnimator` keeps whatever value it had.
void RepulsionEffect::onStart() {
    if (GameObject* outline = Outline.get()) {
        outlineAnimator = outline->getComponent<Animator>();
    }
}

void RepulsionEffect::RepulsionEffectTrigger() {
    if (Animator* a = outlineAnimator.get()) {
        a->setTrigger("repulsion");
    } else {
        logWarning("RepulsionEffect: [" + gameObject().name() + "] no outline animator");
    }
}

void RepulsionEffect::RepulsionEffectStop() {
    if (Animator* a = outlineAnimator.get()) {
        a->setTrigger("endRepulsion");
    } else {
        logWarning("RepulsionEffect: [" + gameObject().name() + "] no outline animator");
    }
}

} // namespace qv::puzzle
