/*
 * Exercises the renderer's text drawing on an offscreen 400 x 300 target. Layout is checked
 * through measureText and fitTextSize, placement and colour by reading the frame back and finding
 * the lit pixels, and caching through the renderer's counters. Expected widths are mostly measured
 * with the same renderer rather than written down, so the tests lean little on the exact metrics
 * of the font. Several caching tests depend on how many frames have begun, so each beginFrame in
 * them matters.
 */
#include "render_fixture.h"

#include "platform/render/renderer.h"
#include "platform/render/text_system.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace qv {
namespace {

TextStyle pixels(float size) {
    TextStyle s;
    s.size = size;
    s.color = Color::white();
    return s;
}

// Bounding box of every pixel brighter than the background, in [x0, x1) x [y0, y1).
struct Ink {
    // The box starts inside out, with minimums beyond any column or row and maximums below zero,
    // so the first lit pixel sets all four sides. An x1 still at -1 means no pixel was lit.
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    [[nodiscard]] bool any() const { return x1 >= 0; }
};

Ink inkOf(const Image& image) {
    Ink ink;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Pixel p = image.at(x, y);
            // The channels must average above 60, which leaves out the faintest smoothed edges.
            // Saturated red still counts, as 255 is more than 180.
            if (p.r + p.g + p.b > 3 * 60) {
                ink.x0 = std::min(ink.x0, x);
                ink.y0 = std::min(ink.y0, y);
                ink.x1 = std::max(ink.x1, x + 1);
                ink.y1 = std::max(ink.y1, y + 1);
            }
        }
    }
    return ink;
}

// Each test builds its own renderer, so cached texts and running totals do not carry over from one
// test to the next.
class Text : public ::testing::Test {
protected:
    void SetUp() override {
        m_renderer = test::offscreen(400, 300);
        ASSERT_TRUE(m_renderer);
    }
    Renderer& r() { return *m_renderer; }

    // Draws one text alone on black and returns the picture. It begins a new frame, which restarts
    // the per-frame statistics and counts as a frame for the age of cached textures.
    Image drawn(std::string_view text, const TextStyle& style, Rect box) {
        r().beginFrame();
        r().clear(Color::black());
        r().beginScreen();
        r().drawText(text, style, box);
        return test::readBack(r());
    }

private:
    std::unique_ptr<Renderer> m_renderer;
};

TEST_F(Text, MeasureFollowsLengthSizeAndLines) {
    const TextMetrics hello = r().measureText("Hello", pixels(20));
    EXPECT_GT(hello.width, 20.0f);
    EXPECT_EQ(hello.lineCount, 1);
    EXPECT_EQ(hello.fontSize, 20);
    EXPECT_GE(hello.height, 20.0f);
    EXPECT_LE(hello.height, 30.0f);
    const TextMetrics twice = r().measureText("HelloHello", pixels(20));
    EXPECT_NEAR(twice.width, 2.0f * hello.width, 2.0f);
    const TextMetrics big = r().measureText("Hello", pixels(40));
    EXPECT_NEAR(big.width / hello.width, 2.0f, 0.15f);
    const TextMetrics two = r().measureText("Hello\nHello", pixels(20));
    EXPECT_EQ(two.lineCount, 2);
    EXPECT_NEAR(two.height, 2.0f * hello.height, 3.0f);
    const TextMetrics empty = r().measureText("", pixels(20));
    // Empty text has no line at all, unlike a blank line between two newlines, which the wrapping
    // cases count.
    EXPECT_EQ(empty.lineCount, 0);
    EXPECT_EQ(empty.width, 0.0f);
}

