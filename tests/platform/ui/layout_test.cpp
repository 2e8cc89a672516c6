// Anchor layout, scale about the pivot, and canvas scaling against the reference resolution.

#include "platform/input/input_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/ui_rect.h"
#include "platform/ui/ui_service.h"

#include <gtest/gtest.h>

#include <memory>

namespace qv::ui::test {
namespace {

/// An engine whose UI lays out on `screen` (the input service's headless screen; no rendering).
struct LayoutRig {
    // The screen size is known before the canvas exists, so the first layout question already gets
    // the right answer.
    explicit LayoutRig(PixelSize screen) {
        engine.addService(std::make_unique<InputService>()).setScreenSize(screen);
        engine.createEmptyScene("Layout");
        root = engine.createObject("Canvas");
        canvas = root->addComponent<Canvas>();
    }
    // Without a parent the box goes straight under the canvas. The tests build on the defaults of
    // a new UIRect: anchors and pivot at the centre with no offset, so setting a size alone gives
    // a centred box.
    UIRect* add(GameObject* parent = nullptr) {
        return engine.createObject("Box", &(parent ? parent : root)->transform())->addComponent<UIRect>();
    }
    Engine engine;
    // Both point at objects made through the engine. The rig does not delete them, and they are of
    // use only while the engine lives.
    GameObject* root = nullptr;
    Canvas* canvas = nullptr;
};

// A hundredth of a canvas unit absorbs float rounding and still catches a layout that is off by a
// visible amount.
void expectRect(const Rect& actual, const Rect& expected) {
    EXPECT_NEAR(actual.x, expected.x, 0.01f);
    EXPECT_NEAR(actual.y, expected.y, 0.01f);
    EXPECT_NEAR(actual.w, expected.w, 0.01f);
    EXPECT_NEAR(actual.h, expected.h, 0.01f);
}

TEST(Layout, AnchorsAndPivotOnTwoPhoneScreens) {
    // The rectangle's size is the anchor span plus the size delta. Its pivot sits at the same
    // fraction of the anchor span, moved by the position. For the last row on 1920: the width is
    // 540 - 20 = 520 and the height 960 - 20 = 940, the top edge is 1440 - 10 = 1430, so the
    // bottom is 1430 - 940 = 490.
    struct Case {
        const char* name;
        Vec2 anchorMin, anchorMax, pivot, position, size;
        Rect at1920; // on 1080 x 1920
        Rect at2160; // on 1080 x 2160 (the canvas matches width: it is 240 units taller)
    };
    const Case cases[] = {
        {"centred",
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0.5f, 0.5f},
         {0, 0},
         {200, 100},
         {440, 910, 200, 100},
         {440, 1030, 200, 100}},
        {"pinned top-right",
         {1, 1},
         {1, 1},
         {1, 1},
         {-20, -20},
         {200, 100},
         {860, 1800, 200, 100},
         {860, 2040, 200, 100}},
        {"pinned bottom-left",
         {0, 0},
         {0, 0},
         {0, 0},
         {20, 20},
         {200, 100},
         {20, 20, 200, 100},
         {20, 20, 200, 100}},
        {"stretched, inset 10",
         {0, 0},
         {1, 1},
         {0.5f, 0.5f},
         {0, 0},
         {-20, -20},
         {10, 10, 1060, 1900},
         {10, 10, 1060, 2140}},
        {"top bar", {0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 150}, {0, 1770, 1080, 150}, {0, 2010, 1080, 150}},
        {"left half of the middle, pivot top-left",
         {0, 0.25f},
         {0.5f, 0.75f},
         {0, 1},
         {10, -10},
         {-20, -20},
         {10, 490, 520, 940},
         {10, 550, 520, 1060}},
    };
    // The taller screen has the same width, so the scale stays 1 and only anchors above the bottom
    // edge move: a top-pinned box rises by 240 units, a centred one by 120.
    for (const PixelSize screen : {PixelSize{1080, 1920}, PixelSize{1080, 2160}}) {
        LayoutRig rig(screen);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on height " + std::to_string(screen.h));
            // Boxes from earlier rows stay in the scene. That does no harm, since each is placed
            // from the canvas and not from its siblings.
            UIRect* r = rig.add();
            r->setAnchors(c.anchorMin, c.anchorMax);
            r->setPivot(c.pivot);
            r->setAnchoredPosition(c.position);
            r->setSizeDelta(c.size);
            ASSERT_TRUE(r->canvasRect().has_value());
            expectRect(*r->canvasRect(), screen.h == 1920 ? c.at1920 : c.at2160);
        }
    }
}

TEST(Layout, ChildrenFollowTheirParentAndItsScale) {
    LayoutRig rig(PixelSize{1080, 1920});
    UIRect* parent = rig.add();
    parent->setSizeDelta(Vec2{200, 100}); // centred at (540, 960)
    // The parent covers (440, 910) to (640, 1010). The child hangs from its lower-left corner, 10
    // units in each way, which gives (450, 920).
    UIRect* child = rig.add(&parent->gameObject());
    child->setAnchors(Vec2{0, 0}, Vec2{0, 0});
    child->setPivot(Vec2{0, 0});
    child->setAnchoredPosition(Vec2{10, 10});
    child->setSizeDelta(Vec2{20, 20});
    expectRect(*child->canvasRect(), Rect{450, 920, 20, 20});

    // Scaled about the parent's pivot (its centre): the parent doubles, the child moves with it.
    parent->transform().setLocalScale(Vec2{2, 2});
    // Doubling 200 x 100 about (540, 960) gives 400 x 200 starting at (540 - 200, 960 - 100). The
    // child's inset doubles too, from 10 to 20, so it starts at (360, 880).
    expectRect(*parent->canvasRect(), Rect{340, 860, 400, 200});
    expectRect(*child->canvasRect(), Rect{360, 880, 40, 40});
    // An object without a UIRect takes its parent's rectangle whole.
    GameObject* plain = rig.engine.createObject("Plain", &child->transform());
    // The screen size is handed in by the caller here, and it matches the rig's, so the result can
    // be compared with the child's own rectangle.
    const auto placement = placementOf(*plain, PixelSize{1080, 1920});
    ASSERT_TRUE(placement.has_value());
    expectRect(placement->canvasRect(), Rect{360, 880, 40, 40});
    // Outside any canvas there is no placement.
    EXPECT_FALSE(placementOf(*rig.engine.createObject("Loose"), PixelSize{1080, 1920}).has_value());
}

