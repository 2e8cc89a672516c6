/*
 * Registers MoveLeft with the component system and adds no behaviour here.
 */
#include "blocks/controls/move_left.h"

#include "platform/data/component_builder.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(MoveLeft);

} // namespace qv::blocks
