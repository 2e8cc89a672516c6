#pragma once

#include "platform/core/handle.h"
#include "platform/data/binding.h"
#include "platform/data/component_builder.h"
#include "platform/input/back_key.h"
#include "platform/scene/component.h"

#include <vector>

namespace qv {
class GameObject;
}

namespace qv::blocks {

/// Back on the falling-block game's screens: a back press (the Android back key, Escape on
/// desktop; taken through the input service's back dispatcher while this component is enabled, so
/// a panel's own back handler opened later answers first) calls `onBack` (authored operations: the screen's
/// own way back, say the start menu, or closing the card that is open). While one of the `closeFirst` panels
/// is shown, Back calls `onClose` instead (closing that panel, as a phone user expects), and leaves only on
/// the next press.
class BlocksBackKey : public Component {
public:
    static void reflect(ComponentBuilder<BlocksBackKey>& b);

    Binding onBack;
    /// Panels that Back closes before it leaves (optional).
    std::vector<Ref<GameObject>> closeFirst;
    /// What closes them (say the shop's own close operation).
    Binding onClose;

    void onEnable() override;
    void onDisable() override;
    /// Calls `onBack` (or `onClose`), as the key does.
    void Back();

private:
    BackKeySubscription m_back;
};

} // namespace qv::blocks
