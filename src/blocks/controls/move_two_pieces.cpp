/*
 * Registers the empty marker class MoveTwoPieces with the component system.
 */
#include "blocks/controls/move_two_pieces.h"

#include "platform/data/component_builder.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(MoveTwoPieces);

} // namespace qv::blocks
