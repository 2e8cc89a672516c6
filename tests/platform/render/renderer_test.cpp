/*
 * Draws small known scenes, reads the pixels back and compares them with colours and edges worked
 * out by hand, or with an earlier frame of the same scene. Each test makes its own renderer, so no
 * state passes from one test to another. A frame runs in a fixed order: beginFrame, then a clear,
 * a camera or screen space, then the draws, then the read-back. World space has y up and pixel
 * rows count down, so with the usual view of 10 units on a 200-pixel target, world (x, y) lands at
 * pixel (100 + 20x, 100 - 20y). The tests on copies and released rasters draw one scene several
 * times, because the renderer changes how it draws a steady sprite after the first time.
 */
#include "render_fixture.h"

#include "platform/core/log.h"
#include "platform/core/random.h"
#include "platform/render/draw_list.h"
#include "platform/render/particles.h"
#include "platform/render/renderer.h"

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>

namespace qv {
namespace {

using test::kBlack;
using test::kBlue;
using test::kGreen;
using test::kMagenta;
using test::kRed;
using test::kWhite;
using test::nearRgb;

// Pixel edges of a drawn quad, half-open: columns [x0, x1), rows [y0, y1).
struct PixelBox {
    // The far edges are one past the last pixel: for {120, 60, 160, 100} column 159 is the last
    // inside and column 160 the first outside, so the width is simply x1 - x0 = 40.
    int x0, y0, x1, y1;
};

::testing::AssertionResult filledExactly(const Image& image, PixelBox box, Pixel inside, Pixel outside) {
    // Each probe keeps one pixel of slack from the edge, so an edge that rounds a pixel either way
    // still passes. Box {120, 60, 160, 100} is probed inside at (121, 61), (158, 98) and the
    // centre (140, 80), and outside at columns 118 and 161 and rows 58 and 101. The box must
    // therefore stay two pixels clear of the image's border, or the outer probes fall off the
    // image.
    const int cx = (box.x0 + box.x1) / 2;
    const int cy = (box.y0 + box.y1) / 2;
    const struct {
        int x, y;
        bool in;
    } probes[] = {
        {box.x0 + 1, box.y0 + 1, true}, {box.x1 - 2, box.y1 - 2, true}, {cx, cy, true},
        {box.x0 - 2, cy, false},        {box.x1 + 1, cy, false},        {cx, box.y0 - 2, false},
        {cx, box.y1 + 1, false},
    };
    for (const auto& p : probes) {
        const Pixel want = p.in ? inside : outside;
        // The first probe that misses ends the check, so the message names one pixel. Colours
        // match within nearRgb's default of 3 levels a channel, and alpha is not compared.
        if (!nearRgb(image.at(p.x, p.y), want)) {
            return ::testing::AssertionFailure() << "pixel (" << p.x << "," << p.y << ") is "
                                                 << image.at(p.x, p.y) << ", expected " << want;
        }
    }
    return ::testing::AssertionSuccess();
}

// Checks the way from world or screen coordinates to pixels: camera position, zoom, viewport and
// pivot each move or scale the same kind of red quad, and the table holds the pixel box worked out
// for it.
TEST(Renderer, SpriteLandsWhereTheCameraSaysItShould) {
    struct Case {
        const char* name;
        CameraView view;
        bool screen;
        Vec2 position;
        Vec2 size;
        Vec2 pivot;
        PixelBox expected;
    };
    // 200x200 target; the default camera shows 10 world units top to bottom: 20 pixels per unit.
    CameraView base;
    // This is half the height of the view in world units, so 5 gives 10 units over 200 pixels.
    base.orthographicSize = 5.0f;
    base.background = Color::black();
    CameraView moved = base;
    moved.position = {2.0f, 1.0f};
    CameraView zoomed = base;
    // Half the height means twice the scale: 5 units over 200 pixels is 40 pixels per unit, so a 1
    // x 0.5 sprite covers 40 x 20 pixels.
    zoomed.orthographicSize = 2.5f;
    CameraView lowerHalf = base;
    lowerHalf.orthographicSize = 2.5f;
    // Viewport fractions count from the bottom of the target, so this is rows 100 to 199 with the
    // view's centre at row 150. Five units over 100 rows is again 20 pixels per unit, which puts a
    // 2-unit sprite on rows 130 to 169.
    lowerHalf.viewport = {0.0f, 0.0f, 1.0f, 0.5f};
    // Worked for the first row: the centre (2, 1) lands at pixel (100 + 40, 100 - 20) = (140, 80),
    // and 2 units are 40 pixels, so the box runs from 120 to 160 and from 60 to 100. With the
    // pivot at the bottom left, the same point is the quad's lower left corner instead, and the
    // box grows right and up from it.
    const Case cases[] = {
        {"centred pivot", base, false, {2.0f, 1.0f}, {2.0f, 2.0f}, {0.5f, 0.5f}, {120, 60, 160, 100}},
        {"bottom-left pivot", base, false, {2.0f, 1.0f}, {2.0f, 2.0f}, {0.0f, 0.0f}, {140, 40, 180, 80}},
        {"camera follows the sprite",
         moved,
         false,
         {2.0f, 1.0f},
         {2.0f, 2.0f},
         {0.5f, 0.5f},
         {80, 80, 120, 120}},
        {"zoomed in", zoomed, false, {-1.0f, -1.0f}, {1.0f, 0.5f}, {0.5f, 0.5f}, {40, 130, 80, 150}},
        {"viewport in the lower half",
         lowerHalf,
         false,
         {0.0f, 0.0f},
         {2.0f, 2.0f},
         {0.5f, 0.5f},
         {80, 130, 120, 170}},
        // Screen space: pixels, y down, but the pivot is still the visual bottom-left.
        {"screen space", base, true, {50.0f, 50.0f}, {20.0f, 10.0f}, {0.0f, 0.0f}, {50, 40, 70, 50}},
    };
    auto r = test::offscreen(200, 200);
    ASSERT_TRUE(r);
    for (const Case& c : cases) {
        r->beginFrame();
        // Clears the whole target, because the screen-space case starts no camera and the
        // lower-half camera covers only part of the picture. The outside probes then find black
        // whichever way the case draws.
        r->clear(Color::black());
        if (c.screen) {
            r->beginScreen();
        } else {
            r->beginCamera(c.view);
        }
        SpriteDraw s;
        s.texture = r->whiteTexture();
        s.position = c.position;
        s.size = c.size;
        s.pivot = c.pivot;
        s.color = Color(1.0f, 0.0f, 0.0f);
        r->drawSprite(s);
        EXPECT_TRUE(filledExactly(test::readBack(*r), c.expected, kRed, kBlack)) << c.name;
    }
}

// Each quadrant of the picture has its own colour, so every turn, mirror or half-picture scroll in
// the table gives a recognisable arrangement of the four. The order of the steps matters: scroll
// and flip act on the picture, and the turn acts on the result.
TEST(Renderer, RotationIsCounterClockwiseAndFlipsMirror) {
    // demo/quadrants: red top-left, green top-right, blue bottom-left, white bottom-right. Drawn
    // 80x80 pixels in the middle of a 200x200 target; the table gives the four quadrants' colours
    // on screen.
    struct Case {
        const char* name;
        const char* texture;
        float rotation;
        bool flipX;
        bool flipY;
        Vec2 size;
        Vec2 uvOffset;
        Color tint;
        Pixel tl, tr, bl, br;
    };
    // White is the neutral tint, since the tint multiplies each channel: red times white stays
    // red, while green times a red tint is black.
    const Color none = Color::white();
    // Worked for "flip x then +90": the flip gives green, red over white, blue, and the
    // counter-clockwise turn moves the top right corner to the top left, giving red, blue over
    // green, white. Turning first would give white, green over blue, red. A half-picture scroll
    // swaps the halves just as a flip does, so "u offset mirrored" comes out upright again.
    const Case cases[] = {
        {"upright", "demo/quadrants", 0.0f, false, false, {4, 4}, {}, none, kRed, kGreen, kBlue, kWhite},
        {"svg upright",
         "demo/quadrants.svg",
         0.0f,
         false,
         false,
         {4, 4},
         {},
         none,
         kRed,
         kGreen,
         kBlue,
         kWhite},
        {"+90 turns left",
         "demo/quadrants",
         90.0f,
         false,
         false,
         {4, 4},
         {},
         none,
         kGreen,
         kWhite,
         kRed,
         kBlue},
        {"-90 turns right",
         "demo/quadrants",
         -90.0f,
         false,
         false,
         {4, 4},
         {},
         none,
         kBlue,
         kRed,
         kWhite,
         kGreen},
        {"180", "demo/quadrants", 180.0f, false, false, {4, 4}, {}, none, kWhite, kBlue, kGreen, kRed},
        {"flip x", "demo/quadrants", 0.0f, true, false, {4, 4}, {}, none, kGreen, kRed, kWhite, kBlue},
        {"flip y", "demo/quadrants", 0.0f, false, true, {4, 4}, {}, none, kBlue, kWhite, kRed, kGreen},
        {"negative width mirrors",
         "demo/quadrants",
         0.0f,
         false,
         false,
         {-4, 4},
         {},
         none,
         kGreen,
         kRed,
         kWhite,
         kBlue},
        // The flip happens in the picture, before the turn.
        {"flip x then +90",
         "demo/quadrants",
         90.0f,
         true,
         false,
         {4, 4},
         {},
         none,
         kRed,
         kBlue,
         kGreen,
         kWhite},
        {"tint multiplies",
         "demo/quadrants",
         0.0f,
         false,
         false,
         {4, 4},
         {},
         Color(1, 0, 0),
         kRed,
         kBlack,
         kBlack,
         kRed},
        {"half alpha over black",
         "demo/quadrants",
         0.0f,
         false,
         false,
         {4, 4},
         {},
         Color(1, 1, 1, 0.5f),
         Pixel{128, 0, 0, 255},
         Pixel{0, 128, 0, 255},
         Pixel{0, 0, 128, 255},
         Pixel{128, 128, 128, 255}},
        // Scrolling half a picture right-to-left, and upwards.
        {"u offset half",
         "demo/quadrants",
         0.0f,
         false,
         false,
         {4, 4},
         {0.5f, 0.0f},
         none,
         kGreen,
         kRed,
         kWhite,
         kBlue},
        {"v offset half",
         "demo/quadrants",
         0.0f,
         false,
         false,
         {4, 4},
         {0.0f, 0.5f},
         none,
         kBlue,
         kWhite,
         kRed,
         kGreen},
        {"u offset with a turn",
         "demo/quadrants",
         90.0f,
         false,
         false,
         {4, 4},
         {0.5f, 0.0f},
         none,
         kRed,
         kBlue,
         kGreen,
         kWhite},
        {"u offset with a half turn",
         "demo/quadrants",
         180.0f,
         false,
         false,
         {4, 4},
         {0.5f, 0.0f},
         none,
         kBlue,
         kWhite,
         kRed,
         kGreen},
        {"u offset mirrored",
         "demo/quadrants",
         0.0f,
         true,
         false,
         {4, 4},
         {0.5f, 0.0f},
         none,
         kRed,
         kGreen,
         kBlue,
         kWhite},
        {"v offset with -90",
         "demo/quadrants",
         -90.0f,
         false,
         false,
         {4, 4},
         {0.0f, 0.5f},
         none,
         kRed,
         kBlue,
         kGreen,
         kWhite},
    };
    auto r = test::offscreen(200, 200);
    ASSERT_TRUE(r);
    CameraView view;
    view.orthographicSize = 5.0f;
    view.background = Color::black();
    for (const Case& c : cases) {
        r->beginFrame();
        r->beginCamera(view);
        SpriteDraw s;
        s.texture = r->loadTexture(c.texture);
        // A picture that is not found still gets a valid handle and draws the checker, so the test
        // stops here rather than report wrong quadrant colours.
        ASSERT_FALSE(r->textureInfo(s.texture).missing) << c.texture;
        s.size = c.size;
        s.rotation = c.rotation;
        s.flipX = c.flipX;
        s.flipY = c.flipY;
        s.uvOffset = c.uvOffset;
        s.color = c.tint;
        r->drawSprite(s);
        const Image image = test::readBack(*r);
        // Four units are 80 pixels, so the quad covers 60 to 140 both ways and its quadrants meet
        // at (100, 100). Probing at 80 and 120 hits the middle of each quadrant, far from filtered
        // edges, and column 55 lies just outside the quad.
        EXPECT_TRUE(nearRgb(image.at(80, 80), c.tl)) << c.name << " top-left";
        EXPECT_TRUE(nearRgb(image.at(120, 80), c.tr)) << c.name << " top-right";
        EXPECT_TRUE(nearRgb(image.at(80, 120), c.bl)) << c.name << " bottom-left";
        EXPECT_TRUE(nearRgb(image.at(120, 120), c.br)) << c.name << " bottom-right";
        EXPECT_TRUE(nearRgb(image.at(55, 100), kBlack)) << c.name << " outside the quad";
    }
}

// An offset counts in whole pictures and wraps both ways. One band is a quarter of the picture, so
// 0.25 starts at red, -0.25 starts at blue, and 1.5 shows the same as 0.5, starting at green.
TEST(Renderer, TextureOffsetWrapsAroundAndSourceRectPicksAPart) {
    // demo/bands: four 16-pixel bands, black, red, green, blue, from left to right.
    const Pixel grey{90, 90, 90, 255};
    struct Case {
        float offset;
        Pixel bands[4];
    };
    const Case cases[] = {
        {0.0f, {kBlack, kRed, kGreen, kBlue}},
        {0.25f, {kRed, kGreen, kBlue, kBlack}},
        {-0.25f, {kBlue, kBlack, kRed, kGreen}},
        {1.5f, {kGreen, kBlue, kBlack, kRed}},
    };
    auto r = test::offscreen(200, 200);
    ASSERT_TRUE(r);
    CameraView view;
    // Grey is none of the band colours, so the background cannot be mistaken for the black band at
    // an end of the quad.
    view.background = Color::fromBytes(grey.r, grey.g, grey.b);
    const TextureHandle bands = r->loadTexture("demo/bands");
    for (const Case& c : cases) {
        r->beginFrame();
        r->beginCamera(view);
        SpriteDraw s;
        s.texture = bands;
        s.size = {8.0f, 2.0f}; // 160x40 pixels from x = 20
        s.uvOffset = {c.offset, 0.0f};
        r->drawSprite(s);
        const Image image = test::readBack(*r);
        for (int i = 0; i < 4; ++i) {
            // The quad is 160 pixels wide, so each band takes 40 and the probes at 40, 80, 120 and
            // 160 sit in the band centres.
            EXPECT_TRUE(nearRgb(image.at(40 + 40 * i, 100), c.bands[i]))
                << "offset " << c.offset << " band " << i;
        }
        EXPECT_TRUE(nearRgb(image.at(10, 100), grey));
    }

    // The source rectangle is in the picture's own pixels: the green band alone fills the quad.
    r->beginFrame();
    r->beginCamera(view);
    SpriteDraw s;
    s.texture = bands;
    s.size = {8.0f, 2.0f};
    // The third band starts at 2 * 16 = 32. The probes at 24 and 176 are close to the quad's ends
    // at 20 and 180, where a source rectangle that is too wide would show red or blue.
    s.source = Rect{32.0f, 0.0f, 16.0f, 16.0f};
    r->drawSprite(s);
    const Image image = test::readBack(*r);
    for (int x : {24, 100, 176}) {
        EXPECT_TRUE(nearRgb(image.at(x, 100), kGreen)) << x;
    }
}

TEST(Renderer, ViewportLetterboxingLeavesBarsInTheBackground) {
    // A backdrop camera clears the whole target in the bar colour; the game camera draws into a
    // smaller viewport. A sprite far larger than the view must stay inside it.
    const Pixel bar{20, 20, 20, 255};
    const Pixel sky{0, 0, 255, 255};
    struct Case {
        const char* name;
        Rect viewport;
        PixelBox inside;
    };
    // Rows for the letterbox: 600 * 0.125 = 75 and 75 + 600 * 0.75 = 525. Columns for the
    // pillarbox: 300 * 0.1 = 30 and 30 + 300 * 0.8 = 270.
    const Case cases[] = {
        {"letterbox", {0.0f, 0.125f, 1.0f, 0.75f}, {0, 75, 300, 525}},
        {"pillarbox", {0.1f, 0.0f, 0.8f, 1.0f}, {30, 0, 270, 600}},
    };
    auto r = test::offscreen(300, 600);
    ASSERT_TRUE(r);
    for (const Case& c : cases) {
        r->beginFrame();
        CameraView backdrop;
        backdrop.background = Color::fromBytes(bar.r, bar.g, bar.b);
        // The backdrop must come before the game camera. It keeps the default viewport and clears
        // the bars too, so begun second it would wipe the game's picture.
        r->beginCamera(backdrop);
        CameraView game;
        game.viewport = c.viewport;
        game.background = Color::fromBytes(sky.r, sky.g, sky.b);
        r->beginCamera(game);
        SpriteDraw tall;
        tall.texture = r->whiteTexture();
        tall.size = {1.0f, 100.0f};
        r->drawSprite(tall);
        SpriteDraw wide = tall;
        wide.size = {100.0f, 1.0f};
        r->drawSprite(wide);
        // This circle alone covers the whole view, so filled shapes as well as sprites have to be
        // cut off at the viewport's edge for the bars to survive.
        r->fillCircle({4.0f, 4.0f}, 50.0f, Color(1.0f, 1.0f, 1.0f));

        const Image image = test::readBack(*r);
        const PixelBox& in = c.inside;
        // Just inside every edge of the viewport is drawn; just outside is bar.
        const int cx = (in.x0 + in.x1) / 2;
        const int cy = (in.y0 + in.y1) / 2;
        // These probes allow no slack, unlike filledExactly: for the letterbox (150, 75) and (150,
        // 524) are the first and last rows inside and must be white, while rows 74 and 525 must
        // already be bar.
        EXPECT_TRUE(nearRgb(image.at(cx, in.y0), kWhite)) << c.name;
        EXPECT_TRUE(nearRgb(image.at(cx, in.y1 - 1), kWhite)) << c.name;
        EXPECT_TRUE(nearRgb(image.at(in.x0, cy), kWhite)) << c.name;
        EXPECT_TRUE(nearRgb(image.at(in.x1 - 1, cy), kWhite)) << c.name;
        // A top edge above 0 means the letterbox, the other case having its bars at the sides. The
        // branch also keeps the probes on the image, since the letterbox has no column in.x0 - 1.
        if (in.y0 > 0) {
            EXPECT_TRUE(nearRgb(image.at(cx, in.y0 - 1), bar)) << c.name << " top bar";
            EXPECT_TRUE(nearRgb(image.at(cx, in.y1), bar)) << c.name << " bottom bar";
            EXPECT_TRUE(nearRgb(image.at(5, 5), bar)) << c.name;
        } else {
            EXPECT_TRUE(nearRgb(image.at(in.x0 - 1, cy), bar)) << c.name << " left bar";
            EXPECT_TRUE(nearRgb(image.at(in.x1, cy), bar)) << c.name << " right bar";
        }
    }
}

// The name is asked for twice and drawn twice, which covers both places where a second warning
// could arise. The two loads must share one handle.
TEST(Renderer, MissingTextureWarnsOnceAndDrawsTheChecker) {
    // The capture has to exist before the first load, since that is when the warning is written.
    LogCapture log;
    auto r = test::offscreen(128, 128);
    ASSERT_TRUE(r);
    const TextureHandle a = r->loadTexture("demo/no_such_sprite");
    const TextureHandle b = r->loadTexture("demo/no_such_sprite");
    EXPECT_EQ(a, b);
    EXPECT_TRUE(a.valid());
    EXPECT_TRUE(r->textureInfo(a).missing);
    r->beginFrame();
    r->clear(Color(0.5f, 0.5f, 0.5f));
    r->beginScreen();
    for (int i = 0; i < 2; ++i) {
        SpriteDraw s;
        s.texture = a;
        // Rows count down, but the pivot is still the visual bottom left, so the quad stands on
        // row 64 and covers rows and columns 0 to 63.
        s.position = {0.0f, 64.0f};
        s.size = {64.0f, 64.0f};
        s.pivot = {0.0f, 0.0f};
        s.source = Rect{0.0f, 0.0f, 1.0f, 1.0f}; // ignored: the whole checker shows
        r->drawSprite(s);
    }
    int warnings = 0;
    for (const LogLine& line : log.lines()) {
        warnings += line.text == "RENDER: [demo/no_such_sprite] texture not found" ? 1 : 0;
    }
    EXPECT_EQ(warnings, 1);
    // The loop above counts the exact message, and this counts warnings of any text, so a second
    // complaint in other words fails as well.
    EXPECT_EQ(log.count(LogLevel::Warning), 1);
    const Image image = test::readBack(*r);
    // The probes fit squares of 8 pixels with magenta where column plus row of the square is even:
    // (12, 4) is square (1, 0), black, and (60, 60) is square (7, 7), magenta. Column 70 is past
    // the 64-pixel quad and shows the clear colour, 0.5 * 255 rounded to 128.
    EXPECT_TRUE(nearRgb(image.at(4, 4), kMagenta));
    EXPECT_TRUE(nearRgb(image.at(12, 4), kBlack));
    EXPECT_TRUE(nearRgb(image.at(12, 12), kMagenta));
    EXPECT_TRUE(nearRgb(image.at(60, 60), kMagenta));
    EXPECT_TRUE(nearRgb(image.at(70, 10), Pixel{128, 128, 128, 255}));
}

// A NUL cuts a path short: "\0x" would name the sprite folder itself, which opens as a file of a
// size near 2^63. Such names are refused and draw the checker; nothing is read.
TEST(Renderer, SpriteNamesWithControlCharactersAreRefused) {
    LogCapture log;
    auto r = test::offscreen(64, 64);
    ASSERT_TRUE(r);
    // The explicit lengths keep the NUL inside the string, as building it from the bare literal
    // would stop there: the first name would be empty and the second just "demo". The newline name
    // needs no length.
    for (const std::string& name : {std::string("\0x", 2), std::string("demo\0/x", 7), std::string("a\nb")}) {
        const TextureHandle t = r->loadTexture(name);
        EXPECT_TRUE(t.valid());
        EXPECT_TRUE(r->textureInfo(t).missing);
    }
    // The message spells a control character as a hexadecimal escape, so a NUL cannot end the line
    // early and a newline cannot split it in two.
    EXPECT_TRUE(
        log.has(LogLevel::Warning, "RENDER: [\\x00x] not a sprite name: it holds a control character"));
    EXPECT_TRUE(
        log.has(LogLevel::Warning, "RENDER: [a\\x0Ab] not a sprite name: it holds a control character"));
}

TEST(Renderer, PicturesBesideTheTextResourcesLoadByTheirResourcePath) {
    LogCapture log;
    auto r = test::offscreen(64, 64);
    ASSERT_TRUE(r);
    // assets/resources/AnswerImages/peptide_bond.svg: no sprite of that name, a resource picture.
    const TextureInfo info = r->textureInfo(r->loadTexture("AnswerImages/peptide_bond"));
    EXPECT_FALSE(info.missing);
    EXPECT_TRUE(info.vector);
    // Finding the picture by its resource path must not first log it as a missing sprite. The
    // count is taken before the next lookup, which asks for a name that does not exist.
    EXPECT_EQ(log.count(LogLevel::Warning), 0);
    EXPECT_TRUE(r->textureInfo(r->loadTexture("AnswerImages/no_such_picture")).missing);
}

// Walks outward from the centre along rays 7 degrees apart and notes where the light disc fades
// into the black background. The place of the rim checks the size, and the width of the fade
// checks the sharpness.
TEST(Renderer, SvgStaysSharpWhenDrawnLarge) {
    // demo/disc is a 16x16 circle; drawn 160 pixels wide it must be rasterised anew, not blown up:
    // its rim is about one pixel wide and lies on the true radius all round.
    auto r = test::offscreen(200, 200);
    ASSERT_TRUE(r);
    r->beginFrame();
    r->clear(Color::black());
    r->beginScreen();
    SpriteDraw s;
    s.texture = r->loadTexture("demo/disc");
    ASSERT_EQ(r->textureInfo(s.texture).size, (PixelSize{16, 16}));
    EXPECT_EQ(r->textureInfo(s.texture).rasterCount, 0) << "loading an SVG rasterises nothing yet";
    s.position = {100.0f, 100.0f};
    s.size = {160.0f, 160.0f};
    r->drawSprite(s);
    // One raster, at the size drawn (none at 1:1).
    EXPECT_EQ(r->textureInfo(s.texture).rasterCount, 1);
    const Image image = test::readBack(*r);
    for (int deg = 0; deg < 360; deg += 7) {
        const float a = static_cast<float>(deg) * kDegToRad;
        // A value of -1 means the level has not been met yet. A ray that never darkens keeps rim
        // at -1 and so fails the comparison with 80.
        float rim = -1.0f;
        float softStart = -1.0f;
        float softEnd = -1.0f;
        // The walk starts well inside the radius of 160 / 2 = 80 and stops before 95, which keeps
        // every sample on the 200-pixel target. Quarter-pixel steps measure the fade more finely
        // than whole pixels would.
        for (float d = 60.0f; d < 95.0f; d += 0.25f) {
            const Pixel p = image.at(static_cast<int>(100.0f + d * std::cos(a)),
                                     static_cast<int>(100.0f + d * std::sin(a)));
            if (softStart < 0.0f && p.r < 230) {
                softStart = d;
            }
            if (rim < 0.0f && p.r < 128) {
                rim = d;
            }
            if (softEnd < 0.0f && p.r < 25) {
                softEnd = d;
            }
        }
        EXPECT_NEAR(rim, 80.0f, 1.6f) << deg << " degrees";
        // The fade is measured from the first sample below 230 to the first below 25. Stretching a
        // 16-pixel raster tenfold would smear the rim over several pixels and break the limit of
        // 3.
        EXPECT_LE(softEnd - softStart, 3.0f) << deg << " degrees";
    }
}

TEST(Renderer, ShapesCoverWhatTheyShould) {
    auto r = test::offscreen(200, 200);
    ASSERT_TRUE(r);
    CameraView view; // 20 pixels per unit, origin at pixel (100, 100)
    view.background = Color::black();
    const Color white = Color::white();

    r->beginFrame();
    r->beginCamera(view);
    r->fillCircle({0.0f, 0.0f}, 2.0f, white);
    Image image = test::readBack(*r);
    // Radius 40 pixels. SDL's software triangles may lose a pixel at the rim, so probe 2 from it.
    EXPECT_TRUE(nearRgb(image.at(137, 100), kWhite));
    EXPECT_TRUE(nearRgb(image.at(142, 100), kBlack));
    // On the diagonal both offsets count: (125, 125) is about 35 pixels from the centre and (73,
    // 73) about 38, both inside the radius of 40, while (130, 130) is about 42 and outside. A
    // square of the same width would fail that last probe.
    EXPECT_TRUE(nearRgb(image.at(125, 125), kWhite));
    EXPECT_TRUE(nearRgb(image.at(73, 73), kWhite));
    EXPECT_TRUE(nearRgb(image.at(130, 130), kBlack));

    r->beginFrame();
    r->beginCamera(view);
    // Line ends are in world units but the width is in pixels, so 6 stays 6 at any zoom. This line
    // lies along row 100 - 0.25 * 20 = 95 and the next one along column 140. Each is counted
    // across its width at a spot the other does not reach.
    r->drawLine({-3.0f, 0.25f}, {3.0f, 0.25f}, 6.0f, white);
    r->drawLine({2.0f, -4.0f}, {2.0f, 4.0f}, 1.0f, white);
    image = test::readBack(*r);
    int thick = 0;
    for (int y = 80; y < 110; ++y) {
        thick += image.at(100, y).r > 128 ? 1 : 0;
    }
    EXPECT_NEAR(thick, 6, 1) << "line width is in pixels";
    int thin = 0;
    for (int x = 130; x < 150; ++x) {
        thin += image.at(x, 150).r > 128 ? 1 : 0;
    }
    EXPECT_EQ(thin, 1);

    r->beginFrame();
    r->beginCamera(view);
    // The corners land at pixels (100, 100), (140, 100) and (100, 60). Probe (110, 90) is world
    // (0.5, 0.5), inside the slanted edge x + y = 2, and (130, 70) is (1.5, 1.5), beyond it.
    const Vec2 triangle[] = {{0.0f, 0.0f}, {2.0f, 0.0f}, {0.0f, 2.0f}};
    r->fillPolygon(triangle, white);
    // The centre is pixel (40, 160) and the radius 20 pixels, so the ring passes through (60, 160)
    // and (40, 140). With a width of 3 it must have ended before column 65.
    r->drawCircle({-3.0f, -3.0f}, 1.0f, 3.0f, white);
    image = test::readBack(*r);
    EXPECT_TRUE(nearRgb(image.at(110, 90), kWhite));
    EXPECT_TRUE(nearRgb(image.at(130, 70), kBlack));
    EXPECT_TRUE(nearRgb(image.at(40, 160), kBlack)) << "outline leaves the middle empty";
    EXPECT_TRUE(nearRgb(image.at(60, 160), kWhite)) << "outline ring on the radius";
    EXPECT_TRUE(nearRgb(image.at(40, 140), kWhite)) << "outline ring on the radius";
    EXPECT_TRUE(nearRgb(image.at(65, 160), kBlack)) << "outline is only 3 pixels wide";

    // Per-vertex colour: red on the left edge blending to blue on the right.
    r->beginFrame();
    r->beginCamera(view);
    const Color red(1, 0, 0);
    const Color blue(0, 0, 1);
    const Vertex quad[] = {{{-4, -1}, red, {}}, {{4, -1}, blue, {}}, {{4, 1}, blue, {}}, {{-4, 1}, red, {}}};
    // Two triangles share the diagonal from vertex 0 to vertex 2, and together they cover the
    // quad.
    const int indices[] = {0, 1, 2, 0, 2, 3};
    r->drawTriangles(quad, indices);
    image = test::readBack(*r);
    // The quad spans columns 20 to 180, so column 25 is 5/160 of the way across: red is about 247
    // and blue about 8. Column 100 is halfway, with both near 128.
    EXPECT_GT(image.at(25, 100).r, 230);
    EXPECT_LT(image.at(25, 100).b, 25);
    EXPECT_GT(image.at(175, 100).b, 230);
    EXPECT_NEAR(image.at(100, 100).r, 128, 8);
    EXPECT_NEAR(image.at(100, 100).b, 128, 8);
    // The quad has vertices 0 to 3, so index 7 has no vertex behind it.
    const int bad[] = {0, 1, 7};
    r->drawTriangles(quad, bad); // refused, not read out of range
}

TEST(Renderer, RepeatedDrawsLookTheSameAsTheFirst) {
    // From the second frame on, the software renderer draws steady sprites and particles from
    // ready-made scaled and tinted copies; the picture must not change when it does.
    auto r = test::offscreen(200, 200);
    ASSERT_TRUE(r);
    const TextureHandle quadrants = r->loadTexture("demo/quadrants");
    const TextureHandle key = r->loadTexture("demo/key");
    ParticleSettings settings;
    // One burst of 60 motionless particles with a very long life gives a still picture. Any change
    // from frame to frame then comes from the way it is drawn, not from the particles.
    settings.rateOverTime = 0.0f;
    settings.bursts = {{0.0f, 60}};
    settings.lifetimeMin = settings.lifetimeMax = 100.0f;
    settings.speedMin = settings.speedMax = 0.0f;
    settings.spawnRadius = 3.0f;
    settings.sizeMin = 0.3f;
    settings.sizeMax = 0.6f;
    settings.startColor = Color(1.0f, 0.6f, 0.2f, 0.8f);
    Random rng(5);
    // The emitter draws its numbers from rng through a reference, so rng must be declared first
    // and outlive it. The fixed seed gives the same particles on every run.
    ParticleEmitter sparks(settings, [&rng] { return rng.unit(); });
    sparks.play();
    // Updated once, outside the frame function: an update inside it would advance the particles
    // between the frames being compared.
    sparks.update(0.01f);
    auto frame = [&] {
        r->beginFrame();
        CameraView view;
        view.background = Color(0.1f, 0.1f, 0.1f);
        r->beginCamera(view);
        SpriteDraw a;
        a.texture = quadrants;
        a.position = {-2.5f, 2.5f};
        a.size = {3.3f, 2.1f};
        a.color = Color(0.9f, 0.5f, 1.0f, 0.7f);
        r->drawSprite(a);
        SpriteDraw b = a;
        b.texture = key;
        b.position = {2.0f, 2.0f};
        b.size = {3.0f, 3.0f};
        b.color = Color(1.0f, 1.0f, 1.0f, 0.5f);
        r->drawSprite(b);
        SpriteDraw c = a;
        c.position = {-2.0f, -2.0f};
        c.source = Rect{0.0f, 32.0f, 32.0f, 32.0f};
        c.rotation = 30.0f;
        c.flipX = true;
        r->drawSprite(c);
        r->drawParticles(sparks);
        return test::readBack(*r);
    };
    const Image first = frame();
    const Image second = frame();
    const Image third = frame();
    int differing = 0;
    int worst = 0;
    for (int y = 0; y < first.height; ++y) {
        for (int x = 0; x < first.width; ++x) {
            const Pixel p = first.at(x, y);
            const Pixel q = second.at(x, y);
            // Pixel channels are widened to int before subtracting, so the difference can go below
            // zero without wrapping, and the largest of the three channels stands for the pixel.
            const int d = std::max({std::abs(p.r - q.r), std::abs(p.g - q.g), std::abs(p.b - q.b)});
            worst = std::max(worst, d);
            differing += d > 3 ? 1 : 0;
            // The second and third frames must match exactly. The tolerance is only for the step
            // from the first draw to the copies.
            EXPECT_EQ(q, third.at(x, y));
        }
    }
    // Resampling rounds a little differently at edges; nothing else may move or change colour.
    EXPECT_LE(differing, first.width * first.height / 200) << "worst channel difference " << worst;
}

TEST(Renderer, ReadyMadeCopiesStayWithinThreeScreensOfTheTarget) {
    // Many steady sprites, each in a tint of its own, are each given a copy on their second draw;
    // the copies held never pass three screens of the target's pixels (at least 1 M pixels).
    struct Case {
        int w, h;
        size_t budget;
    };
    // Three screens of 200 x 200 are only 120,000 pixels, so the floor of 2^20 = 1,048,576 applies
    // to the first case. The second is above the floor and gets 3 * 1,000,000.
    for (const Case c : {Case{200, 200, size_t{1} << 20}, Case{1000, 1000, size_t{3000000}}}) {
        auto r = test::offscreen(c.w, c.h);
        ASSERT_TRUE(r);
        const TextureHandle quadrants = r->loadTexture("demo/quadrants");
        const float side = static_cast<float>(c.w) * 0.7f;
        // Enough sprites to fill the budget three times over. On the small target a copy is 140 *
        // 140 = 19,600 pixels and 161 sprites are drawn; on the large one 700 * 700 = 490,000
        // pixels and 19 sprites.
        const int sprites = static_cast<int>(3 * c.budget / static_cast<size_t>(side * side)) + 1;
        // The first pass only makes each tint known, and the second draws it again, which is when
        // its copy is made.
        for (int pass = 0; pass < 2; ++pass) {
            for (int i = 0; i < sprites; ++i) {
                r->beginFrame();
                r->beginScreen();
                SpriteDraw s;
                s.texture = quadrants;
                s.position = {static_cast<float>(c.w) / 2.0f, static_cast<float>(c.h) / 2.0f};
                s.size = {side, side};
                // A tint of its own for each: red and green step by whole levels.
                s.color = Color(static_cast<float>(255 - i % 128) / 255.0f,
                                static_cast<float>(255 - i / 128) / 255.0f, 1.0f, 0.8f);
                r->drawSprite(s);
            }
        }
        const TextureUsage usage = r->textureUsage();
        // Without this the budget check below would also pass if no copy were held at all.
        EXPECT_GT(usage.copyPixels, 0u) << c.w << "x" << c.h;
        EXPECT_LE(usage.copyPixels, c.budget) << c.w << "x" << c.h;
        // More were made than fit (the rest were let go), nearly one for each sprite: two keys
        // meeting in a slot of the request table only delay a copy.
        const auto copyPixels = static_cast<size_t>(side) * static_cast<size_t>(side);
        // Copies made over the whole run, counted in pixels, must exceed the budget, which shows
        // that some were dropped. In the small case 53 copies fit, so at least 54 must have been
        // made.
        EXPECT_GT(usage.copiesMade * copyPixels, c.budget) << c.w << "x" << c.h;
        // Whole-number form of "at least 90 percent": 161 sprites need 145 copies, and 19 sprites
        // need 18.
        EXPECT_GE(usage.copiesMade * 10, static_cast<size_t>(sprites) * 9) << c.w << "x" << c.h;
    }
}

TEST(Renderer, ReleasedRastersComeBackFromTheirFilesUnchanged) {
    // A lost rendering device (Android drops its GL context) takes every texture; the store keeps no
    // pixels of its own and makes them again from the picture files when they are next drawn.
    auto r = test::offscreen(160, 120);
    ASSERT_TRUE(r);
    const TextureHandle png = r->loadTexture("demo/quadrants");
    const TextureHandle svg = r->loadTexture("demo/key");
    auto frame = [&] {
        r->beginFrame();
        r->clear(Color(0.2f, 0.3f, 0.4f));
        r->beginScreen();
        SpriteDraw a;
        a.texture = png;
        a.position = {45.0f, 60.0f};
        a.size = {70.0f, 50.0f};
        r->drawSprite(a);
        SpriteDraw b = a;
        b.texture = svg;
        b.position = {115.0f, 60.0f};
        b.size = {60.0f, 90.0f};
        b.color = Color(1.0f, 0.8f, 0.6f, 0.9f);
        r->drawSprite(b);
        return test::readBack(*r);
    };
    const Image before = frame();
    // The handles outlive the rasters: the next frame draws with the same png and svg handles and
    // never calls loadTexture again.
    r->releaseTextureRasters();
    EXPECT_EQ(r->textureInfo(svg).rasterCount, 0);
    EXPECT_EQ(r->textureInfo(png).rasterCount, 0);
    const Image after = frame();
    EXPECT_EQ(r->textureInfo(svg).rasterCount, 1);
    EXPECT_FALSE(r->textureInfo(svg).missing);
    ASSERT_EQ(before.pixels.size(), after.pixels.size());
    // No tolerance here: both frames are a first draw from fresh rasters, so every byte must
    // agree.
    EXPECT_TRUE(before.pixels == after.pixels);
}

TEST(Renderer, OnlyPicturesNotDrawnLatelyAreLetGo) {
    // After a scene change the render service lets go of what the new scene has not drawn in its
    // first frames; what it draws stays, and what comes back later is made again as it was.
    auto r = test::offscreen(120, 60);
    ASSERT_TRUE(r);
    const TextureHandle kept = r->loadTexture("demo/key");
    const TextureHandle idle = r->loadTexture("demo/disc");
    auto frame = [&](bool both) {
        r->beginFrame();
        r->clear(Color::black());
        r->beginScreen();
        SpriteDraw s;
        s.texture = kept;
        s.position = {30.0f, 30.0f};
        s.size = {40.0f, 40.0f};
        r->drawSprite(s);
        if (both) {
            s.texture = idle;
            s.position = {90.0f, 30.0f};
            r->drawSprite(s);
        }
        return test::readBack(*r);
    };
    const Image first = frame(true);
    frame(false);
    frame(false);
    // The idle picture was last drawn two frames ago, in the first of three frames, and a span of
    // 2 is enough to let it go. The kept one was drawn in the current frame.
    r->releaseIdleTextureRasters(2);
    EXPECT_EQ(r->textureInfo(kept).rasterCount, 1);
    EXPECT_EQ(r->textureInfo(idle).rasterCount, 0);
    r->releaseIdleTextureRasters(3); // drawn this frame: kept whatever the span
    EXPECT_EQ(r->textureInfo(kept).rasterCount, 1);
    const Image again = frame(true);
    EXPECT_EQ(r->textureInfo(idle).rasterCount, 1);
    // Only the right half is compared, where the returning picture covers columns 70 to 109. The
    // kept picture on the left has been drawn in every frame and may by now come from a ready-made
    // copy, which can round differently.
    for (int x = 60; x < 120; ++x) {
        for (int y = 0; y < 60; ++y) {
            ASSERT_EQ(again.at(x, y), first.at(x, y)) << x << "," << y;
        }
    }
}

TEST(Renderer, QuarterTurnsAndStretchedPartsFromCopiesMatchTheFirstDraw) {
    // Steady quarter-turned or mirrored sprites come from a copy turned once, and a sliced
    // picture's stretched parts are axis-aligned copies; from the second frame on they must look as
    // the first frame's rotated copies and plain stretches did. A turned copy may land a pixel away
    // (SDL rounds a rotated copy's corner its own way), so each pixel is matched within one pixel;
    // a turn the wrong way or a lost mirror moves whole quadrants of the picture and fails.
    auto r = test::offscreen(200, 200);
    ASSERT_TRUE(r);
    const TextureHandle quadrants = r->loadTexture("demo/quadrants");
    struct Turned {
        Vec2 position;
        Vec2 size;
        Vec2 pivot;
        float rotation;
        bool flipX;
        bool flipY;
    };
    // Pivots away from the centre make a turn about the wrong point show as a shift. The 450
    // degrees must be treated as a quarter turn, 360 + 90, and the last entry mirrors both ways
    // without turning.
    const Turned turned[] = {{{-2.5f, 2.5f}, {3.0f, 1.8f}, {0.2f, 0.7f}, 90.0f, false, false},
                             {{2.5f, 2.5f}, {3.0f, 2.0f}, {0.5f, 0.5f}, 180.0f, false, true},
                             {{-2.5f, -2.0f}, {1.8f, 2.7f}, {0.9f, 0.1f}, -90.0f, true, false},
                             {{2.0f, -2.5f}, {2.0f, 2.8f}, {0.5f, 0.5f}, 450.0f, false, false},
                             {{0.0f, 0.0f}, {1.6f, 2.2f}, {0.5f, 0.5f}, 0.0f, true, true}};
    auto frame = [&] {
        r->beginFrame();
        CameraView view;
        view.background = Color(0.1f, 0.1f, 0.1f);
        r->beginCamera(view);
        for (const Turned& t : turned) {
            SpriteDraw d;
            d.texture = quadrants;
            d.position = t.position;
            d.size = t.size;
            d.pivot = t.pivot;
            d.rotation = t.rotation;
            d.flipX = t.flipX;
            d.flipY = t.flipY;
            d.color = Color(0.9f, 0.8f, 1.0f, 0.9f);
            r->drawSprite(d);
        }
        r->beginScreen();
        // A strip 16 wide and 64 high is drawn as 80 x 33, so the two axes scale by different
        // factors, one up and one down.
        r->drawStretched(quadrants, Rect{8.0f, 0.0f, 16.0f, 64.0f}, Rect{60.0f, 160.0f, 80.0f, 33.0f},
                         Color(0.6f, 1.0f, 0.8f, 0.9f));
        return test::readBack(*r);
    };
    const Image first = frame();
    const Image second = frame();
    const Image third = frame();
    int unmatched = 0;
    for (int y = 0; y < first.height; ++y) {
        for (int x = 0; x < first.width; ++x) {
            const Pixel q = second.at(x, y);
            // A pixel counts as matched when any of the nine pixels around its place in the first
            // frame has its colour within 4 levels. The loops stop at the first match.
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy) {
                for (int dx = -1; dx <= 1 && !near; ++dx) {
                    near = test::nearRgb(q, first.at(x + dx, y + dy), 4);
                }
            }
            unmatched += near ? 0 : 1;
            EXPECT_EQ(q, third.at(x, y));
        }
    }
    // On 200 x 200 pixels this allows 100 pixels without a match.
    EXPECT_LE(unmatched, first.width * first.height / 400);
}

// Three rectangles cover the same area, so the pixel in the middle shows whichever was drawn last.
TEST(Renderer, DrawListSortsByLayerThenOrderThenInsertion) {
    struct Case {
        const char* name;
        DrawKey red, green, blue;
        uint32_t cameraMask;
        Pixel top;
    };
    // Keys read layer, order and an optional mask. In the second case green and blue tie at {0, 3}
    // and blue, added later, ends on top; in the third, green's order 4 beats blue's 3 although
    // blue came later. In the last, red has the highest layer, but its mask 0x2 shares no bit with
    // the camera's 0x1, so green in layer 1 is the top one left.
    const Case cases[] = {
        {"higher layer wins over order", {1, -5}, {0, 9}, {0, 9}, ~0u, kRed},
        {"equal keys keep insertion order", {0, 0}, {0, 3}, {0, 3}, ~0u, kBlue},
        {"order inside a layer", {0, 0}, {0, 4}, {0, 3}, ~0u, kGreen},
        {"camera mask hides items", {2, 0, 0x2}, {1, 0, 0x1}, {0, 0, 0x1}, 0x1u, kGreen},
    };
    auto r = test::offscreen(64, 64);
    ASSERT_TRUE(r);
    for (const Case& c : cases) {
        DrawList list;
        // Added in the order red, green, blue; keys decide.
        list.addFilledRect(c.red, Rect{-10, -10, 20, 20}, Color(1, 0, 0));
        list.addFilledRect(c.green, Rect{-10, -10, 20, 20}, Color(0, 1, 0));
        list.addFilledRect(c.blue, Rect{-10, -10, 20, 20}, Color(0, 0, 1));
        r->beginFrame();
        CameraView view;
        view.background = Color::black();
        // The list is handed the view and is not preceded by a beginCamera call here.
        list.render(*r, view, c.cameraMask);
        EXPECT_TRUE(nearRgb(test::readBack(*r).at(32, 32), c.top)) << c.name;
    }
}

// Saves a frame as PNG, decodes it with SDL_image instead of the renderer's own code, and compares
// it with a read-back of the same frame. Nothing may be drawn between the save and the read-back.
TEST(Renderer, ScreenshotRoundTripsThroughPngInBothModes) {
    for (const TargetKind kind : {TargetKind::Offscreen, TargetKind::Window}) {
        RenderTargetOptions options;
        options.kind = kind;
        options.size = {120, 90};
        auto made = Renderer::create(options);
        ASSERT_TRUE(made.ok()) << made.error();
        Renderer& r = *made.value();
        EXPECT_EQ(r.pixelSize(), (PixelSize{120, 90}));
        r.beginFrame();
        r.clear(Color(0.1f, 0.2f, 0.3f));
        CameraView view;
        // The camera must not clear, or its background would replace the colour set just before.
        view.clear = false;
        r.beginCamera(view);
        SpriteDraw s;
        s.texture = r.loadTexture("demo/quadrants");
        s.size = {3.0f, 3.0f};
        s.rotation = 30.0f;
        r.drawSprite(s);
        r.fillCircle({3.0f, 2.0f}, 1.0f, Color(1.0f, 1.0f, 0.0f, 0.5f));

        const std::string path =
            test::outputPath(kind == TargetKind::Window ? "shot_window.png" : "shot_offscreen.png");
        // Removes the picture of an earlier run, which could otherwise pass for a file this run
        // failed to write.
        std::filesystem::remove(path);
        const Status saved = r.saveScreenshot(path);
        ASSERT_TRUE(saved.ok()) << saved.error();
        const Image expected = test::readBack(r);

        SDL_Surface* loaded = IMG_Load(path.c_str());
        ASSERT_NE(loaded, nullptr) << IMG_GetError();
        // RGBA32 means the bytes lie in the order red, green, blue, alpha on any machine, so p[0]
        // to p[2] below can be compared channel by channel.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(loaded);
        ASSERT_NE(rgba, nullptr);
        ASSERT_EQ(rgba->w, expected.width);
        ASSERT_EQ(rgba->h, expected.height);
        int differing = 0;
        for (int y = 0; y < rgba->h; ++y) {
            // Rows are stepped by pitch, because a surface may pad its rows beyond four bytes a
            // pixel.
            const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
            for (int x = 0; x < rgba->w; ++x) {
                const Pixel e = expected.at(x, y);
                const uint8_t* p = row + x * 4;
                differing += (p[0] != e.r || p[1] != e.g || p[2] != e.b) ? 1 : 0;
            }
        }
        SDL_FreeSurface(rgba);
        EXPECT_EQ(differing, 0) << (kind == TargetKind::Window ? "window" : "off-screen");
    }
}

// Draws one scene on each kind of target and keeps only the images, as each renderer is destroyed
// at the end of its turn of the loop.
TEST(Renderer, WindowAndOffscreenDrawTheSamePicture) {
    Image images[2];
    int i = 0;
    for (const TargetKind kind : {TargetKind::Offscreen, TargetKind::Window}) {
        RenderTargetOptions options;
        options.kind = kind;
        options.size = {90, 160};
        auto made = Renderer::create(options);
        ASSERT_TRUE(made.ok()) << made.error();
        Renderer& r = *made.value();
        r.beginFrame();
        CameraView view;
        view.viewport = {0.0f, 0.1f, 1.0f, 0.8f};
        // The viewport leaves out 16 rows at the top and 16 at the bottom, so the bars need a
        // clear of their own before the camera starts.
        r.clear(Color::black());
        r.beginCamera(view);
        SpriteDraw s;
        s.texture = r.loadTexture("demo/key");
        s.size = {4.0f, 4.0f};
        s.rotation = 15.0f;
        s.uvOffset = {0.2f, 0.0f};
        r.drawSprite(s);
        r.drawLine({-5, -5}, {5, 5}, 2.0f, Color(0, 1, 0));
        images[i++] = test::readBack(r);
    }
    ASSERT_EQ(images[0].width, images[1].width);
    ASSERT_EQ(images[0].height, images[1].height);
    int differing = 0;
    for (int y = 0; y < images[0].height; ++y) {
        for (int x = 0; x < images[0].width; ++x) {
            // Tolerance 0 asks for equal red, green and blue; alpha is left out of the comparison.
            differing += nearRgb(images[0].at(x, y), images[1].at(x, y), 0) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(Renderer, BadRequestsGiveClearErrors) {
    RenderTargetOptions options;
    options.size = {0, 100};
    auto made = Renderer::create(options);
    ASSERT_FALSE(made.ok());
    EXPECT_NE(made.error().find("size must be positive"), std::string::npos) << made.error();

    auto r = test::offscreen(32, 32);
    ASSERT_TRUE(r);
    // A file where a folder should be: the screenshot cannot be written, and says where.
    const std::string blocker = test::outputPath("not_a_folder");
    // The temporary stream closes at the end of this statement, so the file is on disk before the
    // screenshot tries to use its name as a folder.
    std::ofstream(blocker) << "x";
    const Status saved = r->saveScreenshot(blocker + "/shot.png");
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find("not_a_folder/shot.png"), std::string::npos) << saved.error();
}

} // namespace
} // namespace qv
