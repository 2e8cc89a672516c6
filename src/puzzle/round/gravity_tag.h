#pragma once

#include "platform/scene/component.h"

namespace qv::puzzle {

/// Marks a gravity level: a scene holding one notes so in every round record. No fields, no
/// operations.
class GravityTag : public Component {};

} // namespace qv::puzzle
