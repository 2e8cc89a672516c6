#pragma once

#include "platform/core/result.h"

#include <string>
#include <string_view>

namespace qv::telemetry {

/// The research endpoint compiled into this build (CMake cache variable QUARVEL_RESEARCH_ENDPOINT);
/// empty when the build has none. `quarvel --research-endpoint URL` overrides it for a run.
[[nodiscard]] std::string_view builtInResearchEndpoint();

/// Turns an endpoint setting into the URL a round is posted to. The setting names scheme, host
/// and optionally port and a base path: "https://research.example.org", "https://h:8443/study";
/// the round path "quarvel2halfD/AddToDB.php" is appended (a setting that already ends with it is
/// taken as it is). Only https is accepted, except plain http to a literal loopback address
/// (127.0.0.0/8 or [::1]) for tests and local collectors. User names, queries and fragments are
/// refused. The error says what is wrong with the setting.
[[nodiscard]] Result<std::string> researchEndpointUrl(std::string_view setting);

} // namespace qv::telemetry
