#include "telemetry/wire_number.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace qv::telemetry {

std::string formatWireInt(int value) {
    std::array<char, 16> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    (void)ec; // 16 characters hold every int
    return std::string(buffer.data(), end);
}

std::string formatWireFloat(float value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0.0f ? "Infinity" : "-Infinity";
    }
    if (value == 0.0f) {
        return "0";
    }
    std::array<char, 32> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::general, 7);
    (void)ec; // 7 digits, a sign, a point and "e+38" fit with room to spare
    std::string text(buffer.data(), end);
    // The form has always carried an upper-case exponent mark ("1E-05").
    for (char& c : text) {
        if (c == 'e') {
            c = 'E';
        }
    }
    return text;
}

} // namespace qv::telemetry
