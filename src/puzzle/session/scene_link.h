#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <string>

namespace qv::puzzle {

/// Menu wiring: changes scene by name (the menu, the settings screen and the end scene are not
/// part of the level chain's arithmetic). On its own it can also leave its scene by itself after
/// `autoLoadDelay` seconds, which the boot scene uses to hand over to the menu once the
/// singletons exist.
class SceneLink : public Component {
public:
    /// Scene to load on its own when the component starts; empty: none.
    std::string autoLoadScene;
    float autoLoadDelay = 0.0f;

    static void reflect(ComponentBuilder<SceneLink>& b);
    void onStart() override;

    /// Bindable: loads the scene of that name at the end of the frame.
    void LoadSceneByName(std::string name);

private:
    Routine loadLater(std::string name, float seconds);
};

} // namespace qv::puzzle
