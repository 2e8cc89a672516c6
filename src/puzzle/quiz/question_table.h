#pragma once

// The quiz's question tables: comma-separated text resources ("Alevel", "GCSE") with a header row,
// fields that hold a comma enclosed in double quotes. Reading one is four rules, kept here as the
// patterns that first defined them and done by hand-written scanners that give the same results:
//
//   lines   split at "\r\n|\n\r|\n|\r" (carriage return and line feed in either order, or either
//           alone), leftmost match first, the two-character forms before the single ones;
//   fields  split at every comma followed by an even number of double quotes up to the end of the
//           line, the pattern ",(?=(?:[^"]*"[^"]*")*(?![^"]*"))": commas inside a quoted field stay;
//   rows    a line whose first field is empty (a blank line) is dropped;
//   text    every field loses all its leading and trailing double quotes, then every backslash.
//
// The scanners are linear in the length of the text and use no recursion, so a line of any length
// is read (a backtracking regex engine recurses once per character of that look-ahead and runs
// out of stack on long lines).

#include <string>
#include <string_view>
#include <vector>

namespace qv::puzzle::question_table {

/// The patterns of the rules above, as documentation and for checking the scanners against a
/// regex engine (tests, fuzzing); the game never runs them.
inline constexpr std::string_view LINE_SPLIT_RE = "\\r\\n|\\n\\r|\\n|\\r";
inline constexpr std::string_view SPLIT_RE = ",(?=(?:[^\"]*\"[^\"]*\")*(?![^\"]*\"))";
/// Characters stripped from both ends of every field.
inline constexpr std::string_view TRIM_CHARS = "\"";

/// One kept row of a table: its fields, cleaned, and the 1-based line of the text it came from.
struct Row {
    int line = 0;
    std::vector<std::string> fields;
};

/// The lines of `text` split at the line separators above. Always at least one (an empty text is
/// one empty line); a separator at the very end gives a last, empty line. The views point into
/// `text`.
[[nodiscard]] std::vector<std::string_view> splitLines(std::string_view text);

/// The fields of one line, split at the commas outside double-quoted parts; always at least one
/// (an empty line is one empty field). The views point into `line`, uncleaned.
[[nodiscard]] std::vector<std::string_view> splitFields(std::string_view line);

/// A field as the quiz shows it: leading and trailing double quotes removed, then every backslash.
[[nodiscard]] std::string cleanField(std::string_view field);

/// Every kept row of the table text, the header first: lines split, blank lines (and lines whose
/// first raw field is empty) dropped, fields cleaned. A text of fewer than two lines is an empty
/// table and gives no rows.
[[nodiscard]] std::vector<Row> parse(std::string_view text);

} // namespace qv::puzzle::question_table
