#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// The quit button.
class Quit : public Component {
public:
    static void reflect(ComponentBuilder<Quit>& b);

    /// Bindable: asks the platform to close the application (the main loop ends after this frame).
    void DoExitGame();
};

} // namespace qv::puzzle
