#include "platform/core/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

namespace qv {
namespace {

// A finite number as decimal digits: value = d0.d1d2... x 10^exponent. No leading zeros, no
// trailing zeros; zero has no digits.
struct Decimal {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Parses std::to_chars' scientific output ("-1.25e+02").
Decimal parseScientific(std::string_view text) {
    Decimal d;
    size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        d.negative = true;
        ++i;
    }
    const size_t e = text.find('e', i);
    for (size_t k = i; k < e; ++k) {
        if (text[k] != '.') {
            d.digits.push_back(text[k]);
        }
    }
    int exponent = 0;
    const char* first = text.data() + e + 1;
    if (*first == '+') {
        ++first;
    }
    (void)std::from_chars(first, text.data() + text.size(), exponent);
    d.exponent = exponent;
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    if (d.digits.empty()) {
        d.exponent = 0; // zero
    }
    return d;
}

// The shortest digits that read back as the same number.
template <class F> Decimal shortest(F value) {
    std::array<char, 64> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value, std::chars_format::scientific);
    return parseScientific(std::string_view(buf.data(), static_cast<size_t>(r.ptr - buf.data())));
}

// Every digit of a float's exact binary value (a float has at most 112 significant decimal digits).
Decimal exact(float value) {
    std::array<char, 160> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<double>(value),
                                 std::chars_format::scientific, 120);
    return parseScientific(std::string_view(buf.data(), static_cast<size_t>(r.ptr - buf.data())));
}

// Keeps the first `keep` digits, rounding half away from zero on the digit that follows (the
// digits are exact or the shortest form, so "5 and beyond" is the tie-or-more test). `keep` may be
// zero or negative: the number is then below the kept places, and rounds to a single 1 one place
// up or to zero.
void roundDigits(Decimal& d, int keep) {
    if (keep >= static_cast<int>(d.digits.size())) {
        return;
    }
    const bool up = keep >= 0 && d.digits[static_cast<size_t>(keep)] >= '5';
    if (keep <= 0) {
        if (up) {
            d.exponent += 1;
            d.digits = "1";
        } else {
            d.digits.clear();
            d.exponent = 0;
        }
        return;
    }
    d.digits.resize(static_cast<size_t>(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[static_cast<size_t>(i)] == '9') {
            d.digits[static_cast<size_t>(i)] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exponent += 1;
        } else {
            ++d.digits[static_cast<size_t>(i)];
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') {
        d.digits.pop_back();
    }
    if (d.digits.empty()) {
        d.exponent = 0;
    }
}

// The digit at decimal place 10^place ('0' outside the digits).
char digitAt(const Decimal& d, int place) {
    const int index = d.exponent - place;
    return index >= 0 && index < static_cast<int>(d.digits.size()) ? d.digits[static_cast<size_t>(index)]
                                                                   : '0';
}

std::optional<std::string> special(double value) {
    if (std::isnan(value)) {
        return std::string("NaN");
    }
    if (std::isinf(value)) {
        return std::string(value < 0 ? "-Infinity" : "Infinity");
    }
    return std::nullopt;
}

std::string fixedText(Decimal d, int decimals) {
    decimals = std::clamp(decimals, 0, 30);
    roundDigits(d, d.exponent + decimals + 1);
    std::string out;
    if (d.negative && !d.digits.empty()) {
        out.push_back('-');
    }
    const int top = std::max(d.exponent, 0);
    for (int place = top; place >= 0; --place) {
        out.push_back(d.digits.empty() ? '0' : digitAt(d, place));
    }
    if (decimals > 0) {
        out.push_back('.');
        for (int place = -1; place >= -decimals; --place) {
            out.push_back(d.digits.empty() ? '0' : digitAt(d, place));
        }
    }
    return out;
}

} // namespace

std::string formatWhole(double value) { return formatFixed(value, 0); }
std::string formatWhole(float value) { return formatFixed(value, 0); }
std::string formatWhole(int value) {
    std::array<char, 16> buf{};
    const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), value);
    return std::string(buf.data(), r.ptr);
}

std::string formatFixed(double value, int decimals) {
    if (auto s = special(value)) {
        return *s;
    }
    return fixedText(shortest(value), decimals);
}

std::string formatFixed(float value, int decimals) {
    if (auto s = special(value)) {
        return *s;
    }
    return fixedText(shortest(value), decimals);
}

std::string formatGeneral(float value) {
    if (auto s = special(value)) {
        return *s;
    }
    constexpr int kDigits = 7;
    Decimal d = exact(value);
    roundDigits(d, kDigits);
    if (d.digits.empty()) {
        return "0";
    }
    std::string out;
    if (d.negative) {
        out.push_back('-');
    }
    const int x = d.exponent;
    const int n = static_cast<int>(d.digits.size());
    if (x > -5 && x < kDigits) {
        if (x >= 0) {
            for (int place = x; place >= 0; --place) {
                out.push_back(digitAt(d, place));
            }
            if (n > x + 1) {
                out.push_back('.');
                out.append(d.digits, static_cast<size_t>(x + 1), std::string::npos);
            }
        } else {
            out.append("0.");
            out.append(static_cast<size_t>(-x - 1), '0');
            out.append(d.digits);
        }
        return out;
    }
    out.push_back(d.digits[0]);
    if (n > 1) {
        out.push_back('.');
        out.append(d.digits, 1, std::string::npos);
    }
    out.push_back('E');
    out.push_back(x < 0 ? '-' : '+');
    const int magnitude = x < 0 ? -x : x;
    if (magnitude < 10) {
        out.push_back('0');
    }
    out.append(formatWhole(magnitude));
    return out;
}

} // namespace qv
