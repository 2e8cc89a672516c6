#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <string>

namespace qv::modes {

/// Back from a mode's scene to the title menu: the Escape key, the Android back key ("AC Back")
/// and the scene's Back button (bound to `GoBack`) all load `menuScene`.
class BackToMenu : public Component {
public:
    /// The scene Back returns to (a build-list name).
    std::string menuScene = "Menu";

    static void reflect(ComponentBuilder<BackToMenu>& b);
    void update() override;
    void GoBack();
};

} // namespace qv::modes
