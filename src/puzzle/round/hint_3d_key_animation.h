#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {
class Animator;
}

namespace qv::puzzle {

/// Reveal of the key's part of a 3D model: sets the trigger "reveal3dKey" on `animKey`, or logs
/// "not found aimator need to plug it in prefab" when the animator is not set.
class Hint3DKeyAnimation : public Component {
public:
    Ref<Animator> animKey;

    static void reflect(ComponentBuilder<Hint3DKeyAnimation>& b);
    void RevealKEY3Danimation();
};

} // namespace qv::puzzle
