#pragma once

#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// The level's hint: the template of the panel the hint button shows. One per level scene; a
/// scene without one has a hint button that does nothing.
class HintInfo : public Component {
public:
    TemplateRef hintTemplate;

    static void reflect(ComponentBuilder<HintInfo>& b);
};

} // namespace qv::puzzle
