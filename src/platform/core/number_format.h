#pragma once

// Number texts as the game shows and sends them. Every function here is independent of the C and
// C++ locales: the decimal separator is always '.', there is never a thousands separator, and
// the digits come from std::to_chars, which no locale affects.

#include <string>

namespace qv {

/// The value rounded to a whole number, half away from zero, as a decimal integer:
/// 99.5 -> "100", 2.5 -> "3", -2.5 -> "-3", 0.49 -> "0". The rounding is done on the number as
/// it is written in its shortest exact form (what a reader sees), so 0.5f and 2.675f round the way
/// the digits say. A result of zero never carries a sign (-0.4 -> "0"). NaN gives "NaN", infinities
/// "Infinity" / "-Infinity".
[[nodiscard]] std::string formatWhole(double value);
[[nodiscard]] std::string formatWhole(float value);
[[nodiscard]] std::string formatWhole(int value);

/// The value with exactly `decimals` digits after the '.', rounded half away from zero on its
/// shortest written form: formatFixed(2.675f, 2) -> "2.68", formatFixed(1.005, 2) -> "1.01",
/// formatFixed(-0.125, 2) -> "-0.13", formatFixed(3.0, 2) -> "3.00". `decimals` below 0 counts as
/// 0; above 30 as 30. Zero never carries a sign. NaN and infinities as in `formatWhole`.
[[nodiscard]] std::string formatFixed(double value, int decimals);
[[nodiscard]] std::string formatFixed(float value, int decimals);

/// The short general form of a single-precision number, as the research server reads it: at most
/// 7 significant digits (the exact value of the float rounded half away from zero), trailing
/// zeros dropped; plain notation when the decimal exponent is from -5 (exclusive) to 7
/// (exclusive), otherwise scientific with a signed exponent of at least two digits:
///   10.0f / 3 -> "3.333333", 0.1f -> "0.1", 1e-5f -> "1E-05", 0.0001f -> "0.0001",
///   1234567.0f -> "1234567", 12345678.0f -> "1.234568E+07", -2.5f -> "-2.5", 0 -> "0".
/// Negative zero gives "0"; NaN "NaN"; infinities "Infinity" / "-Infinity".
[[nodiscard]] std::string formatGeneral(float value);

} // namespace qv
