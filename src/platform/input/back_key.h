#pragma once

#include "platform/data/binding.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <functional>

namespace qv {

class Engine;

/// A component's hold on the back key while it is enabled: `attach` in onEnable, `detach` in
/// onDisable (the destructor detaches too). The handler answers true when it acted on the press;
/// the newest attached handler is asked first (see `InputService::addBackHandler`). Without an
/// input service it holds nothing.
class BackKeySubscription {
public:
    BackKeySubscription() = default;
    ~BackKeySubscription() { detach(); }
    BackKeySubscription(const BackKeySubscription&) = delete;
    BackKeySubscription& operator=(const BackKeySubscription&) = delete;

    void attach(Engine& engine, std::function<bool()> handler);
    void detach();
    [[nodiscard]] bool isAttached() const { return m_key != 0; }

private:
    Engine* m_engine = nullptr;
    int m_key = 0;
};

/// What the back key (Android's back key, Escape on desktop) does on a screen, wired in data:
/// while the component is enabled, a back press calls the "onBack" binding (a scene's Back or
/// Home button's operations). Enabled later means asked first, so a panel's own BackKey placed on
/// the panel answers while the panel is open, and the screen's answers otherwise.
///
/// Authored fields: "onBack" (a binding).
class BackKey : public Component {
public:
    Binding onBack;

    static void reflect(ComponentBuilder<BackKey>& b);
    void onEnable() override;
    void onDisable() override;

private:
    BackKeySubscription m_subscription;
};

} // namespace qv
