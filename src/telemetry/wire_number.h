#pragma once

// Number texts of the research form. The server parses what the game has always sent: integers as
// plain decimals and single-precision floats in their short general form with up to 7 significant
// digits. No locale is ever consulted, so a device set to a language with a decimal comma still
// sends "3.333333".

#include <string>

namespace qv::telemetry {

/// Plain decimal text: "-12", "0", "2147483647".
[[nodiscard]] std::string formatWireInt(int value);

/// The short general form of a float with up to 7 significant digits (its exact value rounded half
/// away from zero; `formatGeneral` in platform/core/number_format.h) and '.' as the decimal
/// separator, trailing zeros dropped: 10/3 -> "3.333333", 0.1f -> "0.1", 100 -> "100". Magnitudes
/// of 10^7 and above or below 10^-4 use the exponent form "1.234568E+07", "1E-05". Negative zero is
/// written "0"; NaN and the infinities as "NaN", "Infinity" and "-Infinity" (which the collector
/// refuses: they never reach a study's data unnoticed).
[[nodiscard]] std::string formatWireFloat(float value);

} // namespace qv::telemetry
