// The game's number texts: whole numbers and fixed decimals rounding half away from zero, and the
// short general form of a float, all with '.' whatever the locale.

#include "platform/core/number_format.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <locale>
#include <string>

namespace qv {
namespace {

TEST(NumberFormat, WholeNumbersRoundHalfAwayFromZero) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {99.5, "100"},
        {2.5, "3"},
        {-2.5, "-3"},
        {0.5, "1"},
        {1.5, "2"},
        {0.49, "0"},
        {-0.4, "0"},
        {-0.5, "-1"},
        {10.0, "10"},
        {99.4999, "99"},
        {0.0, "0"},
        {-0.0, "0"},
        {1e15, "1000000000000000"},
        {123456.5, "123457"},
        {9.5, "10"},
        {-99.5, "-100"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatWhole(c.value), c.text) << c.value;
    }
    // Floats round as they read: 0.1f + 0.4f is 0.5 to a reader.
    EXPECT_EQ(formatWhole(99.5f), "100");
    EXPECT_EQ(formatWhole(2.5f), "3");
    EXPECT_EQ(formatWhole(-2.5f), "-3");
    EXPECT_EQ(formatWhole(12), "12");
    EXPECT_EQ(formatWhole(-7), "-7");
    EXPECT_EQ(formatWhole(std::numeric_limits<double>::quiet_NaN()), "NaN");
    EXPECT_EQ(formatWhole(-std::numeric_limits<float>::infinity()), "-Infinity");
}

TEST(NumberFormat, FixedDecimalsRoundHalfAwayFromZero) {
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {2.345, 2, "2.35"},    {1.005, 2, "1.01"},  {-0.125, 2, "-0.13"},  {3.0, 2, "3.00"},
        {0.0, 3, "0.000"},     {-0.001, 2, "0.00"}, {9.995, 2, "10.00"},   {0.05, 1, "0.1"},
        {123.456, 0, "123"},   {2.5, -1, "3"},      {1e-7, 6, "0.000000"}, {5e-7, 6, "0.000001"},
        {12.34, 4, "12.3400"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatFixed(c.value, c.decimals), c.text) << c.value << " to " << c.decimals;
    }
    EXPECT_EQ(formatFixed(2.675f, 2), "2.68") << "the float reads 2.675";
    EXPECT_EQ(formatFixed(0.1f, 3), "0.100");
}

TEST(NumberFormat, GeneralFormOfAFloat) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {10.0f / 3.0f, "3.333333"},
        {0.1f, "0.1"},
        {1e-5f, "1E-05"},
        {0.0001f, "0.0001"},
        {1234567.0f, "1234567"},
        {12345678.0f, "1.234568E+07"},
        {16777215.0f, "1.677722E+07"}, // an exact tie at the eighth digit rounds away from zero
        {-2.5f, "-2.5"},
        {0.0f, "0"},
        {-0.0f, "0"},
        {100.0f, "100"},
        {1.0f, "1"},
        {0.3f, "0.3"},
        {-1234.5678f, "-1234.568"},
        {1e10f, "1E+10"},
        {1.5e-10f, "1.5E-10"},
        {3.4028235e38f, "3.402823E+38"},
        {0.000123456789f, "0.0001234568"},
        {9999999.0f, "9999999"},
        {1.9999999f, "2"}, // the float is 1.99999988: rounding carries into the units
        {std::numeric_limits<float>::infinity(), "Infinity"},
        {std::numeric_limits<float>::quiet_NaN(), "NaN"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatGeneral(c.value), c.text);
    }
}

TEST(NumberFormat, IgnoresTheLocale) {
    // A C++ locale whose decimal point is a comma, made global (also the C library's when a named
    // German locale is installed).
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
        char do_thousands_sep() const override { return '.'; }
        std::string do_grouping() const override { return "\3"; }
    };
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (german != nullptr) {
        EXPECT_EQ(std::string(std::localeconv()->decimal_point), ",");
    }
    EXPECT_EQ(formatGeneral(10.0f / 3.0f), "3.333333");
    EXPECT_EQ(formatGeneral(1234567.0f), "1234567");
    EXPECT_EQ(formatFixed(1234.5, 2), "1234.50");
    EXPECT_EQ(formatWhole(1234567.5), "1234568");
    std::setlocale(LC_ALL, "C");
    std::locale::global(previous);
}

} // namespace
} // namespace qv
