// libFuzzer target: the question-table scanners give exactly what the table rules' own regular
// expressions give, on any input short enough for a backtracking regex engine (up to 200 bytes):
// line splitting, the quote-aware field split, field cleaning and the kept rows. A difference
// aborts with both results printed.

#include "puzzle/quiz/question_table.h"
#include "puzzle/quiz/question_table_reference.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace table = qv::puzzle::question_table;

std::vector<std::string> strings(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

[[noreturn]] void differ(const char* what, const std::string& input) {
    std::fprintf(stderr, "question table scanners differ from the patterns (%s) on %zu bytes:\n", what,
                 input.size());
    for (unsigned char c : input) {
        std::fprintf(stderr, "%02x", c);
    }
    std::fprintf(stderr, "\n");
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 200) {
        return 0;
    }
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (strings(table::splitLines(text)) != table::reference::splitLines(text)) {
        differ("lines", text);
    }
    const std::vector<std::string_view> fields = table::splitFields(text);
    if (strings(fields) != table::reference::splitFields(text)) {
        differ("fields", text);
    }
    for (std::string_view field : fields) {
        if (table::cleanField(field) != table::reference::cleanField(std::string(field))) {
            differ("cleaning", text);
        }
    }
    const std::vector<table::Row> ours = table::parse(text);
    const std::vector<table::Row> theirs = table::reference::parse(text);
    if (ours.size() != theirs.size()) {
        differ("rows", text);
    }
    for (size_t i = 0; i < ours.size(); ++i) {
        if (ours[i].line != theirs[i].line || ours[i].fields != theirs[i].fields) {
            differ("rows", text);
        }
    }
    return 0;
}
