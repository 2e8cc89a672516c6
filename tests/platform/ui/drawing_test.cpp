// What canvases draw, read back from the off-screen target: fill coverage, slicing, texts, order.

#include "ui_fixture.h"

#include "platform/render/renderer.h"
#include "platform/ui/text.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace qv::ui::test {
namespace {

bool lit(Pixel p) { return p.r > 127 || p.g > 127 || p.b > 127; }

/// Pixels of `image` inside `area` (target pixels, top-left corner) that are lit.
int litIn(const qv::Image& image, const Rect& area) {
    int n = 0;
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.y + area.h); ++y) {
        for (int x = static_cast<int>(area.x); x < static_cast<int>(area.x + area.w); ++x) {
            n += lit(image.at(x, y)) ? 1 : 0;
        }
    }
    return n;
}

class DrawingTest : public UITest {
protected:
    /// A fully opaque white square picture, "ui_test/square", found before the game's assets.
    void addSquareSprite() {
        const std::filesystem::path root = std::filesystem::path(QV_UI_TEST_OUTPUT_DIR) / "test_assets";
        std::filesystem::create_directories(root / "sprites" / "ui_test");
        std::ofstream(root / "sprites" / "ui_test" / "square.svg")
            << R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"><rect width="64" height="64" fill="#fff"/></svg>)";
        std::vector<std::string> roots = render->renderer().assetRoots();
        roots.insert(roots.begin(), root.string());
        render->renderer().setAssetRoots(roots);
    }

    qv::Image frame() {
        auto image = render->renderToImage(engine);
        EXPECT_TRUE(image.ok()) << (image.ok() ? "" : image.error());
        return image.ok() ? std::move(image.value()) : qv::Image{};
    }
};

TEST_F(DrawingTest, FillAmountsCoverTheRightPixels) {
    // 400 x 400 canvas units at the centre: 200 x 200 pixels from (170, 380).
    auto* image = imageBox("Fill", Vec2{540, 960}, Vec2{400, 400})->getComponent<Image>();
    ASSERT_NE(render, nullptr);
    const Rect area{170, 380, 200, 200};
    const Rect whole{0, 0, 540, 960};
    struct Case {
        const char* name;
        FillMethod method;
        float amount;
        int origin;
        bool clockwise;
        float coverage; // fraction of the 200 x 200 square
        Vec2 lit, dark; // a pixel inside the fill and one outside it (target pixels)
    };
    const Case cases[] = {
        {"whole", FillMethod::None, 0.3f, 0, true, 1.0f, {270, 480}, {100, 100}},
        {"horizontal from the left", FillMethod::Horizontal, 0.3f, 0, true, 0.3f, {200, 480}, {300, 480}},
        {"horizontal from the right", FillMethod::Horizontal, 0.3f, 1, true, 0.3f, {340, 480}, {200, 480}},
        {"vertical from the bottom", FillMethod::Vertical, 0.25f, 0, true, 0.25f, {270, 560}, {270, 400}},
        {"vertical from the top", FillMethod::Vertical, 0.25f, 1, true, 0.25f, {270, 400}, {270, 560}},
        {"radial quarter, bottom, clockwise",
         FillMethod::Radial360,
         0.25f,
         0,
         true,
         0.25f,
         {200, 550},
         {340, 550}},
        {"radial quarter, bottom, counter-clockwise",
         FillMethod::Radial360,
         0.25f,
         0,
         false,
         0.25f,
         {340, 550},
         {200, 550}},
        {"radial eighth", FillMethod::Radial360, 0.125f, 0, true, 0.125f, {220, 570}, {180, 500}},
        {"radial three quarters from the right",
         FillMethod::Radial360,
         0.75f,
         1,
         true,
         0.75f,
         {200, 420},
         {340, 420}},
        {"radial 0.6 from the top", FillMethod::Radial360, 0.6f, 2, false, 0.6f, {200, 420}, {340, 420}},
        {"radial full", FillMethod::Radial360, 1.0f, 0, true, 1.0f, {340, 420}, {100, 100}},
        {"empty", FillMethod::Horizontal, 0.0f, 0, true, 0.0f, {100, 100}, {270, 480}},
    };
    addSquareSprite();
    // A plain rectangle, then a picture (whose radial fill mixes sprite quarters and triangles).
    for (const char* sprite : {"", "ui_test/square"}) {
        image->setSprite(sprite);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (*sprite ? " (picture)" : " (plain)"));
            image->setFillMethod(c.method);
            image->setFillAmount(c.amount);
            image->setFillOrigin(c.origin);
            image->setFillClockwise(c.clockwise);
            const qv::Image picture = frame();
            const float expected = c.coverage * 40000.0f;
            // Straight cuts land on whole pixels; slanted radial edges may split pixels either way.
            const float tolerance = c.method == FillMethod::Radial360 ? 400.0f : 1.0f;
            EXPECT_NEAR(static_cast<float>(litIn(picture, area)), expected, tolerance);
            EXPECT_EQ(litIn(picture, whole), litIn(picture, area)) << "nothing drawn outside the image";
            if (c.coverage > 0.0f) {
                EXPECT_TRUE(lit(picture.at(static_cast<int>(c.lit.x), static_cast<int>(c.lit.y))));
            }
            EXPECT_FALSE(lit(picture.at(static_cast<int>(c.dark.x), static_cast<int>(c.dark.y))));
        }
    }
}

