#pragma once

#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/routine/routine.h"
#include "platform/scene/component.h"

#include <string>

namespace qv::blocks {

/// Shows the name of a protein for a moment: `DisplayNamesOfProtein` (bound to a control or an
/// animation event) spawns a copy of the label template under this object, writes `ProteinName`
/// into the label's text, and removes the copy 1.5 s later. Does nothing while `DisplayNames` is
/// off. All fields are authored.
class NamesDisplay : public Component {
public:
    static void reflect(ComponentBuilder<NamesDisplay>& b);

    std::string ProteinName;
    /// A name label with a UI text (on its root or a child).
    TemplateRef labelNameProteinTemplate;
    bool DisplayNames = false;

    static constexpr float kShownSeconds = 1.5f;

    void DisplayNamesOfProtein();

private:
    Routine showLabel();
};

} // namespace qv::blocks
