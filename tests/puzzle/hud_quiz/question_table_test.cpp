// The question-table reader: the tricky cases of its rules, its agreement with the rules' own
// regular expressions (a table of lines and a few thousand random short ones), lines of megabytes,
// and the game's two tables.

#include "hud_quiz_fixture.h"

#include "platform/data/assets.h"
#include "puzzle/quiz/question_puzzle.h"
#include "puzzle/quiz/question_table.h"
#include "puzzle/quiz/question_table_reference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace qv::puzzle::test {
namespace {

namespace table = question_table;

// Copies the views into owned strings so they compare directly with the expected lists. The text
// behind the views must still be alive here.
std::vector<std::string> strings(const std::vector<std::string_view>& views) {
    return {views.begin(), views.end()};
}

// Splits first and cleans second: the quotes decide where a line splits, so removing them earlier
// would turn quoted commas into separators.
std::vector<std::string> cleaned(const std::string& line) {
    std::vector<std::string> out;
    for (std::string_view field : table::splitFields(line)) {
        out.push_back(table::cleanField(field));
    }
    return out;
}

// The expected fields are those left after cleaning, so one case covers both the split and the
// removal of quotes and backslashes.
struct FieldCase {
    const char* what;
    std::string line;
    std::vector<std::string> fields; // cleaned
};

// A comma splits only when an even number of quotes follows it. In a,"b,c the first comma has one
// quote after it and stays, the second has none and splits, which gives a,"b and c. Cleaning then
// strips quotes at both ends of a field, keeps inner ones and drops every backslash.
const std::vector<FieldCase> kFieldCases = {
    {"plain", "a,b,c", {"a", "b", "c"}},
    {"quoted comma stays in its field", "\"Lysine, at pH 7\",b", {"Lysine, at pH 7", "b"}},
    {"quoted field in the middle", "a,\"b,c\",d", {"a", "b,c", "d"}},
    {"doubled inner quotes are kept", "\"He said \"\"hi\"\", ok\",x", {"He said \"\"hi\"\", ok", "x"}},
    {"all leading and trailing quotes go", "\"\"\"a\"\"\",b", {"a", "b"}},
    {"a backslash does not escape a comma", "a\\,b", {"a", "b"}},
    {"backslashes vanish anywhere", "C:\\\\path\\to,x\\", {"C:pathto", "x"}},
    {"empty fields", "a,,b,", {"a", "", "b", ""}},
    {"a field of quotes only is empty", "\"\",a", {"", "a"}},
    {"an unbalanced quote joins up to the next even count", "a,\"b,c", {"a,\"b", "c"}},
    {"a comma before an odd number of quotes does not split", "x,\"y\"\"", {"x,\"y"}},
    {"empty line", "", {""}},
};

TEST(QuestionTable, SplitsFieldsAsTheRulesSay) {
    for (const FieldCase& c : kFieldCases) {
        EXPECT_EQ(cleaned(c.line), c.fields) << c.what;
    }
}

// Here the expected lines include the empty ones; they are dropped only later, when rows are
// built.
struct LineCase {
    const char* what;
    std::string text;
    std::vector<std::string> lines;
};

// Breaks are matched from left to right, and two different break characters side by side count as
// one. In a, CR, LF, CR, b the first two form a pair and the last CR is a second break, so an
// empty line lies between a and b.
const std::vector<LineCase> kLineCases = {
    {"LF", "a\nb", {"a", "b"}},
    {"CR LF is one break", "a\r\nb", {"a", "b"}},
    {"LF CR is one break", "a\n\rb", {"a", "b"}},
    {"CR alone", "a\rb", {"a", "b"}},
    {"two LF are two breaks", "a\n\nb", {"a", "", "b"}},
    {"two CR are two breaks", "a\r\rb", {"a", "", "b"}},
    {"CR LF CR LF", "a\r\n\r\nb", {"a", "", "b"}},
    {"LF CR LF CR", "a\n\r\n\rb", {"a", "", "b"}},
    {"CR LF CR: the pair first", "a\r\n\rb", {"a", "", "b"}},
    {"mixed", "h\r\nr1\nr2\rr3\n\rr4", {"h", "r1", "r2", "r3", "r4"}},
    {"a break at the end leaves an empty last line", "a\n", {"a", ""}},
    {"empty text is one empty line", "", {""}},
};

TEST(QuestionTable, SplitsLinesAsTheRulesSay) {
    for (const LineCase& c : kLineCases) {
        EXPECT_EQ(strings(table::splitLines(c.text)), c.lines) << c.what;
    }
}

// Row numbers count from 1 and include dropped lines, so they still point at the line in the
// source text.
struct TableCase {
    const char* what;
    std::string text;
    /// First field of each kept row, with its line.
    std::vector<std::pair<int, std::string>> rows;
};

const std::vector<TableCase> kTableCases = {
    {"header only, no line break: fewer than two lines", "ID,question", {}},
    {"header only with a line break: the header row alone", "ID,question\n", {{1, "ID"}}},
    {"empty text", "", {}},
    {"blank lines and a leading comma are dropped",
     "ID,q\n\nA1,x\n,no id\r\n\r\nA2,y\n",
     {{1, "ID"}, {3, "A1"}, {6, "A2"}}},
    {"CR, LF and both orders mixed",
     "ID,q\rA1,x\n\rA2,y\r\nA3,z",
     {{1, "ID"}, {2, "A1"}, {3, "A2"}, {4, "A3"}}},
    {"a quoted empty first field is kept, cleaned to empty", "ID,q\n\"\",x\n", {{1, "ID"}, {2, ""}}},
};

TEST(QuestionTable, KeepsRowsAsTheRulesSay) {
    for (const TableCase& c : kTableCases) {
        std::vector<std::pair<int, std::string>> got;
        for (const table::Row& row : table::parse(c.text)) {
            // Relies on each kept row having at least one field.
            got.emplace_back(row.line, row.fields.front());
        }
        EXPECT_EQ(got, c.rows) << c.what;
    }
}

// --- The scanners against the rules' own regular expressions ------------------------------------

void expectSameAsReference(const std::string& text, const std::string& what) {
    // The same text goes through every scanner, whatever it was written for, so field cases also
    // test line splitting and line cases also test field splitting.
    EXPECT_EQ(strings(table::splitLines(text)), table::reference::splitLines(text)) << what;
    EXPECT_EQ(strings(table::splitFields(text)), table::reference::splitFields(text)) << what;
    for (std::string_view field : table::splitFields(text)) {
        // Both cleaners get the fields our splitter found, so a difference here comes from
        // cleaning alone.
        EXPECT_EQ(table::cleanField(field), table::reference::cleanField(std::string(field))) << what;
    }
    const std::vector<table::Row> ours = table::parse(text);
    const std::vector<table::Row> theirs = table::reference::parse(text);
    // The loop below indexes both lists by our size, so unequal sizes must end the helper first.
    ASSERT_EQ(ours.size(), theirs.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i) {
        EXPECT_EQ(ours[i].line, theirs[i].line) << what;
        EXPECT_EQ(ours[i].fields, theirs[i].fields) << what;
    }
}

TEST(QuestionTable, AgreesWithTheRegularExpressionsOnTheTrickyCases) {
    for (const FieldCase& c : kFieldCases) {
        expectSameAsReference(c.line, c.what);
    }
    for (const LineCase& c : kLineCases) {
        expectSameAsReference(c.text, c.what);
    }
    for (const TableCase& c : kTableCases) {
        expectSameAsReference(c.text, c.what);
    }
}

TEST(QuestionTable, AgreesWithTheRegularExpressionsOnRandomShortLines) {
    // Few characters, most of them the ones the rules look at, so that quotes, commas and breaks
    // meet in every order.
    const std::string alphabet = "a,\",\"\\ \r\n,x\"";
    // The fixed seed makes a run repeatable with the same standard library, so a failing text
    // number can be reproduced.
    std::mt19937 random(20240611u);
    // Both bounds are inclusive, so the empty text can come up too.
    std::uniform_int_distribution<int> length(0, 48);
    // Quotes and commas each hold three of the twelve places in the alphabet, so each is drawn
    // about a quarter of the time. The upper bound is inclusive, hence the minus one.
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    for (int n = 0; n < 4000; ++n) {
        std::string text(static_cast<size_t>(length(random)), ' ');
        for (char& c : text) {
            c = alphabet[pick(random)];
        }
        expectSameAsReference(text, "random text #" + std::to_string(n));
        // A failure inside the helper does not end this loop; stopping at the first bad text
        // avoids thousands of follow-on messages.
        if (HasFailure()) {
            break;
        }
    }
}

TEST(QuestionTable, ReadsLinesOfMegabytes) {
    // 200 000 quoted fields holding commas: 1.4 MB in one line, which a recursing regex cannot read.
    std::string line;
    constexpr int kFields = 200000;
    for (int i = 0; i < kFields; ++i) {
        // The comma goes before every field but the first, so the line does not end in an extra
        // empty field.
        line += i == 0 ? "\"x,y\"" : ",\"x,y\"";
    }
    // Checks the input rather than the reader: a shorter line would no longer prove anything about
    // size.
    ASSERT_GE(line.size(), 1000000u);
    const std::vector<std::string_view> fields = table::splitFields(line);
    ASSERT_EQ(fields.size(), static_cast<size_t>(kFields));
    EXPECT_EQ(table::cleanField(fields.front()), "x,y");
    EXPECT_EQ(table::cleanField(fields.back()), "x,y");

    // One quoted field of 2 MB around a comma.
    const std::string quoted = "\"" + std::string(1000000, 'a') + "," + std::string(1000000, 'b') + "\"";
    ASSERT_EQ(table::splitFields(quoted).size(), 1u);
    // The two runs of 1,000,000 letters and the comma between them remain; only the outer quotes
    // go.
    EXPECT_EQ(table::cleanField(table::splitFields(quoted).front()).size(), 2000001u);

    const std::string text = "ID,q\n" + line + "\n";
    const std::vector<table::Row> rows = table::parse(text);
    // The final line break leaves an empty third line, which is dropped, so the header and the
    // long row remain.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].fields.size(), static_cast<size_t>(kFields));
}

// --- The game's tables ---------------------------------------------------------------------------

struct GameTable {
    // Serves as file name, without its extension, and as the label in failure messages.
    const char* name;
    char idPrefix;
    const char* board;
};

TEST(QuestionTable, GameTablesHoldFortyOrMoreWellFormedQuestions) {
    const std::filesystem::path resources = gameAssets() / "resources";
    for (const GameTable& t : {GameTable{"Alevel", 'A', "A-level"}, GameTable{"GCSE", 'G', "GCSE"}}) {
        SCOPED_TRACE(t.name);
        auto text = readFile(resources / (std::string(t.name) + ".csv"));
        ASSERT_TRUE(text.ok());
        const std::vector<table::Row> rows = table::parse(text.value());
        // Besides front(), this protects the unsigned size() - 1 below, which would wrap to a huge
        // number for an empty list.
        ASSERT_FALSE(rows.empty());
        EXPECT_EQ(rows.front().fields.front(), "ID");
        EXPECT_GE(rows.size() - 1, 40u);
        // Both sets live across the whole table, so a repeat is found however far apart the two
        // rows are.
        std::set<std::string> ids;
        std::set<std::string> questions;
        size_t rightIsLongest = 0;
        // Starts at 1 because row 0 is the header.
        for (size_t i = 1; i < rows.size(); ++i) {
            const std::vector<std::string>& f = rows[i].fields;
            SCOPED_TRACE("line " + std::to_string(rows[i].line));
            // The falling-block quiz reads the picture column of the A-level table too.
            ASSERT_EQ(f.size(), 11u);
            EXPECT_EQ(f[0].front(), t.idPrefix);
            EXPECT_TRUE(ids.insert(f[0]).second) << "repeated ID " << f[0];
            EXPECT_EQ(f[1], t.board);
            EXPECT_FALSE(f[3].empty());
            for (char c : f[3]) {
                // The cast matters: isdigit is undefined for negative values, which a plain char
                // outside ASCII can have.
                EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c))) << "page " << f[3];
            }
            const QuestionPuzzle q = QuestionPuzzle::fromRow(f);
            EXPECT_TRUE(questions.insert(q.question).second) << q.question;
            EXPECT_FALSE(q.correctAnswer1.empty());
            // Equal options collapse in the set, so a size of 3 means that all three differ.
            EXPECT_EQ((std::set<std::string>{q.correctAnswer1, q.a2, q.a3}).size(), 3u) << q.question;
            EXPECT_GE(q.followUp.size(), 30u) << "a follow-up explains: " << q.question;
            // Fair to a pupil who guesses: length gives the answer away in at most a third of the
            // rows, and after a wrong press the follow-up says what was right.
            if (q.correctAnswer1.size() > std::max(q.a2.size(), q.a3.size())) {
                // Only a strictly longer right answer counts; a tie with a wrong option gives
                // nothing away.
                ++rightIsLongest;
            }
            std::string follow = q.followUp;
            std::string right = q.correctAnswer1;
            // Lower-cases copies of both texts, so the search ignores case and the question itself
            // stays unchanged.
            for (std::string* text : {&follow, &right}) {
                std::transform(text->begin(), text->end(), text->begin(),
                               [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            }
            EXPECT_NE(follow.find(right), std::string::npos)
                << f[0] << ": the follow-up does not name " << right;
            // The value n/a marks a row without a picture; any other value must name an SVG file.
            if (f[10] != "n/a") {
                EXPECT_TRUE(std::filesystem::exists(resources / "AnswerImages" / (f[10] + ".svg")))
                    << "picture " << f[10];
            }
        }
        // Multiplying avoids a rounded division: with 40 questions 13 pass (39 <= 40) and 14 fail
        // (42 > 40).
        EXPECT_LE(3 * rightIsLongest, rows.size() - 1)
            << "the right answer is the longest option in " << rightIsLongest << " of " << rows.size() - 1
            << " rows";
    }
}

} // namespace
} // namespace qv::puzzle::test
