// Pointer-over events on colliders: every frame over, once on leaving, only to active, enabled
// targets, and safe when a handler destroys its own object.

#include "input_fixture.h"

#include "platform/input/pointer_over.h"
#include "platform/physics/box_collider2d.h"
#include "platform/physics/physics_service.h"

namespace qv::test {
namespace {

// Counts its callbacks, so a test can compare them with the number of frames it stepped. With
// destroyOnOver set, it asks the engine to destroy its own object while the service is still
// inside the callback.
class OverProbe : public Component, public PointerOverTarget {
public:
    void onPointerOver() override {
        ++over;
        if (destroyOnOver) {
            engine().destroy(&gameObject());
        }
    }
    void onPointerExit() override { ++exits; }
    int over = 0;
    int exits = 0;
    bool destroyOnOver = false;
};

class PointerOverTest : public InputTest {
protected:
    PointerOverTest() {
        engine.addService(std::make_unique<PhysicsService>());
        PointerOverService::install(engine);
        CameraView view;
        view.orthographicSize = 5.0f;
        input.setWorldCamera(view);
    }
    OverProbe& box(Vec2 at) {
        GameObject* o = engine.createObject("box");
        o->transform().setPosition(at);
        o->addComponent<BoxCollider2D>()->setTrigger(true);
        return *o->addComponent<OverProbe>();
    }
    // Steps one frame itself, so that frame counts: pointAt() followed by step(2) over a box gives
    // over == 3.
    void pointAt(Vec2 world) {
        input.injectPointerMove(input.worldToScreen(world));
        step();
    }
};

TEST_F(PointerOverTest, OverEveryFrameThenOneExit) {
    OverProbe& a = box(Vec2{0, 0});
    OverProbe& b = box(Vec2{3, 0});
    pointAt(Vec2{0.2f, 0.1f});
    step(2);
    EXPECT_EQ(a.over, 3);
    EXPECT_EQ(b.over, 0);
    pointAt(Vec2{3.1f, 0.0f});
    EXPECT_EQ(a.exits, 1);
    EXPECT_EQ(a.over, 3);
    EXPECT_EQ(b.over, 1);
    EXPECT_TRUE(PointerOverService::of(engine)->isOver(b));
    // Misses both boxes. b gets its one exit, a has already had its own, and the three further
    // frames add nothing.
    pointAt(Vec2{-4.0f, 4.0f});
    step(3);
    EXPECT_EQ(a.exits, 1);
    EXPECT_EQ(b.exits, 1);
    EXPECT_EQ(b.over, 1);
}

TEST_F(PointerOverTest, MovingColliderFollowsItsObjectAndDisabledTargetsHearNothing) {
    OverProbe& a = box(Vec2{0, 0});
    pointAt(Vec2{0, 0});
    EXPECT_EQ(a.over, 1);
    a.transform().setPosition(Vec2{2, 2}); // the collider moves with its object, no physics step needed
    step();
    EXPECT_EQ(a.exits, 1);
    // Disabled while the pointer comes back over it, so over stays at 1. After enabling, one
    // step() makes it 2 without any pointer movement.
    a.setEnabled(false);
    pointAt(Vec2{2, 2});
    EXPECT_EQ(a.over, 1);
    a.setEnabled(true);
    step();
    EXPECT_EQ(a.over, 2);
}

TEST_F(PointerOverTest, AHandlerMayDestroyItsOwnObject) {
    OverProbe& a = box(Vec2{0, 0});
    // Taken before the steps, because `a` dangles once its object is destroyed; the Ref can still
    // be tested and then reads as false.
    const Ref<GameObject> handle = &a.gameObject();
    a.destroyOnOver = true;
    pointAt(Vec2{0, 0});
    step(2);
    EXPECT_FALSE(handle);
}

} // namespace
} // namespace qv::test
