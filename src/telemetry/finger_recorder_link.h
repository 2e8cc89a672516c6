#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::telemetry {

/// Put in a level scene: when it starts it connects the scene's finger manager to the scene's round
/// recorder, so first touches, held frames and drags reach the round record.
class FingerRecorderLink : public Component {
public:
    void onStart() override;
};

} // namespace qv::telemetry
