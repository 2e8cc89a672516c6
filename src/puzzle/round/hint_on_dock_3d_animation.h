#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

namespace qv {
class Transform;
}

namespace qv::puzzle {

/// The 3D reveal of a docked pair, on the dock object (optional). The correct-dock sequence calls
/// `Play3DanimationOnPerfectDock` with the snap point after its first pause: a copy of
/// `model3dDocked` is placed at the snap point's world position as an object of its own (so
/// destroying the dock leaves it), and every `Hint3DDockAnimation` / `Hint3DKeyAnimation` in it is
/// told to reveal. `DestroyThe3DanimationObject` removes the copy just before the next round.
class HintOnDock3Danimation : public Component {
public:
    TemplateRef model3dDocked;
    /// The live model; none before the reveal and after its removal.
    Ref<GameObject> model3DdockedGO;

    static void reflect(ComponentBuilder<HintOnDock3Danimation>& b);

    /// Spawns the model at `snapPoint`'s position and sets the reveal triggers of all its reveal
    /// components in this frame.
    void Play3DanimationOnPerfectDock(Transform& snapPoint);
    /// Destroys the model when it exists.
    void DestroyThe3DanimationObject();
};

} // namespace qv::puzzle
