/*
 * Turns a posted form body into typed round fields, or into an error text that says which field is
 * wrong. The body is first cut at '&' and '=' and percent-decoded into ordered pairs, and the
 * pairs are then walked side by side with the schema table, so position decides which name and
 * type each one must have. Numbers pass a strict grammar check before conversion, which keeps
 * spellings the converter would take on its own out of the result. The functions share no mutable
 * state, and the first failure ends the check.
 */
#include "round_form.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace qv::collector {
namespace {

using telemetry::kRoundFieldCount;
using telemetry::kRoundFields;
using telemetry::WireType;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Makes client text fit for an error message: quotes, backslashes and bytes outside printable
// ASCII become \xNN, so a newline shows as \x0a. The cut counts 60 input bytes before escaping, so
// the quoted part can grow to 240 characters.
std::string quotedText(std::string_view text) {
    std::string out = "\"";
    for (char c : text.substr(0, 60)) {
        // Without the unsigned cast, a byte from 0x80 up could be negative where char is signed,
        // and the shift below would index before the digit table.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7f || c == '"' || c == '\\') {
            static const char* digits = "0123456789abcdef";
            out += "\\x";
            out += digits[byte >> 4];
            out += digits[byte & 15];
        } else {
            out += c;
        }
    }
    if (text.size() > 60) {
        out += "...";
    }
    return out + "\"";
}

// Takes the zero-based schema index, which must be below kRoundFieldCount, and prints it
// one-based: index 18 reads "field 19".
std::string fieldLabel(std::size_t index) {
    return "field " + std::to_string(index + 1) + " (" + std::string(kRoundFields[index].wireName) + ")";
}

bool allDigits(std::string_view text) {
    if (text.empty()) {
        return false;
    }
    for (char c : text) {
        if (c < '0' || c > '9') {
            return false;
        }
    }
    return true;
}

// -?digits
bool parseInt(std::string_view text, int64_t& out) {
    const std::string_view digits = !text.empty() && text.front() == '-' ? text.substr(1) : text;
    // Ten digits are enough for 2147483647 and cannot overflow int64_t, so the 32-bit range test
    // further down sees the true value. A lone "-" leaves no digits and is refused; leading zeros
    // count towards the ten.
    if (!allDigits(digits) || digits.size() > 10) {
        return false;
    }
    int64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return false;
    }
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    out = value;
    return true;
}

// -?(digits(.digits?)?|.digits)([eE][+-]?digits)?
bool isDecimal(std::string_view text) {
    std::size_t i = 0;
    if (i < text.size() && text[i] == '-') {
        ++i;
    }
    std::size_t intDigits = 0;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        ++i;
        ++intDigits;
    }
    std::size_t fracDigits = 0;
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++fracDigits;
        }
    }
    // One digit on either side of the point is enough: "5." and ".5" pass, "." and "-" do not.
    if (intDigits + fracDigits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        std::size_t expDigits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0) {
            return false;
        }
    }
    return i == text.size();
}

} // namespace

Result<std::string> decodeFormComponent(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            out += ' ';
        } else if (c == '%') {
            // Both hex digits must lie inside the text: "%41" has size 3 and passes at i = 0, "%4"
            // has size 2 and fails.
            if (i + 2 >= text.size()) {
                return makeError("a broken %-escape");
            }
            const int hi = hexDigit(text[i + 1]);
            const int lo = hexDigit(text[i + 2]);
            if (hi < 0 || lo < 0) {
                return makeError("a broken %-escape");
            }
            // "%41" gives 4 * 16 + 1 = 65, 'A'. Output is not decoded again, so "%2541" ends as
            // "%41".
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

Result<RoundForm> checkRoundForm(std::string_view body) {
    // Split into name=value pairs, in order.
    std::vector<std::pair<std::string, std::string>> pairs;
    std::size_t start = 0;
    // The <= lets an empty last part through, so an empty body or a trailing '&' is refused as not
    // name=value instead of being ignored.
    while (start <= body.size()) {
        const std::size_t amp = body.find('&', start);
        const std::string_view part =
            body.substr(start, amp == std::string_view::npos ? body.npos : amp - start);
        const std::size_t position = pairs.size() + 1;
        const std::size_t eq = part.find('=');
        if (eq == std::string_view::npos) {
            return makeError("field " + std::to_string(position) + ": " + quotedText(part) +
                             " is not name=value");
        }
        // Decoding comes after the split, so an escaped %26 or %3D stays data. Only the first '='
        // separates; later ones belong to the value.
        auto name = decodeFormComponent(part.substr(0, eq));
        auto value = decodeFormComponent(part.substr(eq + 1));
        if (!name || !value) {
            return makeError("field " + std::to_string(position) + ": " +
                             (!name ? name.error() : value.error()));
        }
        pairs.emplace_back(std::move(name.value()), std::move(value.value()));
        // Stops once two pairs beyond the schema are held, which bounds the work on a long body
        // and still leaves the surplus visible to the count check at the end.
        if (pairs.size() > kRoundFieldCount + 1) {
            break;
        }
        if (amp == std::string_view::npos) {
            break;
        }
        start = amp + 1;
    }

    RoundForm form;
    for (std::size_t i = 0; i < kRoundFieldCount; ++i) {
        // Reached when the pairs run out after matching so far. A field left out in the middle
        // shows up as a wrong name at its position instead.
        if (i >= pairs.size()) {
            return makeError("expected 43 fields, got " + std::to_string(pairs.size()) + ": " +
                             fieldLabel(i) + " is missing");
        }
        const auto& [name, text] = pairs[i];
        if (name != kRoundFields[i].wireName) {
            return makeError("field " + std::to_string(i + 1) + ": expected \"" +
                             std::string(kRoundFields[i].wireName) + "\", got " + quotedText(name));
        }
        if (kRoundFields[i].type == WireType::Int) {
            int64_t value = 0;
            if (!parseInt(text, value)) {
                return makeError(fieldLabel(i) + ": " + quotedText(text) + " is not a 32-bit integer");
            }
            form.values[i] = value;
        } else {
            // from_chars would also accept words such as "inf" and "nan"; the grammar check turns
            // them away first.
            if (!isDecimal(text)) {
                return makeError(fieldLabel(i) + ": " + quotedText(text) + " is not a decimal number");
            }
            double value = 0.0;
            const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
            // The text is parsed as a double and then held to float's range: 1e39 is a fine double
            // but exceeds FLT_MAX, about 3.4e38, so it is refused. The stored value keeps double
            // precision.
            if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
                std::fabs(value) > static_cast<double>(FLT_MAX)) {
                return makeError(fieldLabel(i) + ": " + quotedText(text) + " is out of a float's range");
            }
            form.values[i] = value;
        }
        form.texts[i] = text;
    }
    // Checked last, so a surplus field is reported only when the expected ones are all right.
    if (pairs.size() > kRoundFieldCount) {
        return makeError("expected 43 fields, got more: field 44 is " +
                         quotedText(pairs[kRoundFieldCount].first));
    }
    return form;
}

bool isValidIdempotencyKey(std::string_view key) {
    if (key.empty() || key.size() > 200) {
        return false;
    }
    for (char c : key) {
        // Space (0x20) and DEL (0x7f) fall just outside the range. Bytes from 0x80 up fail whether
        // char is signed (negative) or unsigned (above 0x7e).
        if (c < 0x21 || c > 0x7e) {
            return false;
        }
    }
    return true;
}

} // namespace qv::collector
