#pragma once

#include "platform/data/component_builder.h"
#include "platform/input/back_key.h"
#include "platform/scene/component.h"

#include <string>

namespace qv::modes {

/// Back from a mode's scene to the title menu: the back key (Android's, or Escape) and the scene's
/// Back button (bound to `GoBack`) both load `menuScene`. The key is held while the component is
/// enabled, so a panel opened over the scene with its own back handler answers first.
class BackToMenu : public Component {
public:
    /// The scene Back returns to (a build-list name).
    std::string menuScene = "Menu";

    static void reflect(ComponentBuilder<BackToMenu>& b);
    void onEnable() override;
    void onDisable() override;
    void GoBack();

private:
    BackKeySubscription m_back;
};

} // namespace qv::modes
