/*
 * Fires the key's reveal trigger from one bindable operation, resolving the animator reference
 * anew at each call and only logging when there is none to play the animation.
 */
#include "puzzle/round/hint_3d_key_animation.h"

#include "platform/anim/animator.h"
#include "platform/core/log.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(Hint3DKeyAnimation);

void Hint3DKeyAnimation::reflect(ComponentBuilder<Hint3DKeyAnimation>& b) {
    b.field("animKey", &Hint3DKeyAnimation::animKey)
        .op("RevealKEY3Danimation", &Hint3DKeyAnimation::RevealKEY3Danimation);
}

void Hint3DKeyAnimation::RevealKEY3Danimation() {
    if (Animator* animator = animKey.get()) {
        animator->setTrigger("reveal3dKey");
    } else {
        logInfo("not found aimator need to plug it in prefab");
    }
}

} // namespace qv::puzzle
