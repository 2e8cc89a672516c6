#pragma once

// The table rules run by a regex engine, the way they were first written: the reference that the
// scanners of question_table.h are checked against (tests, fuzzing). Header-only so that only those
// programs carry <regex>; the game never uses it. A backtracking engine recurses once per character
// of the field pattern's look-ahead, so keep inputs short (a few kilobytes at most).

#include "puzzle/quiz/question_table.h"

#include <regex>
#include <string>
#include <vector>

namespace qv::puzzle::question_table::reference {

/// The pieces of `text` between the matches of `pattern` (none of its matches is empty), the last
/// piece included even when empty: an empty text is one empty piece.
inline std::vector<std::string> splitByPattern(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator();
         ++it) {
        const auto at = static_cast<size_t>(it->position(0));
        pieces.push_back(text.substr(start, at - start));
        start = at + static_cast<size_t>(it->length(0));
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

inline const std::regex& linePattern() {
    static const std::regex pattern{std::string(LINE_SPLIT_RE)};
    return pattern;
}

inline const std::regex& fieldPattern() {
    static const std::regex pattern{std::string(SPLIT_RE)};
    return pattern;
}

inline std::vector<std::string> splitLines(const std::string& text) {
    return splitByPattern(text, linePattern());
}

inline std::vector<std::string> splitFields(const std::string& line) {
    return splitByPattern(line, fieldPattern());
}

/// Leading and trailing quotes trimmed, then backslashes removed, by pattern replacement.
inline std::string cleanField(const std::string& field) {
    static const std::regex ends{"^\"+|\"+$"};
    static const std::regex backslashes{"\\\\"};
    return std::regex_replace(std::regex_replace(field, ends, ""), backslashes, "");
}

/// The whole table read with the patterns.
inline std::vector<Row> parse(const std::string& text) {
    const std::vector<std::string> lines = splitLines(text);
    if (lines.size() < 2) {
        return {};
    }
    std::vector<Row> rows;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::vector<std::string> fields = splitFields(lines[i]);
        if (fields.empty() || fields.front().empty()) {
            continue;
        }
        for (std::string& field : fields) {
            field = cleanField(field);
        }
        rows.push_back(Row{static_cast<int>(i) + 1, std::move(fields)});
    }
    return rows;
}

} // namespace qv::puzzle::question_table::reference
