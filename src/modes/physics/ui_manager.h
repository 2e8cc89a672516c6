#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <string>

namespace qv::ui {
class Text;
}

namespace qv::modes {

/// The names display of the physics docking mode: the dock's name while a set is in play, and the
/// name of the protein under the finger while it is dragged. Either text may be missing from the
/// scene; its updates are then dropped.
class UIManager : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// The dragged protein's name.
    Ref<ui::Text> ProteinName;
    /// The current dock's name.
    Ref<ui::Text> ProteinDockName;

    static void reflect(ComponentBuilder<UIManager>& b);

    void UpdateProteinText(std::string text);
    void UpdateProteinDockText(std::string text);
};

} // namespace qv::modes
