/*
 * Offers one bindable operation that fires an animator trigger; the reference is resolved at each
 * call, so an animator that is unset costs a log line and the reveal is skipped.
 */
#include "puzzle/round/hint_3d_dock_animation.h"

#include "platform/anim/animator.h"
#include "platform/core/log.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(Hint3DDockAnimation);

void Hint3DDockAnimation::reflect(ComponentBuilder<Hint3DDockAnimation>& b) {
    b.field("animDock", &Hint3DDockAnimation::animDock)
        .op("Reveal3Danimation", &Hint3DDockAnimation::Reveal3Danimation);
}

void Hint3DDockAnimation::Reveal3Danimation() {
    if (Animator* animator = animDock.get()) {
        animator->setTrigger("reveal3dShape");
    } else {
        logInfo("not found aimator need to plug it in prefab");
    }
}

} // namespace qv::puzzle
