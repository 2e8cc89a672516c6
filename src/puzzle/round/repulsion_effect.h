#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {
class Animator;
}

namespace qv::puzzle {

/// The dock's outline animation for scene bindings; the repulsion logic does not call it.
class RepulsionEffect : public Component {
public:
    /// Object carrying the outline's animator.
    Ref<GameObject> Outline;
    Ref<Animator> outlineAnimator;

    static void reflect(ComponentBuilder<RepulsionEffect>& b);
    void onStart() override;

    /// Trigger "repulsion" / "endRepulsion" on the outline's animator.
    void RepulsionEffectTrigger();
    void RepulsionEffectStop();
};

} // namespace qv::puzzle