TEST_F(Text, WrapsAtSpacesAndInsideOverlongWords) {
    const TextStyle style = pixels(20);
    // Line widths are built from these two measurements. For example, two + 1 holds two words but
    // not three, so five words need three lines (2, 2 and 1), while one + 1 puts each word on its
    // own line.
    const float one = r().measureText("aaaa", style).width;
    const float two = r().measureText("aaaa aaaa", style).width;
    const char* five = "aaaa aaaa aaaa aaaa aaaa";
    struct Case {
        const char* name;
        const char* text;
        bool wrap;
        float width;
        int lines;
    };
    const Case cases[] = {
        {"two words a line", five, true, two + 1.0f, 3},
        {"one word a line", five, true, one + 1.0f, 5},
        {"no width, no wrapping", five, true, 0.0f, 1},
        {"wrapping off", five, false, one + 1.0f, 1},
        {"newlines always break, blank lines count", "aaaa\n\naaaa", true, 1000.0f, 3},
        {"spaces at a break vanish", "aaaa      aaaa", true, one + 5.0f, 2},
        {"overlong word is cut", "abcdefghijklmnopqrstuvwxyz", true, one, 0},
    };
    for (const Case& c : cases) {
        const TextStyle s = [&] {
            TextStyle t = style;
            t.wrap = c.wrap;
            return t;
        }();
        const TextMetrics m = r().measureText(c.text, s, c.width);
        // A line count of 0 marks the case whose exact count depends on letter widths. Cutting 26
        // letters to the width of four should give at least four lines.
        if (c.lines > 0) {
            EXPECT_EQ(m.lineCount, c.lines) << c.name;
        } else {
            EXPECT_GE(m.lineCount, 4) << c.name;
        }
        // A width of 0 means unlimited, so there is no bound to hold the result to.
        if (c.wrap && c.width > 0.0f) {
            EXPECT_LE(m.width, c.width) << c.name;
        }
    }
    // Leading spaces of a paragraph are kept.
    EXPECT_GT(r().measureText("  aaaa", style, 1000.0f).width, one + 2.0f);
}

// A word far longer than the line is cut into lines in time linear in its length: a 200,000
// character word used to take minutes (each line copied and measured the whole rest).
TEST_F(Text, AVeryLongWordIsCutIntoFullLines) {
    const TextStyle style = pixels(20);
    // Ten letters and a pixel to spare: 200,000 letters should make roughly 20,000 lines. The
    // bounds below, 18,181 and 40,000, allow for letters of different widths, and fewer lines than
    // that would mean letters were dropped.
    const float width = r().measureText("abcdefghij", style).width + 1.0f;
    std::string word;
    for (int i = 0; i < 200'000; ++i) {
        word += static_cast<char>('a' + i % 26);
    }
    const TextMetrics m = r().measureText(word, style, width);
    EXPECT_LE(m.width, width);
    // About ten letters a line, none lost.
    EXPECT_GE(m.lineCount, 200'000 / 11);
    EXPECT_LE(m.lineCount, 200'000 / 5);
}

TEST_F(Text, BestFitPicksTheLargestSizeThatFits) {
    const char* text = "The quick brown fox jumps over the lazy dog";
    TextStyle style = pixels(20);
    style.bestFit = true;
    style.minSize = 8.0f;
    style.maxSize = 60.0f;
    struct Case {
        Vec2 box;
        int expected; // 0: the largest size that fits, checked by measuring
    };
    // The last two boxes test the limits: a huge one stops at maxSize, 60, and a tiny one still
    // gets minSize, 8, instead of failing.
    const Case cases[] = {
        {{400.0f, 40.0f}, 0}, {{150.0f, 120.0f}, 0}, {{2000.0f, 2000.0f}, 60}, {{5.0f, 5.0f}, 8}};
    for (const Case& c : cases) {
        const int size = r().fitTextSize(text, style, c.box);
        if (c.expected != 0) {
            EXPECT_EQ(size, c.expected) << c.box.x << "x" << c.box.y;
            continue;
        }
        // Measures with the box width as the wrapping width, so a larger size may take more lines
        // and fail on height rather than width.
        auto fits = [&](int px) {
            TextStyle s = style;
            s.size = static_cast<float>(px);
            const TextMetrics m = r().measureText(text, s, c.box.x);
            return m.width <= c.box.x && m.height <= c.box.y;
        };
        // A result strictly between the limits shows that the box decided the size, not minSize or
        // maxSize, and keeps size + 1 within the permitted range for the check below.
        EXPECT_GT(size, 8) << c.box.x << "x" << c.box.y;
        EXPECT_LT(size, 60) << c.box.x << "x" << c.box.y;
        EXPECT_TRUE(fits(size)) << size;
        EXPECT_FALSE(fits(size + 1)) << size;
    }
    // Drawing with best fit uses that size and stays inside the box.
    const Image image = drawn(text, style, Rect{20.0f, 20.0f, 150.0f, 120.0f});
    const Ink ink = inkOf(image);
    ASSERT_TRUE(ink.any());
    EXPECT_GE(ink.x0, 20);
    // The box ends at column 20 + 150 = 170 and row 20 + 120 = 140. Ink's far sides are exclusive,
    // and one more pixel is allowed.
    EXPECT_LE(ink.x1, 171);
    EXPECT_GE(ink.y0, 20);
    EXPECT_LE(ink.y1, 141);
}

TEST_F(Text, ColourTagsAndBoldReachThePixels) {
    TextStyle style = pixels(40);
    // The text starts at the box's left edge, column 0, so this is also the column where red
    // letters give way to green ones.
    const float half = r().measureText("MMMM", style).width;
    EXPECT_NEAR(r().measureText("<color=#FF0000>MMMM</color><color=#00FF00>MMMM</color>", style).width,
                r().measureText("MMMMMMMM", style).width, 2.0f)
        << "tags take no room";
    const Image image = drawn("<color=#FF0000>MMMM</color><color=#00FF00>MMMM</color>", style,
                              Rect{0.0f, 0.0f, 400.0f, 100.0f});
    int red = 0;
    int green = 0;
    int misplaced = 0;
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 400; ++x) {
            const Pixel p = image.at(x, y);
            // Dim edge pixels, and those where red and green mix, fall in neither group, so they
            // cannot count as misplaced.
            const bool isRed = p.r > 128 && p.g < 40;
            const bool isGreen = p.g > 128 && p.r < 40;
            red += isRed ? 1 : 0;
            green += isGreen ? 1 : 0;
            // Two pixels either side of the boundary are left out, as a glyph's edge may reach
            // slightly past its advance.
            misplaced += (isRed && x > half + 2.0f) || (isGreen && x < half - 2.0f) ? 1 : 0;
        }
    }
    EXPECT_GT(red, 200);
    EXPECT_GT(green, 200);
    EXPECT_EQ(misplaced, 0);

    TextStyle bold = style;
    bold.bold = true;
    const float plainWidth = r().measureText("Hello", style).width;
    const float boldWidth = r().measureText("Hello", bold).width;
    EXPECT_GT(boldWidth, plainWidth);
    // The tag has to match the style flag exactly, with no tolerance.
    EXPECT_EQ(r().measureText("<b>Hello</b>", style).width, boldWidth);
    TextStyle literal = style;
    literal.richText = false;
    // With rich text off, the seven characters of the two tags are set as ordinary text, which
    // makes the line wider than even the bold word.
    EXPECT_GT(r().measureText("<b>Hello</b>", literal).width, boldWidth + 20.0f);
}

