#pragma once

#include "demo/demo_spawner.h"
#include "platform/core/event.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::demo {

/// Listens to a spawner's event while enabled and logs the running count.
class DemoCounter : public Component {
public:
    Ref<DemoSpawner> spawner;

    static void reflect(ComponentBuilder<DemoCounter>& b);
    void onEnable() override;
    void onDisable() override;

    [[nodiscard]] int seen() const { return m_seen; }

private:
    void HandleOnSpawned(int count);
    EventToken m_token;
    int m_seen = 0;
};

/// Logs a greeting when its scene starts and says how long the scene has run when it ends.
class DemoGreeter : public Component {
public:
    std::string text = "hello";

    static void reflect(ComponentBuilder<DemoGreeter>& b);
    void onStart() override;
    void onDestroy() override;
    /// Bindable: logs `text` followed by the argument.
    void Say(std::string suffix);
};

} // namespace qv::demo
