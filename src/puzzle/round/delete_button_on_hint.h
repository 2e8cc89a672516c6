#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

class HintsDisplay;

/// On the close button inside a hint panel.
class DeleteButtonOnHint : public Component {
public:
    /// The display found by the last press.
    Ref<HintsDisplay> hintsDisplay;

    static void reflect(ComponentBuilder<DeleteButtonOnHint>& b);

    /// Bindable: finds a `HintsDisplay` in the scene and closes its panel; none found: nothing.
    void RunDeleteFromHintDisplay();
};

} // namespace qv::puzzle
