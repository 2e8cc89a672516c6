/*
 * Registers ProteinBase with the component system, under its own name.
 */
#include "blocks/board/protein_base.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(ProteinBase);

} // namespace qv::blocks
