/*
 * Reads a picture's pixel size from the start of its SVG text without parsing the whole document.
 * svgOwnSize skips what precedes the first element, cuts out the root tag, fetches two attributes
 * from it with svgAttribute and turns each into a number with svgWholePixels. Any doubt on the way
 * ends in none rather than a guess.
 */
#include "platform/render/svg_size.h"

#include <cstddef>

namespace qv {
namespace {

bool svgSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The value of attribute `name` inside the tag text `tag` (between "<svg" and ">"), or none.
std::optional<std::string_view> svgAttribute(std::string_view tag, std::string_view name) {
    // Each turn takes a name, an optional '=' and a quoted value, so names are compared whole:
    // `stroke-width`, or text inside another value, is not taken for `width`.
    size_t i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && svgSpace(tag[i])) {
            ++i;
        }
        const size_t nameStart = i;
        while (i < tag.size() && !svgSpace(tag[i]) && tag[i] != '=') {
            ++i;
        }
        const std::string_view attr = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && svgSpace(tag[i])) {
            ++i;
        }
        if (i >= tag.size() || tag[i] != '=') {
            // An empty name here means the end of the tag was reached. A name without a value is
            // passed over, and the walk goes on from the next one.
            if (attr.empty()) {
                ++i;
            }
            continue;
        }
        ++i;
        while (i < tag.size() && svgSpace(tag[i])) {
            ++i;
        }
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\'')) {
            return std::nullopt; // not XML we understand
        }
        const char quote = tag[i++];
        const size_t end = tag.find(quote, i);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        if (attr == name) {
            return tag.substr(i, end - i);
        }
        i = end + 1;
    }
    return std::nullopt;
}

// "64" or "64px" (spaces around allowed): a whole positive number of pixels.
std::optional<int> svgWholePixels(std::string_view v) {
    while (!v.empty() && svgSpace(v.front())) {
        v.remove_prefix(1);
    }
    while (!v.empty() && svgSpace(v.back())) {
        v.remove_suffix(1);
    }
    // A bare "px" is too short to be stripped and fails the digit test below. "64px" becomes "64",
    // while "64 px" keeps an inner space and is refused.
    if (v.size() > 2 && v.substr(v.size() - 2) == "px") {
        v.remove_suffix(2);
    }
    // At most six digits keeps n at 999999 or less, so the sum below cannot overflow.
    if (v.empty() || v.size() > 6) {
        return std::nullopt;
    }
    int n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        n = n * 10 + (c - '0');
    }
    if (n <= 0) {
        return std::nullopt;
    }
    return n;
}

} // namespace

std::optional<PixelSize> svgOwnSize(std::string_view text) {
    size_t i = 0;
    while (true) {
        i = text.find('<', i);
        if (i == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view rest = text.substr(i);
        // Tested before "<!", which it also matches: a comment may contain '>' and ends only at
        // "-->".
        if (rest.starts_with("<!--")) {
            const size_t end = text.find("-->", i + 4);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            i = end + 3;
            continue;
        }
        if (rest.starts_with("<?") || rest.starts_with("<!")) {
            // The XML declaration, a doctype (one without an internal subset).
            const size_t end = text.find('>', i);
            if (end == std::string_view::npos) {
                return std::nullopt;
            }
            i = end + 1;
            continue;
        }
        break;
    }
    // The first element must be the picture's root.
    const std::string_view rest = text.substr(i);
    // The space after the name refuses longer names that begin with "svg", and also "<svg>", which
    // has no attributes to read.
    if (!rest.starts_with("<svg") || rest.size() < 5 || !svgSpace(rest[4])) {
        return std::nullopt;
    }
    // A '>' inside a quoted value cuts the tag there; the value then has no closing quote, and
    // svgAttribute gives none for anything not found before it.
    const size_t close = rest.find('>');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view tag = rest.substr(4, close - 4);
    const auto w = svgAttribute(tag, "width");
    const auto h = svgAttribute(tag, "height");
    if (!w || !h) {
        return std::nullopt;
    }
    const auto pw = svgWholePixels(*w);
    const auto ph = svgWholePixels(*h);
    if (!pw || !ph) {
        return std::nullopt;
    }
    return PixelSize{*pw, *ph};
}

} // namespace qv
