#pragma once

#include "platform/core/event.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

#include <string>

namespace qv::demo {

/// Spawns `count` copies of `orb` at seeded random places, one every `interval` seconds, raising
/// `OnSpawned` with the running count; then waits `endDelay` and loads `nextScene`.
class DemoSpawner : public Component {
public:
    TemplateRef orb;
    int count = 5;
    float interval = 0.5f;
    float endDelay = 1.0f;
    std::string nextScene;
    Vec2 area{3.0f, 5.0f};

    Event<int> OnSpawned;

    static void reflect(ComponentBuilder<DemoSpawner>& b);
    void onStart() override;

    [[nodiscard]] int spawned() const { return m_spawned; }

private:
    Routine spawnAll();
    int m_spawned = 0;
};

} // namespace qv::demo
