#include "blocks/shell/swipe_gestures.h"

#include "platform/data/component_builder.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(SwipeGestures);

void SwipeGestures::reflect(ComponentBuilder<SwipeGestures>& b) {
    b.field("Control", &SwipeGestures::Control);
}

} // namespace qv::blocks
