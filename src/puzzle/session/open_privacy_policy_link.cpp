/*
 * Passes a button press on to WebLinks with the privacy-policy path. The result is discarded, so
 * the caller learns nothing of a failure.
 */
#include "puzzle/session/open_privacy_policy_link.h"

#include "puzzle/session/web_links.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(OpenPrivacyPolicyLink);

void OpenPrivacyPolicyLink::reflect(ComponentBuilder<OpenPrivacyPolicyLink>& b) {
    b.op("OpenLinkPrivacy", &OpenPrivacyPolicyLink::OpenLinkPrivacy);
}

void OpenPrivacyPolicyLink::OpenLinkPrivacy() { (void)WebLinks::open(WebLinks::kPrivacyPolicyPath); }

} // namespace qv::puzzle
