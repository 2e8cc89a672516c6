#pragma once

#include "platform/core/math.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// A stretch of text in one colour and weight.
struct TextRun {
    std::string text;
    Color color;
    bool bold = false;
    bool operator==(const TextRun&) const = default;
};

/// Splits a string into runs by its tags: <color=#RRGGBB>, <color=#RRGGBBAA> or a colour name
/// (black, blue, cyan, gray, grey, green, magenta, orange, purple, red, white, yellow), closed by
/// </color>; <b> closed by </b>. Tags nest. Anything else in angle brackets, a malformed colour and a
/// closing tag with nothing open are kept as literal text; a tag left open runs to the end.
/// Neighbouring runs of the same style are merged; empty runs are dropped.
[[nodiscard]] std::vector<TextRun> parseRichText(std::string_view text, Color baseColor, bool baseBold);

/// The string with its recognised tags removed (what `parseRichText` would set, all runs joined).
[[nodiscard]] std::string stripRichText(std::string_view text);

/// Reads "#RRGGBB", "#RRGGBBAA" or one of the colour names above; none for anything else.
[[nodiscard]] std::optional<Color> parseTagColor(std::string_view value);

} // namespace qv
