#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// The menu's play button. Its press calls `ResetScoreAndLevel`; the scene it then opens is the
/// button's own binding.
class Play : public Component {
public:
    static void reflect(ComponentBuilder<Play>& b);

    /// Bindable: a new play-through — score 0, level number 0, every tutorial shows again, full
    /// lives (also after a game over), nothing left to resume.
    void ResetScoreAndLevel();
};

} // namespace qv::puzzle
