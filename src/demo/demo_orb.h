#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::demo {

/// Turns at `spin` degrees per second and drifts up; gone after `lifetime` seconds.
class DemoOrb : public Component {
public:
    float spin = 90.0f;
    float rise = 0.5f;
    float lifetime = 2.0f;

    static void reflect(ComponentBuilder<DemoOrb>& b);
    void onStart() override;
    void update() override;
};

} // namespace qv::demo
