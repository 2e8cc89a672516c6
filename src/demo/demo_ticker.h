#pragma once

#include "platform/data/binding.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <string>

namespace qv::demo {

/// Fires `onTick` every `interval` seconds of game time, after a first wait of `startDelay`
/// (the demo turns a key by animator trigger and plays a sound this way).
class DemoTicker : public Component {
public:
    float startDelay = 0.5f;
    float interval = 1.0f;
    Binding onTick;

    static void reflect(ComponentBuilder<DemoTicker>& b);
    void onStart() override;

    [[nodiscard]] int ticks() const { return m_ticks; }

private:
    Routine tick();
    int m_ticks = 0;
};

/// Slides its object in from `offset` (relative to where it stands) over `seconds` with the
/// named easing curve when it starts.
class DemoTweenIn : public Component {
public:
    Vec3 offset{0.0f, -3.0f, 0.0f};
    float seconds = 0.8f;
    std::string ease = "easeOutBack";
    float delay = 0.0f;

    static void reflect(ComponentBuilder<DemoTweenIn>& b);
    void onStart() override;
};

} // namespace qv::demo
