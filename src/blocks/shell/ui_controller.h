#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::blocks {

/// The level flow of the falling-block game's level scene. Only the counters the board and the
/// pieces read live here so far: the group, the sub-level and the dockings of the sub-level.
class UIController : public Component {
public:
    static void reflect(ComponentBuilder<UIController>& b);

    /// d and g, copied from the store when the level scene starts.
    int difficulty = 1;
    int piecesType = 1;
    /// Current sub-level 1 to 3 (read by the board and the pieces).
    int subLevelNumber = 1;
    /// Correct dockings that end a sub-level.
    int numProteinsToDock = 3;
    /// Correct dockings in the current sub-level; the board adds one per docking.
    int proteinsDocked = 0;
};

} // namespace qv::blocks