TEST_F(Text, AlignmentPlacesTheTextInItsBox) {
    // The box spans columns 50 to 350 and rows 50 to 250, so its centre is (200, 150). The
    // expected positions below come from these numbers.
    const Rect box{50.0f, 50.0f, 300.0f, 200.0f};
    struct Case {
        HAlign h;
        VAlign v;
    };
    const Case cases[] = {{HAlign::Left, VAlign::Top},     {HAlign::Center, VAlign::Middle},
                          {HAlign::Right, VAlign::Bottom}, {HAlign::Center, VAlign::Top},
                          {HAlign::Right, VAlign::Middle}, {HAlign::Left, VAlign::Bottom}};
    for (const Case& c : cases) {
        TextStyle style = pixels(30);
        style.hAlign = c.h;
        style.vAlign = c.v;
        const Ink ink = inkOf(drawn("Hi", style, box));
        ASSERT_TRUE(ink.any());
        const std::string name =
            std::to_string(static_cast<int>(c.h)) + "/" + std::to_string(static_cast<int>(c.v));
        // Glyphs sit a little inside their line box: a few pixels of side bearing, the gap above
        // capitals and the descent below them.
        switch (c.h) {
        case HAlign::Left:
            EXPECT_NEAR(ink.x0, 50, 5) << name;
            break;
        case HAlign::Center:
            EXPECT_NEAR((ink.x0 + ink.x1) / 2, 200, 3) << name;
            break;
        case HAlign::Right:
            EXPECT_NEAR(ink.x1, 350, 5) << name;
            break;
        }
        switch (c.v) {
        case VAlign::Top:
            EXPECT_GE(ink.y0, 50) << name;
            // Twelve pixels leave room for the gap above the capitals at size 30; the bottom case
            // allows as much for the descent, 250 - 12 = 238.
            EXPECT_LE(ink.y0, 62) << name;
            break;
        case VAlign::Middle:
            EXPECT_NEAR((ink.y0 + ink.y1) / 2, 150, 6) << name;
            break;
        case VAlign::Bottom:
            EXPECT_LE(ink.y1, 250) << name;
            EXPECT_GE(ink.y1, 238) << name;
            break;
        }
    }
}

