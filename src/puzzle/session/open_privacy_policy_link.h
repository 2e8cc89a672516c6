#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// The privacy-policy button.
class OpenPrivacyPolicyLink : public Component {
public:
    static void reflect(ComponentBuilder<OpenPrivacyPolicyLink>& b);

    /// Bindable: opens the privacy-policy page of the project's web server (`WebLinks`) in the
    /// system browser, over https. Without a host or a browser the error is logged.
    void OpenLinkPrivacy();
};

} // namespace qv::puzzle
