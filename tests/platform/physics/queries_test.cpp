// Queries: the collider under a point, circle overlaps and ray casts.

#include "physics_test_support.h"

#include <functional>

namespace qv::test {
namespace {

// Five colliders stand 3 units apart on the x axis, on layers 1 to 5 in order of creation. The
// expected values below rest on the default sizes: the boxes reach 0.5 from their centre and the
// circles have a radius of 0.5. The tests ask their questions without running a frame, so each
// answer reflects the scene as it stands at the call.
class QueriesTest : public PhysicsTest {
protected:
    QueriesTest() {
        // Without gravity the dynamic Ball has nothing pulling it away from x = 12.
        physics->setGravity({0, 0});
        // A row of shapes along x, each on its own layer.
        box = add<BoxCollider2D>("Box", {0, 0}, 1);
        circle = add<CircleCollider2D>("Circle", {3, 0}, 2);
        trigger = add<BoxCollider2D>("Trigger", {6, 0}, 3);
        trigger->setTrigger(true);
        edge = add<EdgeCollider2D>("Edge", {9, 0}, 4);
        // Points are relative to the object, so the edge stands upright from (9, -1) to (9, 1) and
        // crosses the axis the rays run along.
        edge->setPoints({{0, -1}, {0, 1}});
        // A dynamic body's collider, found like any other.
        ball = body<CircleCollider2D>("Ball", {12, 0});
        ball->gameObject().setLayer(5);
    }
    template <class C> C* add(const std::string& name, Vec2 at, int layer) {
        GameObject* o = object(name, at);
        o->setLayer(layer);
        return o->addComponent<C>();
    }
    BoxCollider2D* box = nullptr;
    CircleCollider2D* circle = nullptr;
    BoxCollider2D* trigger = nullptr;
    EdgeCollider2D* edge = nullptr;
    CircleCollider2D* ball = nullptr;
};

TEST_F(QueriesTest, OverlapPointFindsTheShapeUnderAPoint) {
    // Each point lies just inside or outside a shape: x = 0.6 is past the box's side at 0.5, and
    // (12.2, 0.2) is about 0.28 from Ball's centre, within its radius. The point (9, 0) lies on
    // the edge itself but finds nothing, because an edge encloses no area.
    const std::vector<std::pair<Vec2, Collider2D*>> expect = {
        {{0.4f, 0.4f}, box},   {{0.6f, 0.0f}, nullptr}, {{3.0f, 0.45f}, circle}, {{6.0f, 0.0f}, trigger},
        {{12.2f, 0.2f}, ball}, {{9.0f, 0.0f}, nullptr}, {{3.0f, 0.6f}, nullptr},
    };
    for (const auto& [point, expected] : expect) {
        SCOPED_TRACE(std::to_string(point.x) + ", " + std::to_string(point.y));
        EXPECT_EQ(physics->overlapPoint(point), expected);
        // The static call has to give the same answer as the service it stands for.
        EXPECT_EQ(Physics2D::overlapPoint(point), expected);
    }
    // The mask names the layers to search. Box is the only shape at the origin, so leaving out
    // layer 1 finds nothing.
    EXPECT_EQ(physics->overlapPoint({0, 0}, ~layerBit(1)), nullptr);
    EXPECT_EQ(physics->overlapPoint({0, 0}, layerBit(1)), box);
    physics->setQueriesHitTriggers(false);
    EXPECT_EQ(physics->overlapPoint({6, 0}), nullptr);
}

TEST_F(QueriesTest, OverlapPointOrdersByDepthAndSkipsDestroyed) {
    GameObject* front = object("Front", {0, 0});
    // Front covers Box exactly in x and y, so only the depth decides the order.
    front->transform().setPosition(Vec3{0.0f, 0.0f, -1.0f});
    auto* frontBox = front->addComponent<BoxCollider2D>();
    const auto all = physics->overlapPointAll({0, 0});
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0], frontBox); // lowest z first
    EXPECT_EQ(all[1], box);
    engine.destroy(front);
    EXPECT_EQ(physics->overlapPoint({0, 0}), box); // gone for queries at once
}

