#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::telemetry {

/// The settings screen's "share anonymous play data for research" switch: when it starts it
/// moves its toggle (an object carrying a widget with a bool "isOn") to the stored choice without
/// notifying; the toggle's change calls `SetSharing`. In a copy of the game with no research
/// endpoint the toggle shows off and takes no presses, and `unavailableNote` (when set) replaces
/// `label` to say why.
class ResearchSharingSwitch : public Component {
public:
    /// The object carrying the toggle; optional.
    Ref<GameObject> toggle;
    /// The switch's words, and the words shown instead when sharing is unavailable; optional.
    Ref<GameObject> label;
    Ref<GameObject> unavailableNote;

    static void reflect(ComponentBuilder<ResearchSharingSwitch>& b);
    void onStart() override;

    /// Bindable (the toggle): stores the choice; off withdraws the records still queued.
    void SetSharing(bool on);
};

} // namespace qv::telemetry
