/*
 * Registers a component without fields, whose presence alone carries the information.
 */
#include "puzzle/round/gravity_tag.h"

#include "platform/data/component_builder.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(GravityTag);

} // namespace qv::puzzle
