// Developer overlays: the unit grid over the camera picture (line counts with round-half-up, and the
// picture itself), the debug canvas's texts and switch driven by a button press, and the log
// console that switch shows.

#include "util_fixture.h"

#include "platform/ui/text.h"
#include "util/debug_canvas.h"
#include "util/debug_grid.h"
#include "util/log_console.h"

#include <algorithm>

namespace qv::test {
namespace {

// Checks the grid first as plain data, by calling gridLines with table values, and then as pixels
// of a rendered frame, so a wrong count shows apart from a wrong drawing. The canvas and console
// tests load a JSON scene, act on it through taps, operations and log calls, and compare component
// state with the picture or the captured log. The order within a scene test matters: open the
// screen, load the scene, look components up, then act. Component pointers are not used once their
// object has been destroyed.
int countColoured(const std::vector<GridLine>& lines, Color colour) {
    return static_cast<int>(
        std::count_if(lines.begin(), lines.end(), [&](const GridLine& l) { return l.colour == colour; }));
}

TEST(DebugGridLines, CountFollowsTheViewRoundedHalfUp) {
    const Color line{0, 1, 0, 1};
    const Color axis{1, 0, 0, 1};
    const struct {
        float size;
        float aspect;
        int horizontal; // 2 * (round-half-up(size) - 1)
        int vertical;   // 2 * (round-half-up(size * aspect) - 1)
    } cases[] = {
        {5.0f, 0.5f, 8, 4},    // w = 2.5 rounds up to 3: lines at x = +-1, +-2
        {4.5f, 0.5f, 8, 2},    // h = 4.5 rounds up to 5; w = 2.25 to 2
        {2.5f, 1.0f, 4, 4},    // both halves round up
        {5.0f, 0.5625f, 8, 4}, // 9:16 portrait, w = 2.8125
        {1.49f, 1.0f, 0, 0},   // rounds to 1: only the axes
        {0.4f, 0.5f, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", aspect " + std::to_string(c.aspect));
        const std::vector<GridLine> lines = DebugGrid::gridLines(c.size, c.aspect, line, axis);
        // The extra 2 are the axes, present even when nothing else is. For size 0.4 the formula
        // would give 2 * (0 - 1) = -2, yet the table expects 0, so counts must not go negative.
        // This check is fatal because the indexing from the end below needs at least two lines.
        ASSERT_EQ(lines.size(), static_cast<size_t>(c.horizontal + c.vertical + 2));
        EXPECT_EQ(countColoured(lines, line), c.horizontal + c.vertical);
        // The view's half width stays unrounded here: with size 5 and aspect 0.5, lines run from x
        // = -2.5 to 2.5 although the line count uses the rounded 3. The exact comparisons below
        // rely on gridLines arriving at this same float.
        const float w = c.size * c.aspect;
        int horizontal = 0;
        for (const GridLine& l : lines) {
            // Equal y at both ends marks a horizontal line, and the colour test keeps the x axis
            // out of the count.
            if (l.colour == line && l.from.y == l.to.y) {
                ++horizontal;
                EXPECT_EQ(l.from.x, -w);
                EXPECT_EQ(l.to.x, w);
                EXPECT_GE(std::abs(l.from.y), 1.0f);
                // The bound is strict: 4.5 rounds to 5, so the outermost lines lie at y = 4 and y
                // = -4. The lower bound of 1 keeps grid lines from doubling the axis.
                EXPECT_LT(std::abs(l.from.y), static_cast<float>(DebugGrid::roundHalfUp(c.size)));
            }
        }
        EXPECT_EQ(horizontal, c.horizontal);
        // The axes come last, through the origin.
        EXPECT_EQ(lines[lines.size() - 2].from.x, 0.0f);
        EXPECT_EQ(lines[lines.size() - 1].from.y, 0.0f);
        EXPECT_EQ(lines.back().colour, axis);
    }
    // Halves go towards positive infinity, not away from zero: -2.5 becomes -2, where std::round
    // would give -3.
    EXPECT_EQ(DebugGrid::roundHalfUp(-2.5f), -2);
    EXPECT_EQ(DebugGrid::roundHalfUp(2.49f), 2);
}

class DebugGridTest : public UtilSceneTest {};

// The block is one unit square around (-1.5, -3), so the grid line y = -3 runs through its middle.
// That lets one probe see the line on top of the sprite and another the sprite's own colour just
// above the line.
constexpr const char* kGridScene = R"({"objects": [
    {"name": "Main", "tag": "MainCamera", "components": [
        {"type": "Camera", "orthographicSize": 5, "backgroundColor": "#000000"},
        {"type": "DebugGrid", "mGridOn": true, "LineColour": "#00ff00", "AxisColour": "#ff0000"}]},
    {"name": "Block", "position": [-1.5, -3], "components": [{"type": "SpriteRenderer", "size": [1, 1], "color": "#3050ff"}]}
]})";