TEST_F(QueriesTest, QueriesSeeTransformsMovedThisFrame) {
    // No frame runs between the move and the query, so the query itself has to pick up the new
    // position, and Box must no longer be found at the old one.
    box->transform().setPosition(Vec3{20.0f, 0.0f, 0.0f});
    EXPECT_EQ(physics->overlapPoint({20.0f, 0.0f}), box);
    EXPECT_EQ(physics->overlapPoint({0.0f, 0.0f}), nullptr);
    // A collider made this frame is found before any step.
    GameObject* late = object("Late", {30, 0});
    auto* c = late->addComponent<CircleCollider2D>();
    EXPECT_EQ(physics->overlapPoint({30, 0}), c);

    // Between two queries (the first brings physics up to date), every kind of change reaches
    // the second: also those made to objects physics knows nothing of, above a collider.
    GameObject* holder = object("Holder", {40, 0});
    GameObject* other = object("Other", {60, 0});
    // The position is local to Holder, so Held starts at x = 40 in the world.
    auto* held = object("Held", {0, 0}, &holder->transform())->addComponent<BoxCollider2D>();
    // The uneven size makes a turn visible. Unturned, the box reaches 0.25 up from its centre and
    // misses the point 0.8 above it; after a turn of 90 degrees it reaches 1.0 and covers that
    // point.
    held->setSize({2.0f, 0.5f});
    held->gameObject().setLayer(6);
    struct Case {
        const char* name;
        std::function<void()> change;
        Vec2 at;
        uint32_t layers;
    };
    // The cases build on each other and need this order. Holder goes to x = 45 and turns there,
    // then Held moves under Other with its local position kept, which puts it at x = 60, and the
    // last case changes its layer from 6 to 7 at that spot.
    const Case cases[] = {
        {"its holder moves",
         [&] {
             holder->transform().setPosition(Vec2{45.0f, 0.0f});
         },
         {45, 0},
         kAllLayers},
        {"its holder turns", [&] { holder->transform().setRotation(90.0f); }, {45, 0.8f}, kAllLayers},
        {"it moves to another holder",
         [&] { held->transform().setParent(&other->transform(), false); },
         {60, 0},
         kAllLayers},
        {"its layer changes", [&] { held->gameObject().setLayer(7); }, {60, 0}, layerBit(7)},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ASSERT_NE(physics->overlapPoint(Vec2{0.0f, 50.0f}), held); // a query before the change
        k.change();
        EXPECT_EQ(physics->overlapPoint(k.at, k.layers), held);
    }
}

TEST_F(QueriesTest, OverlapCircleAll) {
    // Box ends at x = 0.5 and Circle begins at x = 2.5, both 1.0 from the centre at 1.5. A radius
    // of 1.05 therefore touches both and 0.9 touches neither.
    auto hits = physics->overlapCircleAll({1.5f, 0.0f}, 1.05f);
    EXPECT_EQ(hits, (std::vector<Collider2D*>{box, circle}));
    EXPECT_EQ(physics->overlapCircleAll({1.5f, 0.0f}, 0.9f), std::vector<Collider2D*>{});
    // Edges count for overlaps even though they hold no points.
    EXPECT_EQ(physics->overlapCircle({9.2f, 0.0f}, 0.3f), edge);
    EXPECT_EQ(physics->overlapCircleAll({1.5f, 0.0f}, 1.05f, layerBit(2)), std::vector<Collider2D*>{circle});
    EXPECT_EQ(Physics2D::overlapCircleAll({6.0f, 0.0f}, 0.1f), std::vector<Collider2D*>{trigger});
}

