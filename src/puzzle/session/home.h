#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// The home button of a level scene: remembers the level so that resume returns to it.
class Home : public Component {
public:
    static void reflect(ComponentBuilder<Home>& b);

    /// Bindable: the session's `CurrentSceneID` = the active scene's build index.
    void UpdatedCurrectSceneID();
};

} // namespace qv::puzzle
