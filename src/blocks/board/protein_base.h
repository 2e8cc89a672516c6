#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::blocks {

/// Marks the root of a protein (or full filler base) of the falling-block board: its children
/// are the protein's minos. No fields, no behaviour.
class ProteinBase : public Component {};

} // namespace qv::blocks
