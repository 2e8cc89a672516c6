// Bodies: gravity, kinematic moves, forces, mass, the simulated switch, and the transform sync.

#include "physics_test_support.h"

#include <cmath>
#include <filesystem>
#include <fstream>

namespace qv::test {
namespace {

using BodiesTest = PhysicsTest;

// Box2D integrates velocity first, then position: after n steps of dt the fall is
// g * dt^2 * n (n + 1) / 2.
float fallAfter(int n, float g, float dt = 0.02f) {
    return g * dt * dt * static_cast<float>(n * (n + 1)) / 2.0f;
}

TEST_F(BodiesTest, FallsUnderGravityScaledPerBody) {
    struct Case {
        float gravityScale;
    };
    const Case cases[] = {{1.0f}, {0.0f}, {2.0f}, {-0.5f}};
    std::vector<Rigidbody2D*> bodies;
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto* c = body<CircleCollider2D>("Ball" + std::to_string(i), {static_cast<float>(i) * 3.0f, 0.0f});
        auto* rb = c->getComponent<Rigidbody2D>();
        rb->setGravityScale(cases[i].gravityScale);
        bodies.push_back(rb);
    }
    steps(50);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE("gravity scale " + std::to_string(cases[i].gravityScale));
        const float expected = -fallAfter(50, 9.81f * cases[i].gravityScale);
        // The transform follows the body after every step.
        EXPECT_NEAR(bodies[i]->transform().position().y, expected, 1e-3f);
        EXPECT_NEAR(bodies[i]->velocity().y, -9.81f * cases[i].gravityScale, 1e-3f);
        EXPECT_FLOAT_EQ(bodies[i]->transform().position().x, static_cast<float>(i) * 3.0f);
    }
}

TEST_F(BodiesTest, WorldGravityAndTimeScaleZero) {
    physics->setGravity({1.0f, 0.0f});
    auto* rb = body<BoxCollider2D>("Box", {0, 0})->getComponent<Rigidbody2D>();
    steps(10);
    EXPECT_NEAR(rb->transform().position().x, fallAfter(10, 1.0f), 1e-4f);
    const Vec3 frozen = rb->transform().position();
    const uint64_t stepsBefore = physics->stepCount();
    engine.clock().setTimeScale(0.0f);
    steps(20);
    EXPECT_EQ(physics->stepCount(), stepsBefore);
    EXPECT_EQ(rb->transform().position(), frozen);
}

TEST_F(BodiesTest, KinematicMovePositionSweepsAndPushes) {
    physics->setGravity({0, 0});
    auto* paddle = body<BoxCollider2D>("Paddle", {-3.0f, 0.0f}, RigidbodyType2D::Kinematic);
    auto* paddleBody = paddle->getComponent<Rigidbody2D>();
    auto* crate = body<BoxCollider2D>("Crate", {0.0f, 0.0f});

    // One step reaches the target exactly, and the body's own velocity is left as it was.
    paddleBody->movePosition({-2.0f, 0.0f});
    steps(1);
    EXPECT_NEAR(paddle->transform().position().x, -2.0f, 1e-5f);
    EXPECT_EQ(paddleBody->velocity(), Vec2{});

    // Without a move it stays; gravity never pulls a kinematic body.
    physics->setGravity({0, -9.81f});
    steps(5);
    EXPECT_NEAR(paddle->transform().position().x, -2.0f, 1e-5f);
    EXPECT_NEAR(paddle->transform().position().y, 0.0f, 1e-6f);
    physics->setGravity({0, 0});

    // Dragging through the crate pushes it; nothing pushes the paddle off its path.
    for (int i = 1; i <= 40; ++i) {
        paddleBody->movePosition({-2.0f + 0.1f * static_cast<float>(i), 0.0f});
        steps(1);
    }
    EXPECT_NEAR(paddle->transform().position().x, 2.0f, 1e-4f);
    EXPECT_NEAR(paddle->transform().position().y, 0.0f, 1e-6f);
    EXPECT_GT(crate->transform().position().x, 2.5f);

    // moveRotation turns it by the step's end.
    paddleBody->moveRotation(45.0f);
    steps(1);
    EXPECT_NEAR(paddle->transform().rotation(), 45.0f, 1e-3f);
}

