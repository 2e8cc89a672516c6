#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// The "bad" docking percentage a repulsion shows on the docking bar.
class BadScoreLogic : public Component {
public:
    float BADDockingScorePercentage = 10.0f;

    static void reflect(ComponentBuilder<BadScoreLogic>& b);

    /// The session's `UpdateScoreDockingGamePlay`(`BADDockingScorePercentage`).
    void CalculteBadScoreDocking();
};

} // namespace qv::puzzle
