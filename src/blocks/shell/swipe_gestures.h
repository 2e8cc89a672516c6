#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::blocks {

/// The downward-swipe commit of the falling-block game, on the scene object tagged
/// "SwipeController". It carries the scene's control scheme, which the pieces read to choose how
/// a quarter turn is triggered (a tap on touch screens, the secondary button with a keyboard).
class SwipeGestures : public Component {
public:
    static void reflect(ComponentBuilder<SwipeGestures>& b);

    enum Controls { Keyboard = 0, Touch = 1 };
    /// Control scheme (scene-authored, as its integer).
    Controls Control = Touch;
};

} // namespace qv::blocks