TEST(Layout, CanvasScalesWithTheScreen) {
    struct Case {
        PixelSize screen;
        CanvasScaleMode mode;
        float match;
        float scale;
        Vec2 size;
    };
    // With a 1080 x 1920 reference, match 0 takes the width ratio, match 1 the height ratio, and
    // values between blend them as powers: on 1080 x 2160 the ratios are 1 and 1.125, and a match
    // of 0.5 gives the square root of 1.125, about 1.0607. Expand takes the smaller ratio: on 1536
    // x 2048 that is 1.0667, not 1.4222. The canvas size is the screen divided by the scale.
    const Case cases[] = {
        {{540, 960}, CanvasScaleMode::ScaleWithScreenSize, 0.0f, 0.5f, {1080, 1920}},
        {{540, 960}, CanvasScaleMode::ScaleWithScreenSize, 1.0f, 0.5f, {1080, 1920}},
        {{1080, 2160}, CanvasScaleMode::ScaleWithScreenSize, 0.0f, 1.0f, {1080, 2160}},
        {{1080, 2160}, CanvasScaleMode::ScaleWithScreenSize, 1.0f, 1.125f, {960, 1920}},
        {{1080, 2160}, CanvasScaleMode::ScaleWithScreenSize, 0.5f, 1.0606602f, {1018.2338f, 2036.4676f}},
        {{1536, 2048}, CanvasScaleMode::ScaleWithScreenSize, 0.0f, 1.4222222f, {1080, 1440}},
        // Expand keeps the whole reference on screen: width on a tall phone, height on a tablet
        // or a landscape window.
        {{1080, 2340}, CanvasScaleMode::Expand, 0.0f, 1.0f, {1080, 2340}},
        {{1536, 2048}, CanvasScaleMode::Expand, 0.0f, 1.0666667f, {1440, 1920}},
        {{1280, 800}, CanvasScaleMode::Expand, 1.0f, 0.41666667f, {3072, 1920}},
        {{1080, 1920}, CanvasScaleMode::ConstantPixelSize, 0.0f, 2.0f, {540, 960}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.screen.w) + "x" + std::to_string(c.screen.h) + " match " +
                     std::to_string(c.match));
        LayoutRig rig(c.screen);
        rig.canvas->setScaleMode(c.mode);
        rig.canvas->setMatchWidthOrHeight(c.match);
        // Set for every row on purpose: only the ConstantPixelSize row may react to it, and the
        // other rows fail if the factor leaks into their scale.
        rig.canvas->setScaleFactor(2.0f);
        EXPECT_NEAR(rig.canvas->scale(), c.scale, 1e-4f);
        EXPECT_NEAR(rig.canvas->size().x, c.size.x, 0.05f);
        EXPECT_NEAR(rig.canvas->size().y, c.size.y, 0.05f);
        // A full-screen child covers the whole screen in pixels.
        UIRect* full = rig.add();
        full->stretch();
        const Rect r = *full->canvasRect();
        // Canvas units times the scale must lead back to the pixels of the screen, which ties the
        // two separately computed values together.
        EXPECT_NEAR(r.w * rig.canvas->scale(), static_cast<float>(c.screen.w), 0.05f);
        EXPECT_NEAR(r.h * rig.canvas->scale(), static_cast<float>(c.screen.h), 0.05f);
    }
    LayoutRig broken(PixelSize{540, 960});
    // A zero reference would mean dividing by zero when the ratios are taken, so the scale has to
    // come from a fallback.
    broken.canvas->setReferenceResolution(Vec2{0, 0});
    EXPECT_EQ(broken.canvas->scale(), 1.0f) << "a degenerate reference falls back to 1";
}

TEST(Layout, ANestedCanvasUsesItsRootsScale) {
    LayoutRig rig(PixelSize{540, 960});
    UIRect* holder = rig.add();
    holder->setSizeDelta(Vec2{400, 200});
    auto* nested = holder->gameObject().addComponent<Canvas>();
    // If this reference were used, the scale would be at least 540 / 100 = 5.4 and not the root's
    // 0.5.
    nested->setReferenceResolution(Vec2{100, 100}); // ignored: not a root
    EXPECT_FALSE(nested->isRootCanvas());
    EXPECT_EQ(nested->rootCanvas(), rig.canvas);
    EXPECT_FLOAT_EQ(nested->scale(), 0.5f);
    // Carrying a canvas does not change how the holder itself is laid out: 400 x 200 centred on
    // (540, 960) as before.
    expectRect(*holder->canvasRect(), Rect{340, 860, 400, 200});
}

} // namespace
} // namespace qv::ui::test
