#pragma once

// The player's "share anonymous play data for research" switch. It lives in the preference store;
// the settings screen shows it, links the privacy policy beside it, and calls
// `setResearchSharingEnabled` when the player flips it.

#include <string_view>

namespace qv {
class Engine;
}

namespace qv::telemetry {

/// Preference key of the switch: int, 1 on, 0 off; missing means the build's default.
inline constexpr std::string_view kResearchSharingKey = "shareResearchData";

/// The switch's value before the player has touched it: on in the research build (the CMake option
/// QUARVEL_RESEARCH_BUILD, on by default), off otherwise.
[[nodiscard]] bool researchSharingDefault();

/// The switch as stored in the engine's preference store.
[[nodiscard]] bool isResearchSharingEnabled();

/// False when the engine's uploader has no research endpoint to send to: then nothing is queued
/// whatever the switch says, and the settings screen shows sharing off and unavailable. True when
/// no uploader is installed (the switch alone decides).
[[nodiscard]] bool isResearchSharingAvailable();

/// Stores the switch and applies it to the engine's uploader at once. Switching on in a copy
/// without an endpoint stores the choice but queues nothing. Off also withdraws: records
/// still queued (and those the server refused) are deleted and posts in flight are cancelled; no
/// new round is queued until it is switched on again. With no uploader installed, an outbox service
/// is cleared directly.
void setResearchSharingEnabled(bool enabled);

} // namespace qv::telemetry
