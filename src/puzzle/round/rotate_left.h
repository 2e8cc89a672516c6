#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// Spins its object counter-clockwise at a constant rate (decoration).
class RotateLeft : public Component {
public:
    /// Degrees per second about z.
    static constexpr float kDegreesPerSecond = 35.0f;
    void update() override;
};

} // namespace qv::puzzle
