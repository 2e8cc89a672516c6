#include "telemetry/wire_number.h"

#include "platform/core/number_format.h"

#include <array>
#include <charconv>
#include <system_error>

namespace qv::telemetry {

std::string formatWireInt(int value) {
    std::array<char, 16> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    (void)ec; // 16 characters hold every int
    return std::string(buffer.data(), end);
}

// The same text the game shows for such a number: one rule for both, so a value on the screen
// and in the research data always agree, down to how a tie at the eighth digit is rounded.
std::string formatWireFloat(float value) { return formatGeneral(value); }

} // namespace qv::telemetry
