/*
 * Turns a string with inline colour and bold tags into runs of uniformly styled text.
 * parseRichText walks the string once, asking readTag at each '<' whether a recognised tag starts
 * there, and readTag hands colour values to parseTagColor. Plain characters gather in a pending
 * buffer that is turned into a run just before the style changes and once more at the end.
 * stripRichText goes through the same parser, so both agree on what counts as a tag.
 */
#include "platform/render/rich_text.h"

#include <array>
#include <cctype>
#include <utility>

namespace qv {
namespace {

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

// Needs at least two characters, since both are read unchecked; parseTagColor ensures this by
// allowing only 6 or 8 digits. For "8f" the result is 8 * 16 + 15 = 143.
std::optional<uint8_t> hexByte(std::string_view s) {
    const int hi = hexDigit(s[0]);
    const int lo = hexDigit(s[1]);
    if (hi < 0 || lo < 0) {
        return std::nullopt;
    }
    return static_cast<uint8_t>(hi * 16 + lo);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        // The cast to unsigned char matters because std::tolower is undefined for negative values
        // other than EOF, which bytes of UTF-8 text can be where char is signed.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

enum class TagKind { None, ColorOpen, ColorClose, BoldOpen, BoldClose };

// `length` counts both angle brackets, so adding it to the position of '<' lands just past the
// tag: 3 for "<b>".
struct Tag {
    TagKind kind = TagKind::None;
    Color color;
    size_t length = 0;
};

// Reads a recognised tag starting at text[pos] == '<'.
Tag readTag(std::string_view text, size_t pos) {
    const size_t close = text.find('>', pos + 1);
    if (close == std::string_view::npos) {
        return {};
    }
    const std::string_view body = text.substr(pos + 1, close - pos - 1);
    const size_t length = close - pos + 1;
    if (equalsIgnoreCase(body, "b")) {
        return Tag{TagKind::BoldOpen, {}, length};
    }
    if (equalsIgnoreCase(body, "/b")) {
        return Tag{TagKind::BoldClose, {}, length};
    }
    if (equalsIgnoreCase(body, "/color")) {
        return Tag{TagKind::ColorClose, {}, length};
    }
    constexpr std::string_view kColorPrefix = "color=";
    // Demanding more than the prefix rejects "<color=>", which then stays literal.
    if (body.size() > kColorPrefix.size() &&
        equalsIgnoreCase(body.substr(0, kColorPrefix.size()), kColorPrefix)) {
        std::string_view value = body.substr(kColorPrefix.size());
        // Quotes come off only as a matching pair; the size check keeps a lone quote from counting
        // as both ends.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        if (auto color = parseTagColor(value)) {
            return Tag{TagKind::ColorOpen, *color, length};
        }
    }
    return {};
}

} // namespace

std::optional<Color> parseTagColor(std::string_view value) {
    if (!value.empty() && value.front() == '#') {
        const std::string_view hex = value.substr(1);
        if (hex.size() != 6 && hex.size() != 8) {
            return std::nullopt;
        }
        // Alpha starts at 255, so six digits give an opaque colour: "#FF8000" fills only the first
        // three bytes.
        std::array<uint8_t, 4> bytes{0, 0, 0, 255};
        for (size_t i = 0; i < hex.size() / 2; ++i) {
            auto b = hexByte(hex.substr(i * 2, 2));
            if (!b) {
                return std::nullopt;
            }
            bytes[i] = *b;
        }
        return Color::fromBytes(bytes[0], bytes[1], bytes[2], bytes[3]);
    }
    struct Named {
        std::string_view name;
        Color color;
    };
    static constexpr std::array<Named, 12> kNames{{
        {"black", Color::fromBytes(0, 0, 0)},
        {"blue", Color::fromBytes(0, 0, 255)},
        {"cyan", Color::fromBytes(0, 255, 255)},
        {"gray", Color::fromBytes(128, 128, 128)},
        {"grey", Color::fromBytes(128, 128, 128)},
        {"green", Color::fromBytes(0, 128, 0)},
        {"magenta", Color::fromBytes(255, 0, 255)},
        {"orange", Color::fromBytes(255, 165, 0)},
        {"purple", Color::fromBytes(128, 0, 128)},
        {"red", Color::fromBytes(255, 0, 0)},
        {"white", Color::fromBytes(255, 255, 255)},
        {"yellow", Color::fromBytes(255, 255, 0)},
    }};
    for (const Named& n : kNames) {
        if (equalsIgnoreCase(value, n.name)) {
            return n.color;
        }
    }
    return std::nullopt;
}

std::vector<TextRun> parseRichText(std::string_view text, Color baseColor, bool baseBold) {
    std::vector<TextRun> runs;
    // The base colour stays at the bottom of the stack and is never popped, so `colors.back()` is
    // always valid.
    std::vector<Color> colors{baseColor};
    // Bold is counted apart from the colours, so the two kinds of tag may overlap without nesting
    // properly.
    int boldDepth = 0;
    std::string pending;

    // Uses the style in force when called, so it must run before a tag changes the colours or the
    // bold depth. Merging here makes "a<b></b>b" a single run "ab".
    auto flush = [&] {
        if (pending.empty()) {
            return;
        }
        const bool bold = baseBold || boldDepth > 0;
        if (!runs.empty() && runs.back().color == colors.back() && runs.back().bold == bold) {
            runs.back().text += pending;
        } else {
            runs.push_back(TextRun{std::move(pending), colors.back(), bold});
        }
        // After the move the string's content is unspecified, so it is cleared before reuse.
        pending.clear();
    };

    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            const Tag tag = readTag(text, i);
            bool used = true;
            switch (tag.kind) {
            case TagKind::ColorOpen:
                flush();
                colors.push_back(tag.color);
                break;
            case TagKind::ColorClose:
                if (colors.size() > 1) {
                    flush();
                    colors.pop_back();
                } else {
                    used = false;
                }
                break;
            case TagKind::BoldOpen:
                flush();
                ++boldDepth;
                break;
            case TagKind::BoldClose:
                if (boldDepth > 0) {
                    flush();
                    --boldDepth;
                } else {
                    used = false;
                }
                break;
            case TagKind::None:
                used = false;
                break;
            }
            if (used) {
                i += tag.length;
                continue;
            }
        }
        // For an unrecognised tag only the '<' is taken as text, and scanning resumes right after
        // it; in "<x<b>" the inner "<b>" still counts.
        pending.push_back(text[i]);
        ++i;
    }
    flush();
    return runs;
}

std::string stripRichText(std::string_view text) {
    std::string out;
    // Colour and weight are placeholders here, as only the text of the runs is joined.
    for (const TextRun& run : parseRichText(text, Color::white(), false)) {
        out += run.text;
    }
    return out;
}

} // namespace qv
