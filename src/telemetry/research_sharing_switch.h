#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::telemetry {

/// The settings screen's "share anonymous play data for research" switch: when it starts it
/// moves its toggle (an object carrying a widget with a bool "isOn") to the stored choice without
/// notifying; the toggle's change calls `SetSharing`.
class ResearchSharingSwitch : public Component {
public:
    /// The object carrying the toggle; optional.
    Ref<GameObject> toggle;

    static void reflect(ComponentBuilder<ResearchSharingSwitch>& b);
    void onStart() override;

    /// Bindable (the toggle): stores the choice; off withdraws the records still queued.
    void SetSharing(bool on);
};

} // namespace qv::telemetry
