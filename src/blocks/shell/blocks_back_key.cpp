/*
 * Turns a back press into one of two authored bindings, chosen at the moment of the press by
 * whether a listed panel is showing.
 */
#include "blocks/shell/blocks_back_key.h"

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

void BlocksBackKey::onEnable() {
    m_back.attach(engine(), [this] {
        Back();
        return true;
    });
}

void BlocksBackKey::onDisable() { m_back.detach(); }

void BlocksBackKey::Back() {
    bool panelShown = false;
    for (const Ref<GameObject>& panel : closeFirst) {
        const GameObject* p = panel.get();
        // One visible panel is enough to choose onClose. Empty references and panels under an
        // inactive parent do not count, so an empty list gives onBack.
        panelShown = panelShown || (p && p->activeInHierarchy());
    }
    // A copy: a call may load another scene and so end this component.
    const Binding calls = panelShown ? onClose : onBack;
    calls.invoke();
}

} // namespace qv::blocks