TEST_F(BodiesTest, ForcesImpulsesAndTorque) {
    physics->setGravity({0, 0});
    auto* box = body<BoxCollider2D>("Box", {0, 0}); // 1 x 1 at density 1: mass 1
    auto* rb = box->getComponent<Rigidbody2D>();
    ASSERT_NEAR(rb->mass(), 1.0f, 1e-5f);

    rb->addImpulse({2.0f, 0.0f});
    EXPECT_NEAR(rb->velocity().x, 2.0f, 1e-5f); // at once
    rb->setVelocity({});

    rb->addForce({0.0f, 50.0f}); // over one step: dv = F / m * dt
    steps(1);
    EXPECT_NEAR(rb->velocity().y, 1.0f, 1e-4f);
    EXPECT_NEAR(rb->angularVelocity(), 0.0f, 1e-5f);

    // Pushing the right edge upwards turns it counter-clockwise.
    rb->setVelocity({});
    rb->addForceAtPosition({0.0f, 10.0f}, {0.5f, 0.0f}, ForceMode2D::Impulse);
    EXPECT_GT(rb->angularVelocity(), 0.0f);

    rb->setAngularVelocity(0.0f);
    rb->addTorque(-1.0f, ForceMode2D::Impulse);
    EXPECT_LT(rb->angularVelocity(), 0.0f);
}

TEST_F(BodiesTest, AngularVelocityInDegreesAndFreezeRotation) {
    physics->setGravity({0, 0});
    auto* spinner = body<BoxCollider2D>("Spinner", {0, 0})->getComponent<Rigidbody2D>();
    spinner->setAngularDrag(0.0f);
    spinner->setAngularVelocity(90.0f);
    steps(50);
    EXPECT_NEAR(spinner->transform().rotation(), 90.0f, 0.01f);
    EXPECT_NEAR(spinner->rotation(), 90.0f, 0.01f);

    spinner->setFreezeRotation(true);
    spinner->setAngularVelocity(0.0f);
    spinner->addForceAtPosition({0.0f, 10.0f}, spinner->position() + Vec2{0.5f, 0.0f}, ForceMode2D::Impulse);
    steps(10);
    EXPECT_NEAR(spinner->transform().rotation(), 90.0f, 0.01f);
}

TEST_F(BodiesTest, MassComesFromSolidColliders) {
    GameObject* o = object("Key", {0, 0});
    auto* rb = o->addComponent<Rigidbody2D>();
    auto* box = o->addComponent<BoxCollider2D>();
    box->setSize({2.0f, 1.0f});
    box->setDensity(3.0f);
    EXPECT_NEAR(rb->mass(), 6.0f, 1e-4f);

    // A trigger child adds no mass; a solid child does.
    GameObject* sensor = object("Charge", {1, 0}, &o->transform());
    auto* trigger = sensor->addComponent<CircleCollider2D>();
    trigger->setTrigger(true);
    GameObject* lump = object("Lump", {-1, 0}, &o->transform());
    lump->addComponent<BoxCollider2D>(); // 1 x 1 x density 1
    EXPECT_NEAR(rb->mass(), 7.0f, 1e-4f);

    rb->setMass(2.0f);
    EXPECT_NEAR(rb->mass(), 2.0f, 1e-5f);
    EXPECT_FALSE(rb->useAutoMass());
    // The override survives a collider changing shape.
    box->setSize({4.0f, 1.0f});
    steps(1);
    EXPECT_NEAR(rb->mass(), 2.0f, 1e-5f);
    rb->setUseAutoMass(true);
    EXPECT_NEAR(rb->mass(), 13.0f, 1e-4f);
}

