#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {
class Animator;
}

namespace qv::puzzle {

class ShowRotateIcon;

/// The key's quarter-turn state machine. It sits on the key's rotating object (the key root,
/// which the spawner may give a random quarter turn) together with the key's `Animator`, whose
/// controller (Animators/KeyQuarterTurn) has the int "makeRotate" and the triggers
/// "rotateTrigger1".."rotateTrigger4"; each of its states turns the key a further 90 degrees.
///
/// When it starts, `InitialRotation` = floor of the object's local rotation wrapped to 0..360:
/// 0 or 360 -> `Snap` 0; 90, 180, 270 -> `Snap` 1, 2, 3 and "makeRotate" = `Snap`; any other
/// angle logs "no cases match" and the key behaves as unturned.
class RotateSnap : public Component {
public:
    /// 0 = not turned yet from 0 degrees; 1..4 = the step the next turn plays (see
    /// `RotateThis90Degree`).
    int Snap = 0;
    /// Degrees, rounded down, taken when the component starts.
    int InitialRotation = 0;
    /// The key's animator; authored, else the one on this object.
    Ref<Animator> animator;
    /// The rotate icon on this object, if any (found when it starts).
    Ref<ShowRotateIcon> showRotateIcon;

    static void reflect(ComponentBuilder<RotateSnap>& b);
    void onStart() override;

    /// One quarter turn, bound to the key's tap gesture. By `Snap`: 0 -> "makeRotate" = 1, Snap
    /// 1; 1 -> "rotateTrigger2", 2; 2 -> "rotateTrigger3", 3; 3 -> "rotateTrigger4", 4; 4 ->
    /// "rotateTrigger1", 1; anything else -> Snap 0. Then always "TapRotateSound" and the rotate
    /// icon when there is one.
    void RotateThis90Degree();
};

} // namespace qv::puzzle
