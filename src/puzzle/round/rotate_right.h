#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// Spins its object clockwise at a constant rate (decoration).
class RotateRight : public Component {
public:
    /// Degrees per second about z (negative: clockwise).
    static constexpr float kDegreesPerSecond = -25.0f;
    void update() override;
};

} // namespace qv::puzzle