TEST_F(DebugGridTest, DrawsOverTheCameraPicture) {
    // 540 x 1080, size 5: 108 pixels a unit, the origin at (270, 540); w = 2.5.
    open({540, 1080});
    ASSERT_TRUE(loadScene(kGridScene).ok());
    frames(1);
    auto* grid = component<DebugGrid>("Main");
    EXPECT_EQ(grid->mLineMat.shader, "Debug/RGBLine");
    // Size 5 gives 2 * (5 - 1) = 8 horizontal lines, the half width 2.5 rounds to 3 and gives 2 *
    // (3 - 1) = 4 vertical ones, and the axes add 2.
    EXPECT_EQ(grid->currentLines().size(), 8u + 4u + 2u);

    const std::string path = screenshot("debug_grid.png");
    const Image image = picture();
    // Lines are a pixel wide and may land on either side of an exact pixel edge: a line probe
    // looks one pixel either way across the line.
    const struct {
        // Image rows count downwards, so a world point maps to x = 270 + 108 * X and y = 540 - 108
        // * Y. For example, Y = 4 is row 108 and Y = -4 is row 972.
        int x, y;
        int r, g, b;
        bool line;
        const char* what;
    } probes[] = {
        {270, 100, 255, 0, 0, true, "the y axis"},
        {50, 540, 255, 0, 0, true, "the x axis"},
        {378, 100, 0, 255, 0, true, "x = 1"},
        {54, 100, 0, 255, 0, true, "x = -2"},
        {10, 108, 0, 255, 0, true, "y = 4"},
        {500, 972, 0, 255, 0, true, "y = -4"},
        {120, 864, 0, 255, 0, true, "the line y = -3 over the sprite"},
        {320, 300, 0, 0, 0, false, "between lines"},
        {120, 830, 0x30, 0x50, 0xff, false, "the sprite under the grid"},
    };
    for (const auto& p : probes) {
        bool found = false;
        for (int d = p.line ? -1 : 0; d <= (p.line ? 1 : 0) && !found; ++d) {
            // Row 100 doubles as the mark of a vertical line, which is searched sideways; other
            // line probes are searched up and down. A new probe for a vertical line must therefore
            // use row 100, or the search would run along the line instead of across it.
            const bool vertical = p.y == 100;
            const Pixel px = image.at(p.x + (vertical ? d : 0), p.y + (vertical ? 0 : d));
            found = near(px, p.r, p.g, p.b, 8);
        }
        EXPECT_TRUE(found) << p.what << " at " << p.x << "," << p.y << " (picture: " << path << ")";
    }

    // No frame is run before the next check, so currentLines has to follow the flag at once.
    grid->mGridOn = false;
    EXPECT_TRUE(grid->currentLines().empty());
    EXPECT_TRUE(near(picture().at(270, 100), 0, 0, 0)) << "switched off, nothing is drawn";
    // The grid is switched on again before it is destroyed; otherwise the final black pixel would
    // prove nothing about the clean-up.
    grid->mGridOn = true;
    engine->destroy(&grid->gameObject());
    frames(1);
    EXPECT_TRUE(near(picture().at(270, 100), 0, 0, 0)) << "a destroyed grid leaves no overlay behind";
}

// --- DebugCanvas and the log console ------------------------------------------------------------

class DebugCanvasTest : public UtilSceneTest {};

// The overlay starts disabled with "stale" in its first text, so both showing and replacing can be
// observed. The switch sits on a separate canvas with a higher sort order, which keeps it enabled
// while the overlay is off and in front while it is on.
constexpr const char* kDebugScene = R"({"objects": [
    {"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera", "backgroundColor": "#000000"}]},
    {"name": "Console", "id": "console", "components": [{"type": "LogConsole", "maxLines": 6}]},
    {"name": "Debug Overlay", "id": "debug", "components": [
        {"type": "Canvas", "enabled": false, "sortOrder": 5},
        {"type": "DebugCanvas", "console": "console"}], "children": [
        {"name": "Panel", "children": [
            {"name": "Debug 1", "components": [
                {"type": "UIRect", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
                 "anchoredPosition": [20, -20], "sizeDelta": [900, 120]},
                {"type": "Text", "text": "stale", "fontSize": 80, "color": "#ffffff"}]},
            {"name": "Debug 2", "components": [
                {"type": "UIRect", "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
                 "anchoredPosition": [20, -160], "sizeDelta": [900, 120]},
                {"type": "Text", "text": "", "fontSize": 80, "color": "#ffffff"}]}]}]},
    {"name": "Late Overlay", "components": [{"type": "Canvas", "enabled": false}, {"type": "DebugCanvas"}], "children": [
        {"name": "Debug 1", "components": [{"type": "Text"}]}]},
    {"name": "Menu", "components": [{"type": "Canvas", "sortOrder": 10}], "children": [
        {"name": "Switch", "components": [
            {"type": "UIRect", "anchorMin": [1, 0], "anchorMax": [1, 0], "anchoredPosition": [-120, 120],
             "sizeDelta": [160, 160]},
            {"type": "Image", "color": "#ffcc00"},
            {"type": "Button", "onClick": [{"target": "debug", "op": "ActivateDeactivateCanvas"}]}]}]}
]})";

