#pragma once

#include "platform/core/handle.h"
#include "platform/data/binding.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <vector>

namespace qv {
class GameObject;
}

namespace qv::blocks {

/// Back on the falling-block game's screens: the Escape key and the Android back key ("AC Back")
/// call `onBack` (authored operations: the screen's own way back, say the start menu, or closing
/// the card that is open). While one of the `closeFirst` panels is shown, Back calls `onClose`
/// instead (closing that panel, as a phone user expects), and leaves only on the next press.
class BlocksBackKey : public Component {
public:
    static void reflect(ComponentBuilder<BlocksBackKey>& b);

    Binding onBack;
    /// Panels that Back closes before it leaves (optional).
    std::vector<Ref<GameObject>> closeFirst;
    /// What closes them (say the shop's own close operation).
    Binding onClose;

    void update() override;
    /// Calls `onBack`, as the key does.
    void Back();
};

} // namespace qv::blocks
