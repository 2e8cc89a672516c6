// Physics step cost for a world the size of a puzzle round: 20 dynamic bodies (keys) resting on a
// floor, each carrying three trigger children (charges) on top, all 60 inside one static trigger
// band that the keys' own circles stay below. Our step
// (removals, transform sync, Box2D step, write-back into transforms, contact dispatch to hooks)
// against a raw Box2D step of the same world built directly with no listener. The ratio
// BM_OurStep / BM_RawBox2DStep is the figure to watch (goal under 1.25).

#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>

#include <memory>

namespace {

constexpr int kBodies = 20;
constexpr float kDt = 0.02f;
constexpr float kChargeOffsets[3][2] = {{-0.25f, 0.55f}, {0.0f, 0.6f}, {0.25f, 0.55f}};
constexpr float kZoneY = 0.75f; // band 0.45 .. 1.05; key circles reach 0.3, charges 0.35 .. 0.8

float bodyX(int i) { return -9.5f + static_cast<float>(i); }

/// Counts the hooks it gets, as a game component listening to contacts would.
class HookCounter : public qv::Component {
public:
    long long count = 0;
    void onTriggerEnter(qv::Collider2D&) override { ++count; }
    void onTriggerStay(qv::Collider2D&) override { ++count; }
    void onTriggerExit(qv::Collider2D&) override { ++count; }
    void onCollisionStay(const qv::Collision2D&) override { ++count; }
};

void BM_OurStep(benchmark::State& state) {
    qv::Engine engine;
    auto& physics = engine.addService(std::make_unique<qv::PhysicsService>());
    engine.createEmptyScene("Bench");
    qv::GameObject* floor = engine.createObject("Floor");
    floor->transform().setPosition(qv::Vec3{0.0f, -1.0f, 0.0f});
    floor->addComponent<qv::BoxCollider2D>()->setSize({24.0f, 1.0f});
    qv::GameObject* zone = engine.createObject("Zone");
    zone->transform().setPosition(qv::Vec3{0.0f, kZoneY, 0.0f});
    auto* zoneBox = zone->addComponent<qv::BoxCollider2D>();
    zoneBox->setSize({22.0f, 0.6f});
    zoneBox->setTrigger(true);
    auto* zoneCounter = zone->addComponent<HookCounter>();
    for (int i = 0; i < kBodies; ++i) {
        qv::GameObject* key = engine.createObject("Key");
        key->transform().setPosition(qv::Vec3{bodyX(i), -0.1f, 0.0f});
        auto* rb = key->addComponent<qv::Rigidbody2D>();
        rb->setSleepingAllowed(false);
        key->addComponent<qv::CircleCollider2D>()->setRadius(0.4f);
        key->addComponent<HookCounter>();
        for (const auto& o : kChargeOffsets) {
            qv::GameObject* charge = engine.createObject("Charge", &key->transform());
            charge->transform().setLocalPosition(qv::Vec3{o[0], o[1], 0.0f});
            auto* c = charge->addComponent<qv::CircleCollider2D>();
            c->setRadius(0.1f);
            c->setTrigger(true);
            charge->addComponent<HookCounter>();
        }
    }
    for (int i = 0; i < 60; ++i) {
        physics.fixedStep(engine, kDt);
    }
    // Each key: its circle on the floor, its three charges in the zone.
    if (physics.touchingPairCount() != 4 * kBodies) {
        state.SkipWithError("the bench world is not in contact as intended");
        return;
    }
    for (auto _ : state) {
        physics.fixedStep(engine, kDt);
    }
    state.counters["pairs"] = static_cast<double>(physics.touchingPairCount());
    state.counters["zoneHooks/step"] =
        benchmark::Counter(static_cast<double>(zoneCounter->count), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_OurStep)->Unit(benchmark::kMicrosecond);

void BM_RawBox2DStep(benchmark::State& state) {
    b2World world(b2Vec2(0.0f, -9.81f));
    b2BodyDef floorDef;
    floorDef.position.Set(0.0f, -1.0f);
    b2Body* floor = world.CreateBody(&floorDef);
    b2PolygonShape floorShape;
    floorShape.SetAsBox(12.0f, 0.5f);
    floor->CreateFixture(&floorShape, 0.0f);
    b2Body* zone = world.CreateBody(&floorDef);
    zone->SetTransform(b2Vec2(0.0f, kZoneY), 0.0f);
    b2PolygonShape zoneShape;
    zoneShape.SetAsBox(11.0f, 0.3f);
    b2FixtureDef zoneFixture;
    zoneFixture.shape = &zoneShape;
    zoneFixture.isSensor = true;
    zone->CreateFixture(&zoneFixture);
    for (int i = 0; i < kBodies; ++i) {
        b2BodyDef def;
        def.type = b2_dynamicBody;
        def.position.Set(bodyX(i), -0.1f);
        def.allowSleep = false;
        def.angularDamping = 0.05f;
        b2Body* body = world.CreateBody(&def);
        b2CircleShape solid;
        solid.m_radius = 0.4f;
        b2FixtureDef solidDef;
        solidDef.shape = &solid;
        solidDef.density = 1.0f;
        solidDef.friction = 0.4f;
        body->CreateFixture(&solidDef);
        for (const auto& o : kChargeOffsets) {
            b2CircleShape charge;
            charge.m_radius = 0.1f;
            charge.m_p.Set(o[0], o[1]);
            b2FixtureDef chargeDef;
            chargeDef.shape = &charge;
            chargeDef.isSensor = true;
            chargeDef.density = 0.0f;
            body->CreateFixture(&chargeDef);
        }
    }
    for (int i = 0; i < 60; ++i) {
        world.Step(kDt, 8, 3);
    }
    for (auto _ : state) {
        world.Step(kDt, 8, 3);
    }
    state.counters["contacts"] = static_cast<double>(world.GetContactCount());
}
BENCHMARK(BM_RawBox2DStep)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
