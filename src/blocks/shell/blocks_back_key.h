#pragma once

#include "platform/data/binding.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::blocks {

/// Back on the falling-block game's screens: the Escape key and the Android back key ("AC Back")
/// call `onBack` (authored operations: the screen's own way back, say the start menu, or closing
/// the card that is open).
class BlocksBackKey : public Component {
public:
    static void reflect(ComponentBuilder<BlocksBackKey>& b);

    Binding onBack;

    void update() override;
    /// Calls `onBack`, as the key does.
    void Back();
};

} // namespace qv::blocks
