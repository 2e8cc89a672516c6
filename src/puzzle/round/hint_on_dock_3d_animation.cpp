#include "puzzle/round/hint_on_dock_3d_animation.h"

#include "platform/data/scene_loader.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/hint_3d_dock_animation.h"
#include "puzzle/round/hint_3d_key_animation.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(HintOnDock3Danimation);

void HintOnDock3Danimation::reflect(ComponentBuilder<HintOnDock3Danimation>& b) {
    b.field("model3dDocked", &HintOnDock3Danimation::model3dDocked)
        .op("DestroyThe3DanimationObject", &HintOnDock3Danimation::DestroyThe3DanimationObject);
}

void HintOnDock3Danimation::Play3DanimationOnPerfectDock(Transform& snapPoint) {
    GameObject* model = spawn(model3dDocked, Vec3{}, 0.0f);
    model3DdockedGO = Ref<GameObject>(model);
    if (!model) {
        return;
    }
    // Placed under the snap point, then set free: the model stands where the pair docked and
    // outlives the dock, which is destroyed before the model is.
    Transform& t = model->transform();
    t.setParent(&snapPoint, false);
    t.setLocalPosition(Vec3{});
    t.setParent(nullptr, true);
    for (Hint3DDockAnimation* reveal : model->getComponentsInChildren<Hint3DDockAnimation>()) {
        reveal->Reveal3Danimation();
    }
    for (Hint3DKeyAnimation* reveal : model->getComponentsInChildren<Hint3DKeyAnimation>()) {
        reveal->RevealKEY3Danimation();
    }
}

void HintOnDock3Danimation::DestroyThe3DanimationObject() {
    if (GameObject* model = model3DdockedGO.get()) {
        engine().destroy(model);
    }
}

} // namespace qv::puzzle