TEST_F(Text, CacheMakesRepeatsCheapAndStaysBounded) {
    r().setTextCacheCapacity(3);
    TextStyle style = pixels(24);
    r().beginFrame();
    r().beginScreen();
    const Rect box{0.0f, 0.0f, 400.0f, 100.0f};
    r().drawText("score 10", style, box);
    r().drawText("score 10", style, box);
    style.color = style.color.withAlpha(0.25f); // fading reuses the texture
    r().drawText("score 10", style, box);
    // The first draw makes the entry and the next two find it, the faded one included.
    EXPECT_EQ(r().stats().textCacheMisses, 1);
    EXPECT_EQ(r().stats().textCacheHits, 2);
    for (int i = 0; i < 5; ++i) {
        r().drawText("line " + std::to_string(i), style, box);
    }
    // One frame has now drawn six different texts, so the limit of three holds within a frame too,
    // not just between frames.
    EXPECT_EQ(r().textCacheSize(), 3u);
    // An evicted text comes back intact.
    style.color = Color::white();
    const Ink ink = inkOf(drawn("score 10", style, box));
    EXPECT_TRUE(ink.any());
    // The count is 1 although the previous frame had six misses, because these statistics restart
    // with each frame.
    EXPECT_EQ(r().stats().textCacheMisses, 1);
}

// The target is 400 x 300: its text textures may hold 120,000 pixels together.
TEST_F(Text, TexturesStayWithinTheTargetsPixelsYetAFramesTextsAreNeverMadeTwice) {
    const Rect box{0.0f, 0.0f, 400.0f, 300.0f};
    const Image first = drawn("score 0", pixels(24), box);
    const size_t budget = 400 * 300;
    // A new text every frame, as a running clock makes: the old ones give way.
    for (int i = 0; i < 40; ++i) {
        // Each pass has to be a frame of its own, because textures drawn in the current frame are
        // kept even over the budget.
        r().beginFrame();
        r().beginScreen();
        r().drawText("time " + std::to_string(100 + i), pixels(60), box);
        EXPECT_LE(r().textUsage().texturePixels, budget) << "frame " << i;
    }
    // The first text's texture was let go; drawn again it is set again, pixel for pixel.
    const size_t made = r().textUsage().texturesMade;
    EXPECT_TRUE(drawn("score 0", pixels(24), box).pixels == first.pixels);
    EXPECT_EQ(r().textUsage().texturesMade, made + 1);

    // One frame that needs more than the budget keeps all of it, so the next such frame makes none.
    const auto busyFrame = [&] {
        r().beginFrame();
        r().beginScreen();
        for (int i = 0; i < 12; ++i) {
            // The twelve lines overlap in the same box, which does not matter: only their textures
            // are counted and the picture is not read back.
            r().drawText("line " + std::to_string(i) + " of the page", pixels(48), box);
        }
    };
    busyFrame();
    EXPECT_GT(r().textUsage().texturePixels, budget);
    const size_t afterBusy = r().textUsage().texturesMade;
    // Two repeats show that neither the start of a frame nor going over budget again drops a
    // texture the frame is about to reuse.
    busyFrame();
    busyFrame();
    EXPECT_EQ(r().textUsage().texturesMade, afterBusy);
}

TEST_F(Text, IdleTexturesAreLetGoAndComeBackUnchanged) {
    const Rect top{0.0f, 0.0f, 400.0f, 100.0f};
    const Rect bottom{0.0f, 150.0f, 400.0f, 100.0f};
    const auto both = [&] {
        r().beginFrame();
        r().clear(Color::black());
        r().beginScreen();
        r().drawText("Level 3", pixels(30), top);
        r().drawText("Docked!", pixels(30), bottom);
        return test::readBack(r());
    };
    const Image before = both();
    // Three frames pass without "Level 3", which makes it idle by the measure given to
    // releaseIdleText, while "Docked!" is drawn in each.
    for (int i = 0; i < 3; ++i) {
        r().beginFrame();
        r().beginScreen();
        r().drawText("Docked!", pixels(30), bottom);
    }
    r().releaseIdleText(3);
    EXPECT_EQ(r().textUsage().textures, 1u) << "only the text drawn in the last three frames stays";
    // Unlike releaseIdleText, this drops recently drawn textures as well, so both texts must be
    // made anew for the final comparison.
    r().releaseTextTextures();
    EXPECT_EQ(r().textUsage().textures, 0u);
    EXPECT_EQ(r().textUsage().texturePixels, 0u);
    EXPECT_TRUE(both().pixels == before.pixels);
}

