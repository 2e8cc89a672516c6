// Scenes loaded from JSON drawn through the Camera component and the render service: where
// sprites land (flips, turns, pivots, mirrored scale), which of two overlapping drawables is on
// top, viewports that letterbox, culling masks, colours driven through Colorable, shapes and lines.
//
// The target is 200 x 400 pixels and the main camera's orthographic size 5, so 40 pixels make a
// world unit and world (x, y) lands on pixel (100 + 40x, 200 - 40y).

#include "render_scene_fixture.h"

#include "platform/scene/colorable.h"

#include <string>
#include <vector>

namespace qv::test {
namespace {

constexpr Pixel kGreenPx{0, 255, 0, 255};
constexpr Pixel kSceneRedPx{255, 0, 0, 255};
constexpr Pixel kSceneBluePx{0, 0, 255, 255};
constexpr Pixel kWhitePx{255, 255, 255, 255};

std::string scene(const std::vector<std::string>& objects) {
    std::string out = R"({"objects": [)";
    for (size_t i = 0; i < objects.size(); ++i) {
        out += (i ? ", " : "") + objects[i];
    }
    return out + "]}";
}

// --- Where sprites land ------------------------------------------------------------------------

struct PlacementCase {
    const char* name;
    std::string object; // placement keys of the sprite's object
    std::string fields; // extra SpriteRenderer fields
    // Expected colours at four probe pixels (x, y) of the target.
    std::vector<std::pair<std::pair<int, int>, Pixel>> probes;
};

class SpritePlacement : public RenderSceneTest, public ::testing::WithParamInterface<PlacementCase> {};

// The quadrants picture is red top-left, green top-right, blue bottom-left, white bottom-right;
// its 32 pixels (the SVG is preferred to the PNG) at 16 pixels per unit make it 2 x 2 units
// (80 x 80 pixels) around its object.
TEST_P(SpritePlacement, LandsOnTheExpectedPixels) {
    const PlacementCase& c = GetParam();
    open(200, 400);
    const std::string sprite =
        R"({"name": "S", )" + c.object +
        R"(, "components": [{"type": "SpriteRenderer", "sprite": "demo/quadrants", "pixelsPerUnit": 16)" +
        (c.fields.empty() ? "" : ", " + c.fields) + "}]}";
    ASSERT_TRUE(loadScene(scene({mainCamera(), sprite})).ok());
    const Image image = frame();
    for (const auto& [at, expected] : c.probes) {
        EXPECT_TRUE(nearRgb(image.at(at.first, at.second), expected))
            << c.name << " at (" << at.first << ", " << at.second << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpritePlacement,
    ::testing::Values(
        PlacementCase{"upright",
                      R"("position": [0, 0])",
                      "",
                      {{{85, 185}, kSceneRedPx},
                       {{115, 185}, kGreenPx},
                       {{85, 215}, kSceneBluePx},
                       {{115, 215}, kWhitePx},
                       {{50, 200}, kBackdrop}}},
        PlacementCase{"flipX",
                      R"("position": [0, 0])",
                      R"("flipX": true)",
                      {{{85, 185}, kGreenPx},
                       {{115, 185}, kSceneRedPx},
                       {{85, 215}, kWhitePx},
                       {{115, 215}, kSceneBluePx}}},
        PlacementCase{"flipY",
                      R"("position": [0, 0])",
                      R"("flipY": true)",
                      {{{85, 185}, kSceneBluePx},
                       {{115, 185}, kWhitePx},
                       {{85, 215}, kSceneRedPx},
                       {{115, 215}, kGreenPx}}},
        // Counter-clockwise: the top-right corner turns to the top-left.
        PlacementCase{"rotated 90",
                      R"("position": [0, 0], "rotation": 90)",
                      "",
                      {{{85, 185}, kGreenPx},
                       {{115, 185}, kWhitePx},
                       {{85, 215}, kSceneRedPx},
                       {{115, 215}, kSceneBluePx}}},
        PlacementCase{"mirrored by scale",
                      R"("position": [0, 0], "scale": [-1, 1])",
                      "",
                      {{{85, 185}, kGreenPx},
                       {{115, 185}, kSceneRedPx},
                       {{85, 215}, kWhitePx},
                       {{115, 215}, kSceneBluePx}}},
        // Pivot at the bottom-left corner: the picture spans world (0..2, 0..2).
        PlacementCase{"pivot bottom-left",
                      R"("position": [0, 0])",
                      R"("pivot": [0, 0])",
                      {{{120, 140}, kSceneRedPx},
                       {{160, 140}, kGreenPx},
                       {{120, 180}, kSceneBluePx},
                       {{160, 180}, kWhitePx},
                       {{85, 185}, kBackdrop}}},
        // An explicit size of 1 x 1 at (1, -1) covers pixels 120..160 by 220..260; scale 0.5 halves it.
        PlacementCase{"sized and placed",
                      R"("position": [1, -1])",
                      R"("size": [1, 1])",
                      {{{130, 230}, kSceneRedPx},
                       {{150, 230}, kGreenPx},
                       {{130, 250}, kSceneBluePx},
                       {{150, 250}, kWhitePx},
                       {{115, 215}, kBackdrop}}},
        PlacementCase{"scaled by its object",
                      R"("position": [1, -1], "scale": 0.5)",
                      "",
                      {{{130, 230}, kSceneRedPx},
                       {{150, 230}, kGreenPx},
                       {{130, 250}, kSceneBluePx},
                       {{150, 250}, kWhitePx},
                       {{115, 215}, kBackdrop}}}),
    caseName<PlacementCase>);

TEST_F(RenderSceneTest, SpriteSizeComesFromThePictureAndBoundsFollowTheTurn) {
    open(200, 400);
    ASSERT_TRUE(
        loadScene(scene({mainCamera(), R"({"name": "Key", "position": [1, 2], "rotation": 90, "scale": [2, 1],
        "components": [{"type": "SpriteRenderer", "sprite": "demo/key", "pivot": [0, 0]}]})"}))
            .ok());
    auto* sprite = find("Key")->getComponent<SpriteRenderer>();
    // 128 pixels at the default 100 pixels per unit.
    EXPECT_FLOAT_EQ(sprite->localSize().x, 1.28f);
    EXPECT_FLOAT_EQ(sprite->worldSize().x, 2.56f);
    // Turned a quarter about its bottom-left pivot, the 2.56 x 1.28 quad reaches left and up.
    const Rect b = sprite->bounds();
    EXPECT_NEAR(b.x, 1.0f - 1.28f, 1e-4f);
    EXPECT_NEAR(b.y, 2.0f, 1e-4f);
    EXPECT_NEAR(b.w, 1.28f, 1e-4f);
    EXPECT_NEAR(b.h, 2.56f, 1e-4f);
}

// --- Drawing order -----------------------------------------------------------------------------

struct OrderCase {
    const char* name;
    int redLayer, redOrder, blueLayer, blueOrder;
    bool redFirst; // red's object comes first in the file (made first)
    Pixel expected;
};

class DrawingOrder : public RenderSceneTest, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(DrawingOrder, DecidesWhichOverlappingSpriteIsOnTop) {
    const OrderCase& c = GetParam();
    open(200, 400);
    auto quad = [](const char* name, const char* color, int layer, int order) {
        return std::string(R"({"name": ")") + name +
               R"(", "components": [{"type": "SpriteRenderer", "color": ")" + color +
               R"(", "size": [2, 2], "sortingLayer": )" + std::to_string(layer) + R"(, "sortingOrder": )" +
               std::to_string(order) + "}]}";
    };
    const std::string red = quad("Red", "#ff0000", c.redLayer, c.redOrder);
    const std::string blue = quad("Blue", "#0000ff", c.blueLayer, c.blueOrder);
    ASSERT_TRUE(loadScene(scene(c.redFirst ? std::vector{mainCamera(), red, blue}
                                           : std::vector{mainCamera(), blue, red}))
                    .ok());
    EXPECT_TRUE(nearRgb(frame().at(100, 200), c.expected)) << c.name;
    // Switching the first-made sprite off and on again keeps its place in the order: creation
    // order breaks ties, not the order components were last enabled.
    auto* first = find(c.redFirst ? "Red" : "Blue")->getComponent<SpriteRenderer>();
    first->setEnabled(false);
    first->setEnabled(true);
    EXPECT_TRUE(nearRgb(frame().at(100, 200), c.expected)) << c.name << " after re-enabling";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DrawingOrder,
    ::testing::Values(OrderCase{"ties: later made on top", 0, 0, 0, 0, true, kSceneBluePx},
                      OrderCase{"ties: later made on top, reversed", 0, 0, 0, 0, false, kSceneRedPx},
                      OrderCase{"higher order on top", 0, 1, 0, 0, true, kSceneRedPx},
                      OrderCase{"negative order behind", 0, 0, 0, -1, false, kSceneRedPx},
                      OrderCase{"layer beats order", 1, -5, 0, 10, true, kSceneRedPx},
                      OrderCase{"lower layer behind", 0, 3, -1, 9, false, kSceneRedPx}),
    caseName<OrderCase>);

// --- Viewports -------------------------------------------------------------------------------

TEST_F(RenderSceneTest, ViewportsLetterboxAndCountFromTheBottom) {
    open(300, 300);
    render->setClearColor(Color::black());
    // A 9:16 column in the middle of a square target: pillarbox bars left and right.
    ASSERT_TRUE(
        loadScene(
            scene(
                {mainCamera(R"("viewport": {"x": 0.21875, "y": 0, "width": 0.5625, "height": 1})"),
                 R"({"name": "Dot", "components": [{"type": "SpriteRenderer", "color": "#ff0000", "size": [1, 1]}]})"}))
            .ok());
    Camera* camera = Camera::main(*engine);
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR(camera->aspect(), 0.5625f, 0.005f); // 168 of 300 pixels after rounding the edges
    Image image = frame();
    EXPECT_TRUE(nearRgb(image.at(30, 150), kBlack));       // left bar
    EXPECT_TRUE(nearRgb(image.at(270, 150), kBlack));      // right bar
    EXPECT_TRUE(nearRgb(image.at(70, 10), kBackdrop));     // inside (columns 66..234), near the top-left
    EXPECT_TRUE(nearRgb(image.at(150, 150), kSceneRedPx)); // the world origin is the viewport's centre
    EXPECT_TRUE(nearRgb(image.at(150, 180), kBackdrop));   // 30 pixels per unit: the dot spans 135..165

    // Set at run time: the bottom quarter only. Rows are counted from the bottom of the target.
    camera->setViewport(Rect{0.0f, 0.0f, 1.0f, 0.25f});
    image = frame();
    EXPECT_TRUE(nearRgb(image.at(150, 100), kBlack));
    EXPECT_TRUE(nearRgb(image.at(10, 280), kBackdrop));
    EXPECT_TRUE(nearRgb(image.at(150, 262), kSceneRedPx)); // centre of rows 225..300
    // The camera's conversions agree with the picture: the origin is at screen (150, 37.5).
    const Vec2 s = camera->worldToScreen({0.0f, 0.0f});
    EXPECT_NEAR(s.x, 150.0f, 1e-3f);
    EXPECT_NEAR(s.y, 37.5f, 1e-3f);
    const Vec2 w = camera->screenToWorld(s + Vec2{75.0f, 0.0f});
    EXPECT_NEAR(w.x, 10.0f, 1e-3f); // 75 rows show 2 * 5 units: 7.5 pixels a unit
    EXPECT_TRUE(camera->containsScreenPoint({10.0f, 10.0f}));
    EXPECT_FALSE(camera->containsScreenPoint({10.0f, 100.0f}));
}

TEST_F(RenderSceneTest, MainCameraMovesAndTellsListeners) {
    open(200, 400);
    ASSERT_TRUE(
        loadScene(
            scene(
                {mainCamera("", "[3, 0]"),
                 R"({"name": "Dot", "position": [3, 0], "components": [{"type": "SpriteRenderer", "color": "#00ff00", "size": [1, 1]}]})"}))
            .ok());
    // Known from the scene load already, before anything is drawn.
    ASSERT_TRUE(render->mainCameraView().has_value());
    EXPECT_FLOAT_EQ(render->mainCameraView()->position.x, 3.0f);
    std::vector<CameraView> seen;
    auto token = render->mainCameraChanged.add([&](CameraView v) { seen.push_back(v); });
    EXPECT_TRUE(nearRgb(frame().at(100, 200), kGreenPx));
    EXPECT_TRUE(seen.empty()); // unchanged since the load
    find("Main")->transform().setPosition(Vec2{5.0f, 0.0f});
    EXPECT_TRUE(nearRgb(frame().at(20, 200), kGreenPx)); // two units left of the centre
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_FLOAT_EQ(seen[0].position.x, 5.0f);
    render->mainCameraChanged.remove(token);
}

// --- Culling masks and camera depth ----------------------------------------------------------

struct CullingCase {
    const char* name;
    int backgroundMask;
    int mainMask;
    float mainDepth;
    Pixel centre; // where both quads are
    Pixel ring;   // where only the big background quad is
};

class Culling : public RenderSceneTest, public ::testing::WithParamInterface<CullingCase> {};

// A big blue quad on layer 8 and a small red one on layer 0; the background camera (depth -1)
// clears grey, the main camera draws over it without clearing.
TEST_P(Culling, CamerasDrawOnlyTheLayersOfTheirMask) {
    const CullingCase& c = GetParam();
    open(200, 400);
    const std::string background =
        R"({"name": "Back Camera", "tag": "BackgroundCamera", "components": [{"type": "Camera", "depth": -1,
            "backgroundColor": "#808080", "cullingMask": )" +
        std::to_string(c.backgroundMask) + "}]}";
    const std::string main =
        R"({"name": "Main", "tag": "MainCamera", "components": [{"type": "Camera", "clear": false,
            "depth": )" +
        std::to_string(c.mainDepth) + R"(, "cullingMask": )" + std::to_string(c.mainMask) + "}]}";
    ASSERT_TRUE(
        loadScene(
            scene(
                {background, main,
                 R"({"name": "Back", "layer": 8, "components": [{"type": "SpriteRenderer", "color": "#0000ff", "size": [4, 4]}]})",
                 R"({"name": "Front", "components": [{"type": "SpriteRenderer", "color": "#ff0000", "size": [1, 1], "sortingOrder": -10}]})"}))
            .ok());
    const Image image = frame();
    EXPECT_TRUE(nearRgb(image.at(100, 200), c.centre)) << c.name;
    EXPECT_TRUE(nearRgb(image.at(100, 150), c.ring)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Culling,
    ::testing::Values(CullingCase{"split by layer", 1 << 8, ~(1 << 8), 0.0f, kSceneRedPx, kSceneBluePx},
                      CullingCase{"main sees nothing", 1 << 8, 0, 0.0f, kSceneBluePx, kSceneBluePx},
                      CullingCase{"background sees nothing", 0, ~(1 << 8), 0.0f, kSceneRedPx,
                                  Pixel{128, 128, 128, 255}},
                      // Main sees both layers: its own sorting puts the red quad (order -10) behind.
                      CullingCase{"main sees all", 0, -1, 0.0f, kSceneBluePx, kSceneBluePx},
                      // Depth decides which camera draws first: the clearing camera now wipes main's work.
                      CullingCase{"main drawn first", 1 << 8, ~(1 << 8), -2.0f, kSceneBluePx, kSceneBluePx}),
    caseName<CullingCase>);

// --- Colours and shapes --------------------------------------------------------------------------

TEST_F(RenderSceneTest, ColorableDrivesEveryDrawablesColour) {
    open(200, 400);
    ASSERT_TRUE(
        loadScene(
            scene(
                {mainCamera(),
                 R"({"name": "Sprite", "position": [-1.5, 3], "components": [{"type": "SpriteRenderer", "size": [1, 1]}]})",
                 R"({"name": "Shape", "position": [0, 3], "components": [{"type": "ShapeRenderer", "shape": 1, "radius": 0.5}]})",
                 R"({"name": "Line", "position": [1.5, 3], "components": [{"type": "LineRenderer", "points": [[-0.5, 0], [0.5, 0]], "width": 6}]})"}))
            .ok());
    const std::vector<std::pair<const char*, std::pair<int, int>>> where = {
        {"Sprite", {40, 80}}, {"Shape", {100, 80}}, {"Line", {160, 80}}};
    Image image = frame();
    for (const auto& [name, at] : where) {
        EXPECT_TRUE(nearRgb(image.at(at.first, at.second), kWhitePx)) << name;
        Colorable* colorable = find(name)->getComponent<Colorable>();
        ASSERT_NE(colorable, nullptr) << name;
        colorable->setColor(Color(0.0f, 1.0f, 0.0f, 1.0f));
    }
    image = frame();
    for (const auto& [name, at] : where) {
        EXPECT_TRUE(nearRgb(image.at(at.first, at.second), kGreenPx)) << name;
    }
    // Alpha blends over the backdrop; the material colour multiplies the tint.
    auto* sprite = find("Sprite")->getComponent<SpriteRenderer>();
    sprite->setColor(Color(1.0f, 1.0f, 1.0f, 0.5f));
    sprite->setMaterialColor(Color(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_TRUE(nearRgb(frame().at(40, 80), Pixel{0x90, 0x10, 0x10, 255}, 4));
}

TEST_F(RenderSceneTest, ShapesAndLinesFollowTheirTransforms) {
    open(200, 400);
    ASSERT_TRUE(
        loadScene(
            scene(
                {mainCamera(),
                 // A 2 x 2 square turned 45 degrees: a diamond reaching 1.41 units from its centre.
                 R"({"name": "Diamond", "position": [-1, 2], "rotation": 45, "components": [{"type": "ShapeRenderer", "size": [2, 2], "color": "#ff0000"}]})",
                 R"({"name": "Ring", "position": [1, 2], "components": [{"type": "ShapeRenderer", "shape": 1, "radius": 0.5, "filled": false, "outlineWidth": 4, "color": "#00ff00"}]})",
                 R"({"name": "Wedge", "position": [0, -2], "scale": 2, "components": [{"type": "ShapeRenderer", "shape": 2, "points": [[-0.5, 0], [0.5, 0], [0, 1]], "color": "#0000ff"}]})",
                 R"({"name": "Local", "position": [0, -4], "components": [{"type": "LineRenderer", "points": [[1, 0], [2, 0]], "width": 4, "color": "#ffffff"}]})",
                 R"({"name": "World", "position": [0, -4], "components": [{"type": "LineRenderer", "points": [[-2, -4], [-1, -4]], "width": 4, "useWorldSpace": true, "color": "#ff0000"}]})"}))
            .ok());
    const Image image = frame();
    EXPECT_TRUE(nearRgb(image.at(60, 120), kSceneRedPx));   // diamond centre
    EXPECT_TRUE(nearRgb(image.at(60, 66), kSceneRedPx));    // its top point is 56 pixels up
    EXPECT_TRUE(nearRgb(image.at(25, 85), kBackdrop));      // the unturned square's corner is empty
    EXPECT_TRUE(nearRgb(image.at(140, 120), kBackdrop));    // inside the ring
    EXPECT_TRUE(nearRgb(image.at(160, 120), kGreenPx));     // on it
    EXPECT_TRUE(nearRgb(image.at(100, 270), kSceneBluePx)); // wedge, doubled: up to world y 0
    EXPECT_TRUE(nearRgb(image.at(130, 210), kBackdrop));    // beside the apex
    EXPECT_TRUE(nearRgb(image.at(160, 360), kWhitePx));     // local points: 1..2 right of the object
    EXPECT_TRUE(nearRgb(image.at(40, 360), kSceneRedPx));   // world points: where they say
    EXPECT_TRUE(nearRgb(image.at(160, 200), kBackdrop));    // local points are not world points
}

} // namespace
} // namespace qv::test
