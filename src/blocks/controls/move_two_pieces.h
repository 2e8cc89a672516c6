#pragma once

#include "platform/scene/component.h"

namespace qv::blocks {

/// A marker component of the falling-block scene; it has no behaviour of its own.
class MoveTwoPieces : public Component {};

} // namespace qv::blocks