TEST_F(DebugCanvasTest, TheSwitchShowsAndClearsTheOverlayAndTheConsole) {
    open({540, 960}, /*withInput=*/true);
    ASSERT_TRUE(loadScene(kDebugScene).ok());
    DebugCanvas* debug = DebugCanvas::mDebugCanvas();
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(&debug->gameObject(), find("Debug Overlay")) << "the first one is recorded";
    ASSERT_TRUE(debug->Debug1 && debug->Debug2 && debug->mCanvas && debug->console);
    EXPECT_EQ(&debug->Debug1->gameObject(), find("Debug 1")) << "found below the panel, depth first";
    DebugCanvas* late = component<DebugCanvas>("Late Overlay");
    // This copy does have a child named "Debug 1", so the empty reference shows that the lookup
    // was not carried out, rather than that it found nothing.
    EXPECT_FALSE(late->Debug1) << "a later copy is left alone";

    // The first text is set through the operation table by name, the second by a direct call, so
    // both routes are covered. A null result means no operation is registered under that name.
    const OperationInfo* set1 = debug->type()->findOperation("SetDebug1");
    ASSERT_NE(set1, nullptr);
    set1->call(*debug, ArgValue{std::string("fps 60")});
    debug->TextDebug2("docks 3");
    logInfo("ROUND: [1] started");
    logWarning("ROUND: [1] slow frame");
    frames(1);
    EXPECT_FALSE(debug->isActive);
    EXPECT_FALSE(debug->mCanvas->enabled());
    EXPECT_TRUE(near(picture().at(270, 900), 0, 0, 0)) << "the console is hidden";

    tapOn("Switch");
    EXPECT_TRUE(debug->isActive);
    EXPECT_TRUE(debug->mCanvas->enabled());
    EXPECT_TRUE(debug->console->show);
    // The text was set while the canvas was disabled and must survive until it is shown.
    EXPECT_EQ(debug->Debug1->text(), "fps 60");
    const std::string shown = screenshot("debug_canvas_open.png");
    const Image open = picture();
    const Pixel panel = open.at(270, 940);
    // The camera clears to black, so any lit channel means something was drawn here; the panel's
    // exact colour is left open.
    EXPECT_TRUE(panel.r > 0 || panel.g > 0 || panel.b > 0)
        << "the console's panel covers the bottom: " << shown;
    const auto& heard = debug->console->lines();
    // Only a minimum is required, since other code may log too. Both messages were written while
    // the console was hidden, so it has to collect lines regardless of show.
    ASSERT_GE(heard.size(), 2u);
    EXPECT_TRUE(std::any_of(heard.begin(), heard.end(), [](const LogLine& l) {
        return l.level == LogLevel::Warning && l.text == "ROUND: [1] slow frame";
    }));

    tapOn("Switch");
    EXPECT_FALSE(debug->isActive);
    EXPECT_FALSE(debug->mCanvas->enabled());
    EXPECT_FALSE(debug->console->show);
    // Closing empties the texts: "fps 60" does not linger, nor does "stale" from the scene come
    // back.
    EXPECT_EQ(debug->Debug1->text(), "");
    EXPECT_EQ(debug->Debug2->text(), "");
    EXPECT_TRUE(near(picture().at(270, 940), 0, 0, 0));
}

TEST_F(DebugCanvasTest, TheConsoleLeavesTheLogChainWorking) {
    open({540, 960});
    ASSERT_TRUE(
        loadScene(R"({"objects": [{"name": "Console", "components": [{"type": "LogConsole"}]}]})").ok());
    LogConsole* console = component<LogConsole>("Console");
    ASSERT_NE(console, nullptr);
    logInfo("before the later capture");
    // The fixture's capture was installed before the console, so seeing the line there proves that
    // the console forwards what it hears.
    EXPECT_TRUE(logs.has(LogLevel::Plain, "before the later capture")) << "lines pass on to the sink behind";
    {
        // A sink installed after the console that outlives it.
        LogCapture later;
        // The console is now in the middle of the chain, with the later capture in front and the
        // fixture's behind. Simply reinstalling its predecessor on destruction would cut off the
        // later capture, which the next check would notice.
        engine->destroy(&console->gameObject());
        frames(1);
        logInfo("console gone");
        EXPECT_TRUE(later.has(LogLevel::Plain, "console gone"));
    }
    // The front capture has now gone as well, after the console it was installed over. A link
    // still leading to the destroyed console would fail here instead of reaching the fixture's
    // capture.
    logInfo("after the later capture");
    EXPECT_TRUE(logs.has(LogLevel::Plain, "after the later capture"));

    // And a console that goes while it is in front takes itself out.
    ASSERT_TRUE(
        loadScene(R"({"objects": [{"name": "Console", "components": [{"type": "LogConsole"}]}]})", "_2")
            .ok());
    console = component<LogConsole>("Console");
    logInfo("heard");
    // The count is copied out because the console is destroyed next and its lines cannot be read
    // afterwards.
    const size_t heard = console->lines().size();
    EXPECT_GE(heard, 1u);
    engine->destroy(&console->gameObject());
    frames(1);
    logInfo("not heard");
    EXPECT_TRUE(logs.has(LogLevel::Plain, "not heard"));
}

} // namespace
} // namespace qv::test
