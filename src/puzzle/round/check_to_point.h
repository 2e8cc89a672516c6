#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// The key's identity marker, on a trigger collider below the key root; the dock whose
/// `CheckPoint` has the same id is this key's dock.
class CheckToPoint : public Component {
public:
    int proteinKeyMatchingID = 0;

    static void reflect(ComponentBuilder<CheckToPoint>& b);
};

} // namespace qv::puzzle
