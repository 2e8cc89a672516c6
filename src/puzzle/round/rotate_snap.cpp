/*
 * Keeps the step counter that decides which animator parameter a tap sets. The start angle picks
 * the entry point, so a key spawned at 180 degrees begins at step 2 and its first tap fires
 * "rotateTrigger3". From then on the steps run up to 4 and back to 1.
 */
#include "puzzle/round/rotate_snap.h"

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/keys_sound.h"
#include "puzzle/round/show_rotate_icon.h"

#include <cmath>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(RotateSnap);

void RotateSnap::reflect(ComponentBuilder<RotateSnap>& b) {
    b.field("animator", &RotateSnap::animator).op("RotateThis90Degree", &RotateSnap::RotateThis90Degree);
}

void RotateSnap::onStart() {
    if (!animator) {
        animator = getComponent<Animator>();
    }
    showRotateIcon = getComponent<ShowRotateIcon>();

    // The angle as an editor shows it: wrapped to 0..360, then rounded down.
    float degrees = std::fmod(transform().localRotation(), 360.0f);
    // `std::fmod` keeps the sign of its input: -90 stays -90 and becomes 270 here, which gives
    // step 3.
    if (degrees < 0.0f) {
        degrees += 360.0f;
    }
    InitialRotation = static_cast<int>(std::floor(degrees));
    switch (InitialRotation) {
    case 0:
    // Adding 360 to a tiny negative angle rounds to exactly 360 in float, so this value can occur.
    case 360:
        Snap = 0;
        break;
    case 90:
    case 180:
    case 270:
        Snap = InitialRotation / 90;
        if (Animator* a = animator.get()) {
            a->setInteger("makeRotate", Snap);
        }
        break;
    default:
        logInfo("no cases match");
        break;
    }
}

void RotateSnap::RotateThis90Degree() {
    Animator* a = animator.get();
    // The step advances even without an animator.
    switch (Snap) {
    case 0:
        if (a) {
            a->setInteger("makeRotate", 1);
        }
        Snap = 1;
        break;
    case 1:
        if (a) {
            a->setTrigger("rotateTrigger2");
        }
        Snap = 2;
        break;
    case 2:
        if (a) {
            a->setTrigger("rotateTrigger3");
        }
        Snap = 3;
        break;
    case 3:
        if (a) {
            a->setTrigger("rotateTrigger4");
        }
        Snap = 4;
        break;
    // The cycle closes at 1, not 0, so "makeRotate" is not set again.
    case 4:
        if (a) {
            a->setTrigger("rotateTrigger1");
        }
        Snap = 1;
        break;
    default:
        Snap = 0;
        break;
    }
    keys::playSound("TapRotateSound");
    if (ShowRotateIcon* icon = showRotateIcon.get()) {
        icon->ShowRotateGraphicOnProteinRotated();
    }
}

} // namespace qv::puzzle
