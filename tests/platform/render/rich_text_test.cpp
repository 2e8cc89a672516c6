#include "platform/render/rich_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

const Color kBase = Color::fromBytes(10, 20, 30);
const Color kRed = Color::fromBytes(255, 0, 0);
const Color kGreen = Color::fromBytes(0, 255, 0);

TEST(RichText, TagsSplitRunsByColourAndWeight) {
    struct Case {
        const char* text;
        std::vector<TextRun> expected;
    };
    const Case cases[] = {
        {"plain", {{"plain", kBase, false}}},
        {"a<color=#FF0000>b</color>c", {{"a", kBase, false}, {"b", kRed, false}, {"c", kBase, false}}},
        {"<color=#ff000080>half</color>", {{"half", Color::fromBytes(255, 0, 0, 128), false}}},
        {"<color=red>r</color>", {{"r", kRed, false}}},
        {"<b>bold</b> thin", {{"bold", kBase, true}, {" thin", kBase, false}}},
        // Nesting: the inner colour ends and the outer one resumes.
        {"<color=#FF0000>x<color=#00FF00>y</color>z</color>",
         {{"x", kRed, false}, {"y", kGreen, false}, {"z", kRed, false}}},
        {"<b><color=#00FF00>g</color></b>", {{"g", kGreen, true}}},
        // A tag left open runs to the end.
        {"<b>open", {{"open", kBase, true}}},
        // Unknown tags, bad colours and stray closers stay as text.
        {"<i>x</i>", {{"<i>x</i>", kBase, false}}},
        {"<color=#12345>x</color>", {{"<color=#12345>x</color>", kBase, false}}},
        {"a</b>b", {{"a</b>b", kBase, false}}},
        {"1 < 2 > 0", {{"1 < 2 > 0", kBase, false}}},
        {"<b></b>", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseRichText(c.text, kBase, false), c.expected) << c.text;
    }
}

TEST(RichText, BaseBoldAppliesEverywhereAndStripJoinsRuns) {
    const auto runs = parseRichText("a<color=#00FF00>b</color>", kBase, true);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].bold && runs[1].bold);
    EXPECT_EQ(stripRichText("Score: <color=#FFD700><b>12</b></color> <x>"), "Score: 12 <x>");
}

TEST(RichText, TagColourValues) {
    EXPECT_EQ(parseTagColor("#0080FF"), Color::fromBytes(0, 128, 255));
    EXPECT_EQ(parseTagColor("#0080ff40"), Color::fromBytes(0, 128, 255, 64));
    EXPECT_EQ(parseTagColor("Yellow"), Color::fromBytes(255, 255, 0));
    EXPECT_FALSE(parseTagColor("#GG0000"));
    EXPECT_FALSE(parseTagColor("#FFF"));
    EXPECT_FALSE(parseTagColor("chartreuse"));
    EXPECT_FALSE(parseTagColor(""));
}

} // namespace
} // namespace qv
