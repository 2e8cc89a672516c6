/*
 * Registers MoveRight with the component system and adds no behaviour here.
 */
#include "blocks/controls/move_right.h"

#include "platform/data/component_builder.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(MoveRight);

} // namespace qv::blocks