TEST_F(BodiesTest, SimulatedOffFreezesTheBodyWithoutLosingIt) {
    auto* rb = body<CircleCollider2D>("Ball", {0, 0})->getComponent<Rigidbody2D>();
    steps(10);
    rb->setSimulated(false);
    const Vec3 at = rb->transform().position();
    steps(20);
    EXPECT_EQ(rb->transform().position(), at);
    EXPECT_EQ(physics->overlapPoint(at.xy()), nullptr);
    // Moving the transform while off still places the body for when it comes back.
    rb->transform().setPosition(Vec3{5.0f, 5.0f, 0.0f});
    rb->setSimulated(true);
    EXPECT_NE(physics->overlapPoint({5.0f, 5.0f}), nullptr);
    steps(1);
    EXPECT_LT(rb->transform().position().y, 5.0f);
}

TEST_F(BodiesTest, TransformMovesTeleportTheBodyAndBodiesWriteBack) {
    physics->setGravity({0, 0});
    auto* ball = body<CircleCollider2D>("Ball", {0, 0});
    auto* rb = ball->getComponent<Rigidbody2D>();
    rb->setVelocity({1.0f, 0.0f});
    steps(10);
    EXPECT_NEAR(ball->transform().position().x, 0.2f, 1e-5f);

    // An outside move teleports the body; the velocity carries on from there.
    ball->transform().setPosition(Vec3{10.0f, 3.0f, 2.0f});
    ball->transform().setRotation(30.0f);
    EXPECT_EQ(rb->position(), (Vec2{10.0f, 3.0f}));
    EXPECT_NEAR(rb->rotation(), 30.0f, 1e-4f);
    steps(10);
    EXPECT_NEAR(ball->transform().position().x, 10.2f, 1e-4f);
    EXPECT_NEAR(ball->transform().position().y, 3.0f, 1e-5f);
    EXPECT_FLOAT_EQ(ball->transform().position().z, 2.0f); // depth is the transform's own
    EXPECT_NEAR(ball->transform().rotation(), 30.0f, 1e-3f);

    // A body at rest does not touch its transform's version, so nothing mistakes it for a move.
    rb->setVelocity({});
    steps(2);
    const uint64_t v = ball->transform().version();
    steps(5);
    EXPECT_EQ(ball->transform().version(), v);
}

