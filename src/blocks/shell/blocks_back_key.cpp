#include "blocks/shell/blocks_back_key.h"

#include "platform/input/input_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(BlocksBackKey);

void BlocksBackKey::reflect(ComponentBuilder<BlocksBackKey>& b) {
    b.field("onBack", &BlocksBackKey::onBack)
        .field("closeFirst", &BlocksBackKey::closeFirst)
        .field("onClose", &BlocksBackKey::onClose)
        .op("Back", &BlocksBackKey::Back);
}

void BlocksBackKey::update() {
    const InputService* input = engine().service<InputService>();
    if (input && (input->keyWentDown("Escape") || input->keyWentDown("AC Back"))) {
        Back();
    }
}

void BlocksBackKey::Back() {
    bool panelShown = false;
    for (const Ref<GameObject>& panel : closeFirst) {
        const GameObject* p = panel.get();
        panelShown = panelShown || (p && p->activeInHierarchy());
    }
    // A copy: a call may load another scene and so end this component.
    const Binding calls = panelShown ? onClose : onBack;
    calls.invoke();
}

} // namespace qv::blocks
