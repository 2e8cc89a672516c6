// The static helpers: layer masks, distance, membership, and the bounds of sprites and UI images
// over a hierarchy with an ignore rule.

#include "util_fixture.h"

#include "platform/render/sprite_renderer.h"
#include "platform/ui/image.h"
#include "util/array_ext.h"
#include "util/image_ext.h"
#include "util/layer_mask_ext.h"
#include "util/mathf_ext.h"
#include "util/sprite_renderer_ext.h"

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qv::test {
namespace {

// Feeds the small helpers wrapping, empty and reversed inputs, then measures sprite and image
// trees loaded from JSON. The bounds helpers widen four floats passed by reference, so the
// rectangle a test starts with is part of its input. ImageExt also leaves its last anchor and
// bounds in static members, which have to be read before another measurement replaces them.
TEST(LayerMaskExt, TestsTheLayersBitModulo32) {
    const struct {
        uint32_t mask;
        // Layers wrap in both directions: -1 tests bit 31, -32 bit 0 and 1000 bit 8. The reduction
        // has to come before the shift, because C++ leaves shifting a 32-bit value by a negative
        // count or by 32 or more undefined.
        int layer;
        bool expected;
    } cases[] = {
        {0b10u, 33, true}, // 33 mod 32 = 1
        {0b10u, 1, true},          {0b10u, 32, false},       {0b01u, 32, true},  {0b01u, 64, true},
        {0x80000000u, 31, true},   {0x80000000u, -1, true},  {0b01u, -32, true}, {0u, 33, false},
        {0xffffffffu, 1000, true}, {0xfffffffdu, 33, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LayerMaskExt::ContainsLayer(c.mask, c.layer), c.expected)
            << std::hex << c.mask << " layer " << std::dec << c.layer;
    }
}

TEST(MathfExt, DistanceIsEuclidean) {
    EXPECT_FLOAT_EQ(MathfExt::Distance(0, 0, 3, 4), 5.0f);
    // The differences are 3 and 4, so negative coordinates give the same 5 as above; the next case
    // swaps the points to show that direction does not matter.
    EXPECT_FLOAT_EQ(MathfExt::Distance(-1, -1, 2, 3), 5.0f);
    EXPECT_FLOAT_EQ(MathfExt::Distance(3, 4, 0, 0), 5.0f);
    EXPECT_FLOAT_EQ(MathfExt::Distance(1.5f, 2, 1.5f, 2), 0.0f);
}

TEST(ArrayExt, FindsOnlyElementsThatAreNotEmpty) {
    const std::vector<int> numbers{4, 0, 7};
    EXPECT_TRUE(ArrayExt::Contains(numbers, 0)) << "zero is a value, not an empty element";
    EXPECT_TRUE(ArrayExt::Contains(numbers, 7));
    EXPECT_FALSE(ArrayExt::Contains(numbers, 5));
    EXPECT_FALSE(ArrayExt::Contains(std::vector<int>{}, 0));

    const std::array<std::string, 3> names{"Phone", "", "Pad"};
    // "Pad" stands behind an empty string, so an empty element must be passed over without ending
    // the search. The next check shows that matching is case-sensitive.
    EXPECT_TRUE(ArrayExt::Contains(names, std::string("Pad")));
    EXPECT_FALSE(ArrayExt::Contains(names, std::string("pad")));

    int a = 1;
    int b = 2;
    const int* pointers[] = {nullptr, &a};
    EXPECT_TRUE(ArrayExt::Contains(pointers, &a));
    EXPECT_FALSE(ArrayExt::Contains(pointers, &b));
    // The array does hold a null in its first slot, yet the answer is false: emptiness is decided
    // before equality. The cast gives the needle the array's element type.
    EXPECT_FALSE(ArrayExt::Contains(pointers, static_cast<const int*>(nullptr)))
        << "an empty needle is never found";

    const std::vector<std::optional<int>> maybe{std::nullopt, 3};
    EXPECT_TRUE(ArrayExt::Contains(maybe, std::optional<int>(3)));
    // As with null pointers, the list contains an empty optional and still does not report it.
    EXPECT_FALSE(ArrayExt::Contains(maybe, std::optional<int>()));
}

TEST(ArrayExt, AHandleToADestroyedObjectIsEmpty) {
    Engine engine;
    engine.createEmptyScene("Refs");
    GameObject* kept = engine.createObject("Kept");
    GameObject* gone = engine.createObject("Gone");
    const std::vector<Ref<GameObject>> refs{kept->ref(), gone->ref()};
    // The handle is taken while the object is alive, since gone must not be dereferenced after the
    // destroy call.
    const Ref<GameObject> goneRef = gone->ref();
    // No frame follows, so the handle must count as empty immediately. The vector still holds a
    // handle to the same object, but that match no longer counts.
    engine.destroy(gone);
    EXPECT_TRUE(ArrayExt::Contains(refs, kept->ref()));
    EXPECT_FALSE(ArrayExt::Contains(refs, goneRef));
}

// --- Bounds -----------------------------------------------------------------------------------------

struct Box {
    // The box starts inside out, so the first rectangle measured sets all four sides through plain
    // minimum and maximum steps. Starting from zeros would pull the origin in: the icon's left
    // edge would read 0 instead of 1.84.
    float minX = std::numeric_limits<float>::infinity();
    float minY = std::numeric_limits<float>::infinity();
    float maxX = -std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();
};

class BoundsTest : public UtilSceneTest {};

// Root (1 x 1 at the origin) > A (2 x 2 at (4, 0)) > A1 (1 x 1 at (4, 6), named "skip");
// root > Bare (no sprite) > Hidden (sprite at (-20, -20): never reached through Bare).
constexpr const char* kSpriteTree = R"({"objects": [
    {"name": "Root", "components": [{"type": "SpriteRenderer", "sprite": "demo/disc", "size": [1, 1]}], "children": [
        {"name": "A", "position": [4, 0], "components": [{"type": "SpriteRenderer", "size": [2, 2]}], "children": [
            {"name": "A1", "position": [0, 6], "components": [{"type": "SpriteRenderer", "sprite": "skip", "size": [1, 1]}]}]},
        {"name": "Bare", "position": [1, 1], "children": [
            {"name": "Hidden", "position": [-20, -20], "components": [{"type": "SpriteRenderer", "size": [1, 1]}]}]}]}
]})";

