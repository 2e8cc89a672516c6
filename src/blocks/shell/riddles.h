#pragma once

#include <string_view>

namespace qv::blocks {

/// The riddle that names the drug of level r (1 to 16), word for word as the level screen shows
/// it; "Riddle0" for any other number.
[[nodiscard]] std::string_view riddleTextFor(int r);

} // namespace qv::blocks
