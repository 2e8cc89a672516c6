#include "puzzle/quiz/question_table.h"

namespace qv::puzzle::question_table {

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '\r' && c != '\n') {
            ++i;
            continue;
        }
        // The alternation tries "\r\n" and "\n\r" before the single characters, so a pair of
        // different separators is one line break and a pair of equal ones is two.
        const bool pair =
            i + 1 < text.size() && (text[i + 1] == '\r' || text[i + 1] == '\n') && text[i + 1] != c;
        lines.push_back(text.substr(start, i - start));
        i += pair ? 2 : 1;
        start = i;
    }
    lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string_view> splitFields(std::string_view line) {
    // A comma splits when the quotes after it are even in number. Walking from the end keeps
    // that count as a running parity, so every comma is judged in one pass.
    std::vector<size_t> cuts;
    bool oddQuotesAfter = false;
    for (size_t i = line.size(); i-- > 0;) {
        if (line[i] == '"') {
            oddQuotesAfter = !oddQuotesAfter;
        } else if (line[i] == ',' && !oddQuotesAfter) {
            cuts.push_back(i);
        }
    }
    std::vector<std::string_view> fields;
    fields.reserve(cuts.size() + 1);
    size_t start = 0;
    for (auto it = cuts.rbegin(); it != cuts.rend(); ++it) {
        fields.push_back(line.substr(start, *it - start));
        start = *it + 1;
    }
    fields.push_back(line.substr(start));
    return fields;
}

std::string cleanField(std::string_view field) {
    const size_t first = field.find_first_not_of(TRIM_CHARS);
    if (first == std::string_view::npos) {
        return {};
    }
    const size_t last = field.find_last_not_of(TRIM_CHARS);
    std::string out;
    out.reserve(last - first + 1);
    for (size_t i = first; i <= last; ++i) {
        if (field[i] != '\\') {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<Row> parse(std::string_view text) {
    const std::vector<std::string_view> lines = splitLines(text);
    if (lines.size() < 2) {
        return {};
    }
    std::vector<Row> rows;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string_view> raw = splitFields(lines[i]);
        if (raw.empty() || raw.front().empty()) {
            continue;
        }
        Row row;
        row.line = static_cast<int>(i) + 1;
        row.fields.reserve(raw.size());
        for (std::string_view field : raw) {
            row.fields.push_back(cleanField(field));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

} // namespace qv::puzzle::question_table