TEST_F(BoundsTest, SpriteBoundsGrowOverChildrenDepthFirstWithTheIgnoreRule) {
    open({540, 960});
    ASSERT_TRUE(loadScene(kSpriteTree).ok());
    const SpriteRenderer& root = *component<SpriteRenderer>("Root");
    const SpriteRendererExt::ShouldIgnoreSprite skipNamed = [](const GameObject&, const std::string& sprite) {
        return sprite == "skip";
    };
    // Ignoring an object drops only its own rectangle, not its subtree, which the last case relies
    // on.
    const SpriteRendererExt::ShouldIgnoreSprite skipRoot = [](const GameObject& o, const std::string&) {
        return o.name() == "Root";
    };
    const struct {
        const char* what;
        bool children;
        SpriteRendererExt::ShouldIgnoreSprite ignore;
        // A covers x 3 to 5 and y -1 to 1, and A1 reaches up to y 6.5; together with the root that
        // gives (-0.5, -1, 5, 6.5). Had the walk passed through Bare, Hidden at x = -19 would have
        // pushed minX to -19.5.
        Box expected;
    } cases[] = {
        {"alone", false, {}, {-0.5f, -0.5f, 0.5f, 0.5f}},
        {"with children", true, {}, {-0.5f, -1.0f, 5.0f, 6.5f}},
        {"ignoring the sprite named skip", true, skipNamed, {-0.5f, -1.0f, 5.0f, 1.0f}},
        {"ignoring the root still visits its children", true, skipRoot, {3.0f, -1.0f, 5.0f, 6.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh box is needed for each case because bounds only grow: the 6.5 from the second
        // case would otherwise hide the expected 1 in the third.
        Box box;
        SpriteRendererExt::GetActiveBounds(root, box.minX, box.minY, box.maxX, box.maxY, c.children,
                                           c.ignore);
        EXPECT_FLOAT_EQ(box.minX, c.expected.minX);
        EXPECT_FLOAT_EQ(box.minY, c.expected.minY);
        EXPECT_FLOAT_EQ(box.maxX, c.expected.maxX);
        EXPECT_FLOAT_EQ(box.maxY, c.expected.maxY);
    }

    // A rectangle that is already bigger only grows.
    Box big{-10.0f, -10.0f, 10.0f, 10.0f};
    // The whole tree lies within this box, so no side may move inwards.
    SpriteRendererExt::GetActiveBounds(root, big.minX, big.minY, big.maxX, big.maxY, true);
    EXPECT_FLOAT_EQ(big.minX, -10.0f);
    EXPECT_FLOAT_EQ(big.maxY, 10.0f);
}

TEST_F(BoundsTest, ImageBoundsAreThePivotOverReferencePixelsPlusThePicture) {
    // Canvas 1080 x 1920 on a 540 x 960 screen: half a pixel per canvas unit.
    open({540, 960});
    ASSERT_TRUE(loadScene(R"({"objects": [
        {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "Icon", "components": [
                {"type": "UIRect", "anchorMin": [0, 0], "anchorMax": [0, 0], "anchoredPosition": [400, 600],
                 "sizeDelta": [200, 200]},
                {"type": "Image", "sprite": "demo/quadrants"}], "children": [
                {"name": "Plain", "components": [{"type": "UIRect"}, {"type": "Image"}]},
                {"name": "Band", "components": [
                    {"type": "UIRect", "anchoredPosition": [800, 0]}, {"type": "Image", "sprite": "demo/bands"}]}]}]}
    ]})")
                    .ok());
    frames(1);
    const auto& icon = *component<ui::Image>("Icon");

    // Icon: pivot at canvas (400, 600) = screen (200, 300) -> anchor (2, 3); its picture (the SVG, found
    // first) is 32 x 32.
    Box own;
    ImageExt::GetActiveBounds(icon, own.minX, own.minY, own.maxX, own.maxY);
    EXPECT_FLOAT_EQ(ImageExt::lastAnchor.x, 2.0f);
    EXPECT_FLOAT_EQ(ImageExt::lastAnchor.y, 3.0f);
    // Half of 32 pixels at 100 pixels per unit is 0.16. The picture's size counts here, not the
    // UIRect: its 200 canvas units are 100 screen pixels and would give 0.5.
    EXPECT_FLOAT_EQ(own.minX, 2.0f - 0.16f);
    EXPECT_FLOAT_EQ(own.maxY, 3.0f + 0.16f);

    // Band: the icon's centre plus 800 canvas units = screen (600, 300) -> (6, 3); 64 x 16 pixels.
    // Plain has no picture and adds nothing.
    Box all;
    ImageExt::GetActiveBounds(icon, all.minX, all.minY, all.maxX, all.maxY, true);
    EXPECT_FLOAT_EQ(all.minX, 2.0f - 0.16f);
    EXPECT_FLOAT_EQ(all.maxX, 6.0f + 0.32f);
    // The band is only 16 pixels tall, reaching 0.08 either side of y = 3, so the icon still sets
    // the top and bottom while the band sets the right edge.
    EXPECT_FLOAT_EQ(all.minY, 3.0f - 0.16f);
    EXPECT_FLOAT_EQ(all.maxY, 3.0f + 0.16f);
    // This is the full height, 16 / 100, not the half used for the edges.
    EXPECT_FLOAT_EQ(ImageExt::lastBounds.h, 0.16f) << "the last image measured was the band";

    Box ignored;
    ImageExt::GetActiveBounds(
        icon, ignored.minX, ignored.minY, ignored.maxX, ignored.maxY, true,
        [](const GameObject&, const std::string& sprite) { return sprite == "demo/bands"; });
    // Without the band the right edge falls back to the icon's own 2.16, down from 6.32.
    EXPECT_FLOAT_EQ(ignored.maxX, 2.0f + 0.16f);
}

} // namespace
} // namespace qv::test
