#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {

/// Plays the catalogue's "OnSwipeSound" when a scene binding calls `OnSwipePlaySound`.
class OnSwipeSound : public Component {
public:
    static void reflect(ComponentBuilder<OnSwipeSound>& b);

    /// Asks `AudioManager::instance()` for "OnSwipeSound".
    void OnSwipePlaySound();
};

} // namespace qv
