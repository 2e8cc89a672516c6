#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {
class Animator;
}

namespace qv::puzzle {

/// Reveal of the dock's part of a 3D model: sets the trigger "reveal3dShape" on `animDock`, or
/// logs "not found aimator need to plug it in prefab" when the animator is not set.
class Hint3DDockAnimation : public Component {
public:
    Ref<Animator> animDock;

    static void reflect(ComponentBuilder<Hint3DDockAnimation>& b);
    void Reveal3Danimation();
};

} // namespace qv::puzzle