TEST_F(QueriesTest, RaycastNearestHitAndAll) {
    // The direction has length 2, yet the expected distance is in world units: from x = -5 to the
    // box's side at -0.5 is 4.5.
    RaycastHit2D hit = physics->raycast({-5.0f, 0.0f}, {2.0f, 0.0f});
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider, box);
    EXPECT_NEAR(hit.point.x, -0.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.x, -1.0f, 1e-4f);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);

    // A ray of 20 from x = -5 ends at x = 15, past Ball, so it crosses all five shapes. The hits
    // are expected from nearest to farthest.
    const auto all = physics->raycastAll({-5.0f, 0.0f}, {1.0f, 0.0f}, 20.0f);
    std::vector<Collider2D*> order;
    for (const auto& h : all) {
        order.push_back(h.collider);
    }
    EXPECT_EQ(order, (std::vector<Collider2D*>{box, circle, trigger, edge, ball}));
    EXPECT_EQ(all[4].rigidbody, ball->getComponent<Rigidbody2D>());
    // Circle's near side is at x = 2.5, which is 7.5 from the start, and the fraction is that
    // distance over the ray's length: 7.5 / 20 = 0.375.
    EXPECT_NEAR(all[1].distance, 7.5f, 1e-3f);
    EXPECT_NEAR(all[1].fraction, 7.5f / 20.0f, 1e-4f);

    // Too short, masked, or pointed away: nothing.
    EXPECT_FALSE(physics->raycast({-5.0f, 0.0f}, {1.0f, 0.0f}, 4.0f));
    EXPECT_FALSE(physics->raycast({-5.0f, 0.0f}, {-1.0f, 0.0f}));
    // With only layer 4 searched, the ray passes Box, Circle and Trigger and reports the edge
    // behind them.
    EXPECT_EQ(physics->raycast({-5.0f, 0.0f}, {1.0f, 0.0f}, 20.0f, layerBit(4)).collider, edge);
}

TEST_F(QueriesTest, RayStartingInsideHitsAtItsOrigin) {
    // The ray starts at Circle's centre, where there is no surface to take a normal from. The
    // expected normal is the ray's direction reversed, with distance and fraction exactly 0.
    RaycastHit2D hit = physics->raycast({3.0f, 0.0f}, {1.0f, 0.0f}, 10.0f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit.collider, circle);
    EXPECT_EQ(hit.distance, 0.0f);
    EXPECT_EQ(hit.fraction, 0.0f);
    EXPECT_EQ(hit.normal, (Vec2{-1.0f, 0.0f}));
    // A zero-length ray is a point test.
    EXPECT_EQ(physics->raycast({0.2f, 0.1f}, {0.0f, 1.0f}, 0.0f).collider, box);
    // x = 1.5 lies in the gap between Box and Circle.
    EXPECT_FALSE(physics->raycast({1.5f, 0.0f}, {0.0f, 1.0f}, 0.0f));
}

TEST_F(QueriesTest, DebugShapesOutlineEveryCollider) {
    physics->setDebugDraw(true);
    EXPECT_TRUE(physics->isDebugDrawEnabled());
    // No frame runs in this test, so physics is brought up to date by hand before the outlines are
    // read.
    physics->syncTransforms();
    const auto shapes = physics->debugShapes();
    ASSERT_EQ(shapes.size(), 5u);
    int open = 0;
    bool sawTrigger = false;
    for (const DebugShape& s : shapes) {
        open += s.closed ? 0 : 1;
        sawTrigger = sawTrigger || (s.color == Color{0.95f, 0.85f, 0.3f});
        ASSERT_GE(s.points.size(), 2u);
    }
    EXPECT_EQ(open, 1); // the edge
    EXPECT_TRUE(sawTrigger);
    // The box's outline is its four corners in world units.
    const auto& first = shapes[0];
    // The first outline belongs to Box, the first collider made. Taking absolute values lets the
    // corners come in either direction and from any starting corner.
    ASSERT_EQ(first.points.size(), 4u);
    for (Vec2 p : first.points) {
        EXPECT_NEAR(std::fabs(p.x), 0.5f, 1e-5f);
        EXPECT_NEAR(std::fabs(p.y), 0.5f, 1e-5f);
    }
}

} // namespace
} // namespace qv::test
