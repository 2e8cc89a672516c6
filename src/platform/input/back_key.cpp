#include "platform/input/back_key.h"

#include "platform/input/input_service.h"
#include "platform/scene/engine.h"

namespace qv {

void BackKeySubscription::attach(Engine& engine, std::function<bool()> handler) {
    detach();
    if (auto* input = engine.service<InputService>()) {
        m_engine = &engine;
        m_key = input->addBackHandler(std::move(handler));
    }
}

void BackKeySubscription::detach() {
    if (m_key != 0 && m_engine != nullptr) {
        // The service may already be gone when the engine tears its scenes down.
        if (auto* input = m_engine->service<InputService>()) {
            input->removeBackHandler(m_key);
        }
    }
    m_key = 0;
    m_engine = nullptr;
}

QV_REGISTER_COMPONENT(BackKey);

void BackKey::reflect(ComponentBuilder<BackKey>& b) { b.field("onBack", &BackKey::onBack); }

void BackKey::onEnable() {
    Ref<BackKey> self = ref<BackKey>();
    m_subscription.attach(engine(), [self] {
        BackKey* alive = self.get();
        if (alive == nullptr || alive->onBack.empty()) {
            return false;
        }
        // A copy: a call may destroy this component (a scene change, a panel closing).
        const Binding calls = alive->onBack;
        calls.invoke();
        return true;
    });
}

void BackKey::onDisable() { m_subscription.detach(); }

} // namespace qv
