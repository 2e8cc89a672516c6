/*
 * Checks how marked-up text becomes styled runs, how the same markup is stripped to plain text,
 * and how the colour value inside a tag is parsed. The parsing cases start from a base colour and
 * weight, which hold wherever no tag overrides them, and compare whole run lists, so text, colour,
 * weight and split points must all match.
 */
#include "platform/render/rich_text.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

// Differs from each tag colour used below, so a run that wrongly keeps or loses the base colour
// fails the comparison.
const Color kRichBase = Color::fromBytes(10, 20, 30);
const Color kRichRed = Color::fromBytes(255, 0, 0);
const Color kRichGreen = Color::fromBytes(0, 255, 0);

TEST(RichText, TagsSplitRunsByColourAndWeight) {
    struct Case {
        const char* text;
        std::vector<TextRun> expected;
    };
    const Case cases[] = {
        {"plain", {{"plain", kRichBase, false}}},
        {"a<color=#FF0000>b</color>c",
         {{"a", kRichBase, false}, {"b", kRichRed, false}, {"c", kRichBase, false}}},
        {"<color=#ff000080>half</color>", {{"half", Color::fromBytes(255, 0, 0, 128), false}}},
        {"<color=red>r</color>", {{"r", kRichRed, false}}},
        {"<b>bold</b> thin", {{"bold", kRichBase, true}, {" thin", kRichBase, false}}},
        // Nesting: the inner colour ends and the outer one resumes.
        {"<color=#FF0000>x<color=#00FF00>y</color>z</color>",
         {{"x", kRichRed, false}, {"y", kRichGreen, false}, {"z", kRichRed, false}}},
        {"<b><color=#00FF00>g</color></b>", {{"g", kRichGreen, true}}},
        // A tag left open runs to the end.
        {"<b>open", {{"open", kRichBase, true}}},
        // Unknown tags, bad colours and stray closers stay as text.
        {"<i>x</i>", {{"<i>x</i>", kRichBase, false}}},
        {"<color=#12345>x</color>", {{"<color=#12345>x</color>", kRichBase, false}}},
        {"a</b>b", {{"a</b>b", kRichBase, false}}},
        {"1 < 2 > 0", {{"1 < 2 > 0", kRichBase, false}}},
        {"<b></b>", {}},
    };
    for (const Case& c : cases) {
        // Streaming the markup identifies the failing row, since all rows share this one
        // assertion.
        EXPECT_EQ(parseRichText(c.text, kRichBase, false), c.expected) << c.text;
    }
}

TEST(RichText, BaseBoldAppliesEverywhereAndStripJoinsRuns) {
    const auto runs = parseRichText("a<color=#00FF00>b</color>", kRichBase, true);
    // Must be fatal: the next line indexes both runs.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_TRUE(runs[0].bold && runs[1].bold);
    // Only recognised tags are removed, so <x> survives.
    EXPECT_EQ(stripRichText("Score: <color=#FFD700><b>12</b></color> <x>"), "Score: 12 <x>");
}

TEST(RichText, TagColourValues) {
    EXPECT_EQ(parseTagColor("#0080FF"), Color::fromBytes(0, 128, 255));
    // Hex digits work in either case, and a fourth pair sets alpha: 40 hex is 64.
    EXPECT_EQ(parseTagColor("#0080ff40"), Color::fromBytes(0, 128, 255, 64));
    EXPECT_EQ(parseTagColor("Yellow"), Color::fromBytes(255, 255, 0));
    EXPECT_FALSE(parseTagColor("#GG0000"));
    EXPECT_FALSE(parseTagColor("#FFF"));
    EXPECT_FALSE(parseTagColor("chartreuse"));
    EXPECT_FALSE(parseTagColor(""));
}

} // namespace
} // namespace qv
