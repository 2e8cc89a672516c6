#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::blocks {

/// The "Play again" of the falling-block game's end and game-over screens: `PlayAgain` loads the
/// scene "Level", which offers a new game from level 1.
class MenuSystem : public Component {
public:
    static void reflect(ComponentBuilder<MenuSystem>& b);

    static constexpr const char* kPlayAgainScene = "Level";

    void PlayAgain();
};

} // namespace qv::blocks