TEST_F(DrawingTest, SlicedPanelsKeepTheirCornersRound) {
    // A wide panel: 800 x 200 canvas units, 400 x 100 pixels from (70, 430).
    auto* image = imageBox("Panel", Vec2{540, 960}, Vec2{800, 200})->getComponent<Image>();
    image->setSprite("ui/panel");
    image->setSliceBorder(34.0f);
    const Rect area{70, 430, 400, 100};
    const qv::Image sliced = frame();
    // The corner pixel is outside the rounded corner; the top edge's middle and the centre are in.
    EXPECT_FALSE(lit(sliced.at(71, 431)));
    EXPECT_TRUE(lit(sliced.at(270, 433)));
    EXPECT_TRUE(lit(sliced.at(270, 480)));
    EXPECT_TRUE(lit(sliced.at(72, 480)));
    // Corners are 17 pixels (34 units at half scale) each way, as in the picture: the same
    // rounding at the left and right ends.
    for (int y = 431; y < 448; ++y) {
        for (int dx = 0; dx < 17; ++dx) {
            EXPECT_EQ(lit(sliced.at(70 + dx, y)), lit(sliced.at(469 - dx, y))) << dx << "," << y;
        }
    }
    // Stretched whole instead, the corners turn into long ellipses: far more of the top-left
    // 17 x 17 square is empty than when sliced.
    const int slicedCorner = litIn(sliced, Rect{70, 430, 17, 17});
    image->setSliceBorder(0.0f);
    const int stretchedCorner = litIn(frame(), Rect{70, 430, 17, 17});
    EXPECT_LT(stretchedCorner + 40, slicedCorner);
    EXPECT_GT(litIn(sliced, area), 38000);

    // Half filled from the left, a sliced bar ends round at x = 270 rather than cut square.
    image->setSliceBorder(34.0f);
    image->setFillMethod(FillMethod::Horizontal);
    image->setFillAmount(0.5f);
    const qv::Image half = frame();
    EXPECT_TRUE(lit(half.at(268, 480)));
    EXPECT_FALSE(lit(half.at(269, 431))) << "the filled part's corner is round";
    EXPECT_FALSE(lit(half.at(272, 480)));
    EXPECT_FALSE(lit(half.at(71, 431)));
}

TEST_F(DrawingTest, TextsDrawInsideTheirRectangleAndFit) {
    GameObject* o = box("Label", Vec2{540, 960}, Vec2{600, 200});
    auto* text = o->addComponent<Text>();
    text->setColor(Color::white());
    text->setText("Rounds 10");
    text->setFontSize(80.0f);
    text->setHAlign(HAlign::Center);
    text->setVAlign(VAlign::Middle);
    const Rect area{120, 430, 300, 100};
    qv::Image picture = frame();
    EXPECT_GT(litIn(picture, area), 300);
    EXPECT_EQ(litIn(picture, Rect{0, 0, 540, 960}), litIn(picture, area));
    EXPECT_EQ(text->lastMetrics().fontSize, 40) << "80 canvas units at half scale";

    text->setText("A long answer that would never fit on one line at the ceiling size");
    text->setBestFit(true);
    text->setMinSize(20.0f);
    text->setMaxSize(138.0f);
    (void)frame();
    EXPECT_LT(text->lastMetrics().fontSize, 69);
    EXPECT_GE(text->lastMetrics().fontSize, 10);
    EXPECT_LE(text->lastMetrics().height, 100.5f);
}

TEST_F(DrawingTest, OrderColourAndActivity) {
    // Centred on the screen: a child of a UI box is placed from its parent's lower-left corner.
    auto plain = [&](const std::string& name, Color color, GameObject* parent = nullptr,
                     Vec2 at = {540, 960}) {
        auto* i = imageBox(name, at, Vec2{200, 200}, parent)->getComponent<Image>();
        i->setColor(color);
        return i;
    };
    // A second canvas made first but sorted above the fixture's.
    GameObject* top = engine.createObject("Top");
    top->addComponent<Canvas>()->setSortOrder(1);
    Image* green = plain("Green", Color{0, 1, 0, 1}, top);
    Image* red = plain("Red", Color{1, 0, 0, 1});
    Image* blue = plain("Blue", Color{0, 0, 1, 1}, &red->gameObject(), Vec2{100, 100});
    step();
    auto centre = [&] { return frame().at(270, 480); };
    EXPECT_EQ(centre(), (Pixel{0, 255, 0, 255})) << "the higher sort order is on top";
    green->setColor(Color{0, 1, 0, 0}); // faded out through Colorable
    EXPECT_EQ(centre(), (Pixel{0, 0, 255, 255})) << "a child draws over its parent";
    blue->gameObject().setActive(false);
    EXPECT_EQ(centre(), (Pixel{255, 0, 0, 255}));
    Colorable* colorable = red;
    colorable->setColor(Color{1, 0, 0, 0.5f});
    const Pixel half = centre();
    EXPECT_NEAR(half.r, 128, 2);
    red->setEnabled(false);
    EXPECT_EQ(centre(), (Pixel{0, 0, 0, 255}));
}

} // namespace
} // namespace qv::ui::test