// Best fit tries a face at each size it bisects to; only a few stay open, and a text set again
// with a face opened anew is the same picture.
TEST_F(Text, BestFitKeepsFewFacesOpenAndSetsTextTheSameWithAReopenedOne) {
    TextStyle style = pixels(24);
    style.bestFit = true;
    style.minSize = 6.0f;
    style.maxSize = 200.0f;
    const Rect box{0.0f, 0.0f, 400.0f, 60.0f};
    TextStyle bold = pixels(20);
    bold.bold = true;
    const auto picture = [&] {
        r().beginFrame();
        r().clear(Color::black());
        r().beginScreen();
        r().drawText("Fits the box", style, box);
        r().drawText("and bold", bold, Rect{0.0f, 100.0f, 400.0f, 60.0f});
        return test::readBack(r());
    };
    const Image first = picture();
    // Forty heights, 20 to 293, make best fit settle on many different sizes. The limit on open
    // faces is checked after every draw, so it may not be exceeded even between frames.
    for (int h = 20; h < 300; h += 7) {
        r().beginFrame();
        r().beginScreen();
        r().drawText("Fits the box", style, Rect{0.0f, 0.0f, 400.0f, static_cast<float>(h)});
        EXPECT_LE(r().textUsage().openFonts, TextSystem::kOpenFonts);
    }
    // More faces opened in total than may be open at once means that some were closed on the way.
    EXPECT_GT(r().textUsage().fontsOpened, TextSystem::kOpenFonts);
    // Without this, picture() could reuse finished textures and never need a face again, and the
    // comparison would prove nothing about reopened ones.
    r().releaseTextTextures();
    const size_t opened = r().textUsage().fontsOpened;
    EXPECT_TRUE(picture().pixels == first.pixels);
    EXPECT_GT(r().textUsage().fontsOpened, opened) << "the faces were opened again";
}

TEST_F(Text, WorldSpaceTextScalesWithTheCameraAndTurns) {
    CameraView view; // 300 rows show 10 units: 30 pixels per unit
    // A black background stays below the threshold in inkOf, so only glyphs count as ink later on.
    view.background = Color::black();
    // Under a camera the size is in world units: 1 unit at 30 pixels per unit is set at 30 pixels.
    TextStyle style = pixels(1.0f);
    r().beginFrame();
    r().beginCamera(view);
    EXPECT_EQ(r().drawText("+", style, Rect{-1.0f, -1.0f, 2.0f, 2.0f}).fontSize, 30);
    // Half the size shows 5 units in 300 rows, or 60 pixels per unit, so the same text is set at
    // 60 pixels instead of being stretched from 30.
    view.orthographicSize = 2.5f;
    r().beginCamera(view);
    EXPECT_EQ(r().drawText("+", style, Rect{-1.0f, -1.0f, 2.0f, 2.0f}).fontSize, 60);

    // A long row of hyphens turned a quarter about the box centre stands upright.
    view.orthographicSize = 5.0f;
    style.hAlign = HAlign::Center;
    style.vAlign = VAlign::Middle;
    r().beginFrame();
    r().beginCamera(view);
    r().drawText("----------", style, Rect{-3.0f, -1.0f, 6.0f, 2.0f}, 90.0f);
    const Ink ink = inkOf(test::readBack(r()));
    ASSERT_TRUE(ink.any());
    // Unturned, the row would be far wider than tall, so a height above three times the width
    // shows that the turn took place.
    EXPECT_GT(ink.y1 - ink.y0, 3 * (ink.x1 - ink.x0));
    // The box is centred on world x 0, which is column 200, and a turn about its centre leaves the
    // ink there.
    EXPECT_NEAR((ink.x0 + ink.x1) / 2, 200, 4);
}

} // namespace
} // namespace qv