// A collider without a body, moved by its object every frame (a rising dock, a shuttle), moves
// by velocity inside the step: what rests on it rides along, and its object keeps the place game
// code gave it.
TEST_F(BodiesTest, MovedCollidersCarryWhatRestsOnThem) {
    struct Case {
        const char* name;
        Vec2 velocity;
    };
    const Case cases[] = {{"shuttle", {2.0f, 0.0f}}, {"lift", {0.0f, 1.0f}}, {"both", {-1.5f, 0.5f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.createEmptyScene(c.name);
        GameObject* platform = object("Platform", {0.0f, 0.0f});
        auto* deck = platform->addComponent<BoxCollider2D>();
        deck->setSize({10.0f, 0.5f});
        deck->setFriction(1.0f);
        auto* crate = body<BoxCollider2D>("Crate", {0.0f, 0.75f});
        crate->setFriction(1.0f);
        auto* rb = crate->getComponent<Rigidbody2D>();
        steps(30); // settles on the deck
        const Vec2 crateStart = crate->transform().position().xy();

        Vec3 placed = platform->transform().position();
        for (int i = 0; i < 50; ++i) {
            placed = placed + Vec3{c.velocity * 0.02f, 0.0f};
            platform->transform().setPosition(placed);
            steps(1);
            // Nothing is written back: the object stays exactly where it was put.
            ASSERT_EQ(platform->transform().position(), placed);
        }
        const Vec2 carried = crate->transform().position().xy() - crateStart;
        // Friction takes a few steps to bring the crate up to speed along the deck.
        EXPECT_NEAR(carried.x, c.velocity.x, 0.25f);
        EXPECT_NEAR(carried.y, c.velocity.y, 0.05f);
        EXPECT_NEAR(rb->velocity().x, c.velocity.x, 0.05f);
        EXPECT_NEAR(rb->velocity().y, c.velocity.y, 0.05f);
        EXPECT_EQ(physics->overlapPoint(placed.xy() + Vec2{4.5f, 0.0f}), deck);

        // Standing still again, the crate comes to rest on it.
        steps(30);
        EXPECT_NEAR(rb->velocity().length(), 0.0f, 1e-3f);
        // A jump (a reset) places the collider at once, before any step.
        platform->transform().setPosition(Vec3{0.0f, -20.0f, 0.0f});
        EXPECT_EQ(physics->overlapPoint({4.5f, -20.0f}), deck);
        EXPECT_EQ(physics->overlapPoint(placed.xy() + Vec2{4.5f, 0.0f}), nullptr);
    }
}

// Sleeping bodies and a moved collider: the first move (from which on the collider moves by
// velocity) makes no exit and no new enter for what sits in a trigger; a trigger moved off a
// sleeper still reports the exit, and a moved wall wakes and pushes what sleeps in its way.
TEST_F(BodiesTest, MovedCollidersMeetSleepingBodies) {
    physics->setGravity({0, 0});
    GameObject* zone = object("Zone", {0.0f, 0.0f});
    auto* area = zone->addComponent<BoxCollider2D>();
    area->setSize({4.0f, 4.0f});
    area->setTrigger(true);
    record(zone);
    auto* ball = body<CircleCollider2D>("Ball", {0.0f, 0.0f});
    ball->setRadius(0.25f);
    record(&ball->gameObject());

    GameObject* wall = object("Wall", {-3.0f, 10.0f});
    wall->addComponent<BoxCollider2D>()->setSize({0.5f, 4.0f});
    auto* crate = body<BoxCollider2D>("Crate", {-2.0f, 10.0f});
    auto* crateBody = crate->getComponent<Rigidbody2D>();
    steps(60);
    ASSERT_FALSE(ball->getComponent<Rigidbody2D>()->isAwake());
    ASSERT_FALSE(crateBody->isAwake());

    auto moveBy = [&](GameObject* o, Vec2 d, int count) {
        for (int i = 0; i < count; ++i) {
            o->transform().setPosition(o->transform().position() + Vec3{d, 0.0f});
            steps(1);
        }
    };
    moveBy(zone, {0.05f, 0.0f}, 20); // 1 unit: the ball is still well inside
    EXPECT_EQ(collapseRuns(hooksOf("Ball")),
              (std::vector<std::string>{"triggerEnter:Zone", "triggerStay:Zone*"}));
    EXPECT_EQ(collapseRuns(hooksOf("Zone")),
              (std::vector<std::string>{"triggerEnter:Ball", "triggerStay:Ball*"}));
    moveBy(zone, {0.05f, 0.0f}, 40); // its left edge passes the ball
    EXPECT_EQ(collapseRuns(hooksOf("Ball")),
              std::vector<std::string>({"triggerEnter:Zone", "triggerStay:Zone*", "triggerExit:Zone"}));
    EXPECT_NEAR(ball->transform().position().x, 0.0f, 1e-6f); // a trigger pushes nothing

    moveBy(wall, {0.05f, 0.0f}, 40); // from x -2.75 to -0.75 at its right edge
    EXPECT_GT(crate->transform().position().x, -0.3f);
    EXPECT_LT(crate->transform().position().x, 0.0f);
    EXPECT_TRUE(crateBody->isAwake());
}

// A dynamic body shifted by its object (a key sliding in) moves by velocity within the step: its
// own velocity carries on beside the shift, and what stops it does not throw it back.
TEST_F(BodiesTest, ShiftedDynamicBodiesKeepTheirOwnVelocity) {
    physics->setGravity({0, 0});
    auto* ball = body<CircleCollider2D>("Ball", {0.0f, 10.0f});
    auto* ballBody = ball->getComponent<Rigidbody2D>();
    ballBody->setLinearDrag(2.0f);
    ballBody->setVelocity({1.0f, 0.0f});
    GameObject* wall = object("Wall", {3.0f, 0.0f});
    wall->addComponent<BoxCollider2D>()->setSize({1.0f, 4.0f});
    auto* crate = body<BoxCollider2D>("Crate", {0.0f, 0.0f});
    auto* crateBody = crate->getComponent<Rigidbody2D>();
    steps(1);

    float expectedSpeed = ballBody->velocity().x;
    float expectedX = ball->transform().position().x;
    for (int i = 0; i < 40; ++i) {
        ball->transform().translate({0.0f, -0.05f});
        crate->transform().translate({0.1f, 0.0f}); // into the wall from the 20th step on
        steps(1);
        expectedSpeed /= 1.0f + 0.02f * 2.0f; // Box2D's damping per step
        expectedX += expectedSpeed * 0.02f;
    }
    // The shift is all there, the drag acted on the body's own speed only.
    EXPECT_NEAR(ball->transform().position().y, 8.0f, 1e-3f);
    EXPECT_NEAR(ball->transform().position().x, expectedX, 1e-3f);
    EXPECT_NEAR(ballBody->velocity().x, expectedSpeed, 1e-3f);
    EXPECT_NEAR(ballBody->velocity().y, 0.0f, 1e-3f);
    // The crate was pressed against the wall: it stays there, with no speed back out of it.
    steps(10);
    EXPECT_NEAR(crate->transform().position().x, 2.0f, 0.05f);
    EXPECT_GT(crateBody->velocity().x, -0.05f);
}

TEST_F(BodiesTest, ReparentingKeepsWorldPlacement) {
    physics->setGravity({0, 0});
    GameObject* holder = object("Holder", {4.0f, 1.0f});
    holder->transform().setRotation(90.0f);
    holder->transform().setLocalScale({2.0f, 2.0f});
    auto* ball = body<CircleCollider2D>("Ball", {1.0f, 1.0f});
    steps(1);

    ball->transform().setParent(&holder->transform(), true);
    steps(1);
    EXPECT_NEAR(ball->transform().position().x, 1.0f, 1e-4f);
    EXPECT_NEAR(ball->transform().position().y, 1.0f, 1e-4f);
    EXPECT_NEAR(ball->getComponent<Rigidbody2D>()->position().x, 1.0f, 1e-4f);

    // Moving the parent carries the child body along (a teleport of the child).
    holder->transform().translate({0.0f, 2.0f});
    steps(1);
    EXPECT_NEAR(ball->getComponent<Rigidbody2D>()->position().y, 3.0f, 1e-4f);
}

TEST_F(BodiesTest, ChildCollidersFollowTheirBodyAndTheirOwnLocalMoves) {
    physics->setGravity({0, 0});
    GameObject* key = object("Key", {0, 0});
    auto* rb = key->addComponent<Rigidbody2D>();
    GameObject* pivot = object("Pivot", {0, 0}, &key->transform());
    GameObject* charge = object("Charge", {2.0f, 0.0f}, &pivot->transform());
    auto* sensor = charge->addComponent<CircleCollider2D>();
    sensor->setRadius(0.25f);
    sensor->setTrigger(true);
    EXPECT_EQ(physics->overlapPoint({2.0f, 0.0f}), sensor);
    EXPECT_EQ(sensor->attachedRigidbody(), rb);

    // The body moves: the collider comes along.
    rb->setVelocity({0.0f, 5.0f});
    steps(10);
    EXPECT_EQ(physics->overlapPoint({2.0f, 1.0f}), sensor);

    // The child turns inside the body (an animation): the shape follows without a step.
    pivot->transform().setLocalRotation(90.0f);
    EXPECT_EQ(physics->overlapPoint({0.0f, 3.0f}), sensor);
    EXPECT_EQ(physics->overlapPoint({2.0f, 1.0f}), nullptr);

    // Re-parented to another body, it belongs to that one.
    GameObject* other = object("Other", {-5.0f, 0.0f});
    auto* otherBody = other->addComponent<Rigidbody2D>();
    charge->transform().setParent(&other->transform(), true);
    steps(1);
    EXPECT_EQ(sensor->attachedRigidbody(), otherBody);
    // And a collider without a body sits still on a static body of its own.
    charge->transform().setParent(nullptr, true);
    const Vec2 at = charge->transform().position().xy();
    steps(5);
    EXPECT_EQ(sensor->attachedRigidbody(), nullptr);
    EXPECT_EQ(charge->transform().position().xy(), at);
    EXPECT_EQ(physics->overlapPoint(at), sensor);
}

TEST_F(BodiesTest, ScaleReshapesColliders) {
    physics->setGravity({0, 0});
    GameObject* key = object("Key", {0, 0});
    auto* rb = key->addComponent<Rigidbody2D>();
    auto* box = key->addComponent<BoxCollider2D>();
    GameObject* charge = object("Charge", {1.0f, 0.0f}, &key->transform());
    auto* dot = charge->addComponent<CircleCollider2D>();
    dot->setRadius(0.25f);
    GameObject* wall = object("Wall", {10, 0});
    auto* wallBox = wall->addComponent<BoxCollider2D>();
    steps(1);
    EXPECT_EQ(physics->overlapPoint({0.9f, 0.0f}), dot);
    EXPECT_NEAR(rb->mass(), 1.0f + kPi * 0.0625f, 1e-4f);

    // Scaling the body's object scales its own shape and carries the child out with it.
    key->transform().setLocalScale({2.0f, 2.0f});
    wall->transform().setLocalScale({1.0f, 4.0f});
    steps(1);
    EXPECT_EQ(physics->overlapPoint({0.9f, 0.0f}), box);
    EXPECT_EQ(physics->overlapPoint({2.3f, 0.0f}), dot);
    EXPECT_NEAR(rb->mass(), 4.0f + kPi * 0.25f, 1e-3f);
    EXPECT_EQ(physics->overlapPoint({10.0f, 1.9f}), wallBox);
    // A child scaled on its own reshapes only itself.
    charge->transform().setLocalScale({0.5f, 0.5f});
    steps(1);
    EXPECT_EQ(physics->overlapPoint({2.3f, 0.0f}), nullptr);
    EXPECT_EQ(physics->overlapPoint({2.2f, 0.0f}), dot);
}

TEST_F(BodiesTest, BodyAddedAfterItsColliderTakesItOver) {
    GameObject* o = object("Late", {0, 0});
    auto* box = o->addComponent<BoxCollider2D>();
    steps(5);
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    EXPECT_FLOAT_EQ(o->transform().position().y, 0.0f); // static without a body
    auto* rb = o->addComponent<Rigidbody2D>();
    steps(5);
    EXPECT_EQ(box->attachedRigidbody(), rb);
    EXPECT_LT(o->transform().position().y, 0.0f);
    EXPECT_NEAR(rb->mass(), 1.0f, 1e-5f);
    // And switching the body off leaves the collider behind as a static one.
    rb->setEnabled(false);
    const float y = o->transform().position().y;
    steps(5);
    EXPECT_EQ(box->attachedRigidbody(), nullptr);
    EXPECT_FLOAT_EQ(o->transform().position().y, y);
    EXPECT_EQ(physics->overlapPoint({0.0f, y}), box);
}

TEST_F(BodiesTest, BodyTypeSwitchDraggedKeyStyle) {
    auto* key = body<BoxCollider2D>("Key", {0, 0});
    auto* rb = key->getComponent<Rigidbody2D>();
    steps(5);
    rb->setKinematic(true); // held by a finger
    rb->setVelocity({});
    const float y = key->transform().position().y;
    steps(10);
    EXPECT_NEAR(key->transform().position().y, y, 1e-6f);
    EXPECT_FLOAT_EQ(rb->mass(), 0.0f);
    rb->setKinematic(false); // let go
    EXPECT_NEAR(rb->mass(), 1.0f, 1e-5f);
    steps(5);
    EXPECT_LT(key->transform().position().y, y);
}

TEST_F(BodiesTest, BadShapesAreReportedAndTakeNoPart) {
    LogCapture log;
    GameObject* a = object("Flat", {0, 0});
    auto* poly = a->addComponent<PolygonCollider2D>();
    poly->setPoints({{0, 0}, {1, 0}, {2, 0}});
    GameObject* b = object("Dot", {3, 0});
    b->addComponent<CircleCollider2D>()->setRadius(0.0f);
    steps(1);
    EXPECT_FALSE(poly->isAttached());
    EXPECT_TRUE(log.contains("PHYSICS: [Flat/") && log.contains("has no area"));
    EXPECT_TRUE(log.contains("PHYSICS: [Dot/") && log.contains("too small"));
    // Fixed later, it takes part.
    poly->setPoints({{0, 0}, {1, 0}, {1, 1}});
    steps(1);
    EXPECT_TRUE(poly->isAttached());
}

TEST_F(BodiesTest, ConcavePolygonActsAsOneCollider) {
    GameObject* o = object("Ell", {0, 0});
    auto* poly = o->addComponent<PolygonCollider2D>();
    // An L: the notch at (1.5, 1.5) is outside.
    poly->setPoints({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}});
    EXPECT_EQ(physics->overlapPoint({0.5f, 1.5f}), poly);
    EXPECT_EQ(physics->overlapPoint({1.5f, 0.5f}), poly);
    EXPECT_EQ(physics->overlapPoint({1.5f, 1.5f}), nullptr);
    const Bounds2D b = poly->bounds();
    EXPECT_EQ(b.center, (Vec2{1.0f, 1.0f}));
    EXPECT_EQ(b.extents, (Vec2{1.0f, 1.0f}));
}

// World boxes of the shapes with corners: the offset is in local units, so it turns and scales
// with the object.
TEST_F(BodiesTest, BoundsFollowOffsetTurnAndScale) {
    GameObject* o = object("Holder", {10.0f, 5.0f});
    o->transform().setRotation(90.0f);
    o->transform().setLocalScale({2.0f, 2.0f});
    auto* box = o->addComponent<BoxCollider2D>();
    box->setSize({2.0f, 1.0f});
    box->setOffset({1.0f, 0.0f});
    auto* poly = o->addComponent<PolygonCollider2D>();
    poly->setPoints({{0, 0}, {2, 0}, {0, 1}});
    poly->setOffset({1.0f, 0.0f});
    auto* edge = o->addComponent<EdgeCollider2D>();
    edge->setPoints({{0, 0}, {2, 0}, {2, 1}});
    edge->setOffset({1.0f, 0.0f});
    struct Case {
        const char* name;
        const Collider2D* collider;
        Vec2 min;
        Vec2 max;
    };
    // A quarter turn takes local (x, y) to (-y, x); doubled, then moved to (10, 5).
    const Case cases[] = {
        {"box", box, {9.0f, 5.0f}, {11.0f, 9.0f}},
        {"polygon", poly, {8.0f, 7.0f}, {10.0f, 11.0f}},
        {"edge", edge, {8.0f, 7.0f}, {10.0f, 11.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bounds2D b = c.collider->bounds();
        EXPECT_NEAR(b.min().x, c.min.x, 1e-4f);
        EXPECT_NEAR(b.min().y, c.min.y, 1e-4f);
        EXPECT_NEAR(b.max().x, c.max.x, 1e-4f);
        EXPECT_NEAR(b.max().y, c.max.y, 1e-4f);
    }
}

TEST(PhysicsWithoutService, CollidersWarnAndStayInert) {
    Engine engine;
    engine.createEmptyScene("NoPhysics");
    LogCapture log;
    GameObject* o = engine.createObject("Lonely");
    o->addComponent<Rigidbody2D>();
    auto* c = o->addComponent<BoxCollider2D>();
    engine.frame(0.02f);
    EXPECT_FALSE(c->isAttached());
    EXPECT_TRUE(log.contains("no PhysicsService is registered"));
    EXPECT_EQ(Physics2D::overlapPoint({0, 0}), nullptr);
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// Values from a scene file that Box2D would assert on (and so end the game) are held in range or
// leave the collider out, with a warning naming the field; the world keeps stepping.
TEST_F(BodiesTest, HostileValuesNeverReachBox2D) {
    struct Case {
        const char* name;
        const char* object; // the object's JSON, a falling body over a floor
        const char* warning;
    };
    const Case cases[] = {
        {"negative linear drag",
         R"("components": [{"type": "Rigidbody2D", "linearDrag": -1}, {"type": "CircleCollider2D"}])",
         "linearDrag -1.000000 is out of range"},
        {"negative angular drag",
         R"("components": [{"type": "Rigidbody2D", "angularDrag": -5}, {"type": "CircleCollider2D"}])",
         "angularDrag -5.000000 is out of range"},
        {"huge radius",
         R"("components": [{"type": "Rigidbody2D"}, {"type": "CircleCollider2D", "radius": 1.8e19}])",
         "takes no part in physics"},
        {"largest radius",
         R"("components": [{"type": "Rigidbody2D"}, {"type": "CircleCollider2D", "radius": 3e38}])",
         "takes no part in physics"},
        {"huge box",
         R"("components": [{"type": "Rigidbody2D"}, {"type": "BoxCollider2D", "size": [1e30, 1e30]}])",
         "takes no part in physics"},
        {"huge outline",
         R"("components": [{"type": "Rigidbody2D"},
              {"type": "PolygonCollider2D", "points": [[0, 0], [1e25, 0], [0, 1e25]]}])",
         "takes no part in physics"},
        {"huge scale",
         R"("scale": 1e30, "components": [{"type": "Rigidbody2D"}, {"type": "CircleCollider2D"}])",
         "takes no part in physics"},
        {"far away", R"("position": [1e30, -1e30], "rotation": 1e30,
              "components": [{"type": "Rigidbody2D"}, {"type": "CircleCollider2D"}])",
         ""},
        {"wild body",
         R"("components": [{"type": "Rigidbody2D", "velocity": [1e38, -1e38], "angularVelocity": 3e38,
              "gravityScale": 1e38, "useAutoMass": false, "mass": 1e38},
              {"type": "CircleCollider2D", "density": 1e38, "friction": -3, "bounciness": 3e38}])",
         ""},
    };
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "quarvel_hostile_physics";
    std::filesystem::create_directories(dir);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path file = dir / "hostile.json";
        std::ofstream(file) << R"({"objects": [{"name": "Floor", "position": [0, -3], "components": [
            {"type": "Rigidbody2D", "bodyType": 2}, {"type": "BoxCollider2D", "size": [20, 1]}]},
            {"name": "Hostile", )"
                            << c.object << "}]}";
        LogCapture log;
        const Status loaded = engine.loadSceneNow(file.string());
        ASSERT_TRUE(loaded) << loaded.error();
        steps(30);
        if (*c.warning != '\0') {
            EXPECT_TRUE(log.contains(c.warning)) << (log.lines().empty() ? "" : log.lines().back().text);
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace qv::test
