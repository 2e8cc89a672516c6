// The ParticleSystem component: bursts and continuous emission from scene data, runs that repeat
// under a seed, following its object, scaled game time, bindable operations, and particles in the
// picture.

#include "render_scene_fixture.h"

#include "platform/data/registry.h"

#include <string>
#include <vector>

namespace qv::test {
namespace {

std::string particleScene(const std::string& fields, const std::string& placement = R"("position": [0, 0])") {
    return std::string(R"({"objects": [)") + mainCamera() + R"(, {"name": "Sparks", )" + placement +
           R"(, "components": [{"type": "ParticleSystem", )" + fields + "}]}]}";
}

const char* kBurst =
    R"("looping": false, "duration": 1, "rateOverTime": 0, "bursts": [{"time": 0, "count": 40}],
    "lifetimeMin": 0.5, "lifetimeMax": 0.5, "speedMin": 1, "speedMax": 3, "coneAngle": 180)";

std::vector<Vec2> positions(const ParticleSystem& ps) {
    std::vector<Vec2> out;
    for (const Particle& p : const_cast<ParticleSystem&>(ps).emitter().particles()) {
        out.push_back(p.position);
    }
    return out;
}

TEST_F(RenderSceneTest, ABurstEmitsItsCountOnceAndDiesOut) {
    open(100, 200);
    ASSERT_TRUE(loadScene(particleScene(kBurst)).ok());
    auto* ps = find("Sparks")->getComponent<ParticleSystem>();
    ASSERT_NE(ps, nullptr);
    frames(1);
    EXPECT_EQ(ps->particleCount(), 40);
    frames(20); // 0.35 s: all still alive, no second burst in a non-looping cycle
    EXPECT_EQ(ps->particleCount(), 40);
    frames(20); // past their 0.5 s lives
    EXPECT_EQ(ps->particleCount(), 0);
    frames(60); // past the 1 s cycle: done
    EXPECT_FALSE(ps->isAlive());
}

TEST_F(RenderSceneTest, ContinuousEmissionFollowsTheRateAndTheObject) {
    open(100, 200);
    // 30 a second for 0.5 s with lifetimes longer than the run: 15 particles.
    ASSERT_TRUE(
        loadScene(particleScene(R"("rateOverTime": 30, "lifetimeMin": 9, "lifetimeMax": 9, "speedMin": 2,
        "speedMax": 2, "direction": 0, "coneAngle": 0)"))
            .ok());
    auto* ps = find("Sparks")->getComponent<ParticleSystem>();
    frames(25, 0.02f);
    EXPECT_NEAR(ps->particleCount(), 15, 1);
    // Moved and turned a quarter: new particles start at the new place and head up, not right.
    find("Sparks")->transform().setPosition(Vec2{3.0f, 1.0f});
    find("Sparks")->transform().setLocalRotation(90.0f);
    ps->clear();
    ps->emit(1);
    const Particle& p = ps->emitter().particles().back();
    EXPECT_NEAR(p.position.x, 3.0f, 1e-4f);
    EXPECT_NEAR(p.position.y, 1.0f, 1e-4f);
    EXPECT_NEAR(p.velocity.x, 0.0f, 1e-4f);
    EXPECT_NEAR(p.velocity.y, 2.0f, 1e-4f);
}

TEST_F(RenderSceneTest, RunsRepeatUnderTheEngineSeedOrTheirOwn) {
    auto run = [&](uint64_t engineSeed, const std::string& extra) {
        open(100, 200, engineSeed);
        EXPECT_TRUE(loadScene(particleScene(std::string(kBurst) + extra)).ok());
        frames(10);
        return positions(*find("Sparks")->getComponent<ParticleSystem>());
    };
    const std::vector<Vec2> first = run(7, "");
    ASSERT_EQ(first.size(), 40u);
    EXPECT_EQ(run(7, ""), first);
    EXPECT_NE(run(8, ""), first);
    // An authored seed makes the system independent of the engine's seed.
    const std::vector<Vec2> own = run(7, R"(, "seed": 1234)");
    EXPECT_EQ(run(99, R"(, "seed": 1234)"), own);
    EXPECT_EQ(find("Sparks")->getComponent<ParticleSystem>()->usedSeed(), 1234u);
}

TEST_F(RenderSceneTest, ParticlesStandStillWhenGameTimeIsFrozen) {
    open(100, 200);
    ASSERT_TRUE(loadScene(particleScene(R"("rateOverTime": 20, "lifetimeMin": 5, "lifetimeMax": 5)")).ok());
    auto* ps = find("Sparks")->getComponent<ParticleSystem>();
    frames(30);
    const std::vector<Vec2> before = positions(*ps);
    ASSERT_FALSE(before.empty());
    engine->clock().setTimeScale(0.0f);
    frames(30);
    EXPECT_EQ(positions(*ps), before);
}

TEST_F(RenderSceneTest, BindableOperationsPlayStopAndEmit) {
    open(100, 200);
    ASSERT_TRUE(
        loadScene(
            particleScene(R"("playOnStart": false, "rateOverTime": 50, "lifetimeMin": 9, "lifetimeMax": 9)"))
            .ok());
    auto* ps = find("Sparks")->getComponent<ParticleSystem>();
    const ComponentType* type = ps->type();
    ASSERT_NE(type, nullptr);
    auto call = [&](const char* name, ArgValue arg = {}) {
        const OperationInfo* op = type->findOperation(name);
        ASSERT_NE(op, nullptr) << name;
        op->call(*ps, arg);
    };
    frames(10);
    EXPECT_EQ(ps->particleCount(), 0);
    EXPECT_FALSE(ps->isPlaying());
    call("Emit", 5);
    EXPECT_EQ(ps->particleCount(), 5);
    EXPECT_EQ(type->findOperation("Emit")->argKind, ArgKind::Int);
    call("Play");
    frames(10, 0.02f); // 50 a second for 0.2 s
    const int played = ps->particleCount();
    EXPECT_NEAR(played, 15, 1);
    call("Stop");
    frames(10, 0.02f);
    EXPECT_EQ(ps->particleCount(), played);
    call("Clear");
    EXPECT_EQ(ps->particleCount(), 0);

    // Moved while nothing is alive, it plays from where it is now.
    find("Sparks")->transform().setPosition(Vec2{4.0f, 2.0f});
    frames(3, 0.02f);
    call("Play");
    frames(2, 0.02f);
    ASSERT_GT(ps->particleCount(), 0);
    for (Vec2 p : positions(*ps)) {
        EXPECT_LT((p - Vec2{4.0f, 2.0f}).length(), 0.5f);
    }
}

TEST_F(RenderSceneTest, ParticlesAppearInThePictureAtTheEmitter) {
    open(200, 400);
    // Big, slow, opaque red particles at world (2, 2): pixel (180, 120).
    ASSERT_TRUE(
        loadScene(particleScene(R"("looping": false, "rateOverTime": 0, "bursts": [{"time": 0, "count": 20}],
        "lifetimeMin": 5, "lifetimeMax": 5, "speedMin": 0, "speedMax": 0, "sizeMin": 1, "sizeMax": 1,
        "startColor": "#ff0000", "endColor": "#ff0000", "texture": "")",
                                R"("position": [2, 2])"))
            .ok());
    const Image image = frame();
    const Pixel centre = image.at(180, 120);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 60);
    EXPECT_TRUE(nearRgb(image.at(100, 300), kBackdrop));
}

} // namespace
} // namespace qv::test
