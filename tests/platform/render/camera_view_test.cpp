/*
 * Checks the arithmetic that links world units, target pixels and screen coordinates for a camera
 * view. Viewports are fractions counted from the bottom, while pixel rows count from the top, so
 * many cases pin down that flip. The rest covers rounding at shared edges, round trips between the
 * spaces, targets of different density and sizes of zero.
 */
#include "platform/render/camera_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace qv {
namespace {

TEST(CameraView, ViewportFractionsCountYFromTheBottom) {
    struct Case {
        Rect viewport;
        PixelViewport expected;
    };
    const PixelSize target{540, 960};
    // The first pixel row is (1 - y - h) times the height: the letterbox case gives (1 - 0.125 -
    // 0.75) * 960 = 120. The last case spans -0.5 to 0.5 across, of which 0 to 0.5 remains, 270
    // columns.
    const Case cases[] = {
        {{0.0f, 0.0f, 1.0f, 1.0f}, {0, 0, 540, 960}},
        // The lower half of the target is rows 480..959.
        {{0.0f, 0.0f, 1.0f, 0.5f}, {0, 480, 540, 480}},
        {{0.0f, 0.5f, 1.0f, 0.5f}, {0, 0, 540, 480}},
        // Letterbox: 12.5% bars above and below.
        {{0.0f, 0.125f, 1.0f, 0.75f}, {0, 120, 540, 720}},
        {{0.25f, 0.0f, 0.5f, 1.0f}, {135, 0, 270, 960}},
        // Beyond the target is cut off.
        {{-0.5f, 0.0f, 1.0f, 2.0f}, {0, 0, 270, 960}},
    };
    for (const Case& c : cases) {
        CameraView view;
        view.viewport = c.viewport;
        EXPECT_EQ(viewportPixels(view, target), c.expected)
            << c.viewport.x << "," << c.viewport.y << "," << c.viewport.w << "," << c.viewport.h;
    }
}

TEST(CameraView, NeighbouringViewportsTileWithoutGapOrOverlap) {
    // 961 rows do not divide by three, so the shared edge falls inside a row and both viewports
    // must round it the same way.
    const PixelSize target{541, 961};
    CameraView top;
    CameraView bottom;
    bottom.viewport = {0.0f, 0.0f, 1.0f, 1.0f / 3.0f};
    top.viewport = {0.0f, 1.0f / 3.0f, 1.0f, 2.0f / 3.0f};
    const PixelViewport a = viewportPixels(top, target);
    const PixelViewport b = viewportPixels(bottom, target);
    EXPECT_EQ(a.y + a.h, b.y);
    EXPECT_EQ(b.y + b.h, target.h);
}

TEST(CameraView, WorldAndPixelConversionsAgree) {
    CameraView view;
    view.position = {3.0f, -2.0f};
    view.orthographicSize = 4.0f;
    view.viewport = {0.0f, 0.125f, 1.0f, 0.75f};
    const PixelSize target{540, 960};
    // 720 rows show 8 world units.
    EXPECT_FLOAT_EQ(pixelsPerUnit(view, target), 90.0f);

    // The camera's position is the viewport's centre; world y up is pixel y down.
    const Vec2 centre = worldToPixel(view, target, view.position);
    EXPECT_FLOAT_EQ(centre.x, 270.0f);
    EXPECT_FLOAT_EQ(centre.y, 120.0f + 360.0f);
    const Vec2 upRight = worldToPixel(view, target, view.position + Vec2{1.0f, 1.0f});
    // One unit is 90 pixels: 270 + 90 = 360 to the right, and 480 - 90 = 390 because up means a
    // smaller row.
    EXPECT_FLOAT_EQ(upRight.x, 360.0f);
    EXPECT_FLOAT_EQ(upRight.y, 390.0f);

    // The second and third points lie outside the visible area, so the conversions must not clamp.
    for (const Vec2 w : {Vec2{0.0f, 0.0f}, Vec2{-1.5f, 7.25f}, Vec2{10.0f, -3.0f}}) {
        const Vec2 back = pixelToWorld(view, target, worldToPixel(view, target, w));
        EXPECT_NEAR(back.x, w.x, 1e-4f);
        EXPECT_NEAR(back.y, w.y, 1e-4f);
        const Vec2 screen = worldToScreen(view, target, w);
        // Screen y counts from the bottom edge of the whole target, not of the viewport.
        EXPECT_FLOAT_EQ(screen.y, static_cast<float>(target.h) - worldToPixel(view, target, w).y);
        const Vec2 fromScreen = screenToWorld(view, target, screen);
        EXPECT_NEAR(fromScreen.x, w.x, 1e-4f);
        EXPECT_NEAR(fromScreen.y, w.y, 1e-4f);
    }

    // 540 / 90 gives 6 units across and 720 / 90 gives 8 up. Around the centre (3, -2) that puts
    // the left edge at 0 and the lower edge, the rectangle's y, at -6.
    const Rect visible = visibleWorldRect(view, target);
    EXPECT_FLOAT_EQ(visible.h, 8.0f);
    EXPECT_FLOAT_EQ(visible.w, 6.0f);
    EXPECT_FLOAT_EQ(visible.x, 0.0f);
    EXPECT_FLOAT_EQ(visible.y, -6.0f);
}

TEST(CameraView, HighDensityTargetScalesPixelsButNotTheWorld) {
    // A window of 540x960 points with a 1080x1920 drawable: the same pointer position in points
    // and in pixels names the same world point.
    CameraView view;
    view.orthographicSize = 5.0f;
    // Target and pointer are both doubled in the second call, so the pixels per unit double as
    // well and cancel out.
    const Vec2 inPoints = screenToWorld(view, PixelSize{540, 960}, Vec2{100.0f, 700.0f});
    const Vec2 inPixels = screenToWorld(view, PixelSize{1080, 1920}, Vec2{200.0f, 1400.0f});
    EXPECT_NEAR(inPoints.x, inPixels.x, 1e-4f);
    EXPECT_NEAR(inPoints.y, inPixels.y, 1e-4f);
    EXPECT_TRUE(viewportContainsPixel(view, PixelSize{540, 960}, Vec2{539.0f, 959.0f}));
    // The right edge is exclusive: column 539 is the last one inside and 540 the first one
    // outside.
    EXPECT_FALSE(viewportContainsPixel(view, PixelSize{540, 960}, Vec2{540.0f, 10.0f}));
}

TEST(CameraView, DegenerateSizesStayFinite) {
    CameraView view;
    // A size of zero would make the pixels per unit a division by zero; only a finite result is
    // asked for, not a particular one.
    view.orthographicSize = 0.0f;
    const Vec2 p = worldToPixel(view, PixelSize{100, 100}, Vec2{0.001f, 0.0f});
    EXPECT_TRUE(std::isfinite(p.x));
    view.orthographicSize = 5.0f;
    // Here the viewport has no pixels, so the way back to world units is the one at risk of
    // dividing by zero.
    view.viewport = {0.5f, 0.5f, 0.0f, 0.0f};
    const Vec2 w = pixelToWorld(view, PixelSize{100, 100}, Vec2{10.0f, 10.0f});
    EXPECT_TRUE(std::isfinite(w.x) && std::isfinite(w.y));
}

} // namespace
} // namespace qv
