/*
 * Drives ParticleEmitter directly, with no scene or window, and checks how many particles it
 * holds, where they are and how they look. Each test fills in a ParticleSettings, builds an
 * emitter on a seeded random source, then calls play() or emit() and steps time by hand. Rates and
 * bursts need play() before update(), while emit() adds particles at once, playing or not.
 * Expected counts are worked out from rate, time and cap, so a change to a step size or frame
 * count changes them too.
 */
#include "platform/core/random.h"
#include "platform/render/particles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace qv {
namespace {

// The generator sits behind a shared_ptr so that copies of the returned function draw on from one
// sequence instead of each restarting it. Each call here makes a separate generator, so two
// emitters given the same seed draw the same numbers independently.
std::function<float()> seededParticles(uint64_t seed) {
    auto rng = std::make_shared<Random>(seed);
    return [rng] { return rng->unit(); };
}

// Lives of 100 s outlast the ordinary runs, so the particle count equals the number emitted. The
// rate is zero until a test sets one.
ParticleSettings longLived() {
    ParticleSettings s;
    s.lifetimeMin = s.lifetimeMax = 100.0f;
    s.rateOverTime = 0.0f;
    s.duration = 10.0f;
    return s;
}

// At the default step 50 frames make one second.
void run(ParticleEmitter& e, int frames, float dt = 0.02f) {
    for (int i = 0; i < frames; ++i) {
        e.update(dt);
    }
}

// The 60 frames cover 1.2 s, so the later burst at 0.7 s and the deaths of short-lived particles
// are part of the replay. Floats are compared exactly, because equal seeds must give the same
// draws in the same order.
TEST(ParticleEmitter, SameSeedReplaysExactly) {
    ParticleSettings s;
    s.rateOverTime = 120.0f;
    s.lifetimeMin = 0.5f;
    s.lifetimeMax = 1.5f;
    s.speedMin = 1.0f;
    s.speedMax = 4.0f;
    s.spawnRadius = 0.5f;
    s.gravity = {0.0f, -9.81f};
    s.bursts = {{0.0f, 30}, {0.7f, 10}};
    ParticleEmitter a(s, seededParticles(7));
    ParticleEmitter b(s, seededParticles(7));
    ParticleEmitter other(s, seededParticles(8));
    for (ParticleEmitter* e : {&a, &b, &other}) {
        e->setPosition({1.0f, 2.0f});
        e->play();
        run(*e, 60);
    }
    ASSERT_EQ(a.particleCount(), b.particleCount());
    ASSERT_GT(a.particleCount(), 0);
    bool differs = false;
    for (int i = 0; i < a.particleCount(); ++i) {
        EXPECT_EQ(a.particles()[i].position, b.particles()[i].position);
        EXPECT_EQ(a.particles()[i].velocity, b.particles()[i].velocity);
        EXPECT_EQ(a.particles()[i].lifetime, b.particles()[i].lifetime);
        // The other seed may leave a different number of particles alive, hence the bounds check.
        if (i < other.particleCount() && !(a.particles()[i].position == other.particles()[i].position)) {
            differs = true;
        }
    }
    EXPECT_TRUE(differs) << "a different seed should give different particles";
}

TEST(ParticleEmitter, EmissionCounts) {
    struct Case {
        const char* name;
        float rate;
        std::vector<ParticleBurst> bursts;
        bool looping;
        float duration;
        int frames;
        int expected;
    };
    // Frame counts keep clear of rounding at the edges: 7.5/s over 101 frames (2.02 s) is 15.15,
    // so 15; a burst at 0.5 s is tested at 0.48 s and 0.52 s. The 0.5 s loop run for 0.9 s starts
    // two cycles, 2 x 4 = 8, and the one-shot gives 21 x 0.5 = 10.5, so 10.
    const Case cases[] = {
        {"rate 50/s for one second", 50.0f, {}, true, 10.0f, 50, 50},
        {"fractional rate carries over frames", 7.5f, {}, true, 10.0f, 101, 15},
        {"burst at start fires on the first update", 0.0f, {{0.0f, 25}}, true, 10.0f, 1, 25},
        {"later burst waits for its time", 0.0f, {{0.5f, 5}}, true, 10.0f, 24, 0},
        {"later burst fires when reached", 0.0f, {{0.5f, 5}}, true, 10.0f, 26, 5},
        {"looping repeats bursts each cycle", 0.0f, {{0.0f, 4}}, true, 0.5f, 45, 8},
        {"one-shot stops after its duration", 21.0f, {}, false, 0.5f, 100, 10},
    };
    for (const Case& c : cases) {
        ParticleSettings s = longLived();
        s.rateOverTime = c.rate;
        s.bursts = c.bursts;
        s.looping = c.looping;
        s.duration = c.duration;
        ParticleEmitter e(s, seededParticles(1));
        e.play();
        run(e, c.frames);
        EXPECT_EQ(e.particleCount(), c.expected) << c.name;
    }
}

TEST(ParticleEmitter, PlayStopClearAndCap) {
    ParticleSettings s = longLived();
    s.rateOverTime = 100.0f;
    // Without the cap, 100/s for 0.5 s would give 50.
    s.maxParticles = 30;
    s.looping = false;
    s.duration = 0.5f;
    ParticleEmitter e(s, seededParticles(2));
    EXPECT_FALSE(e.isAlive());
    run(e, 10);
    EXPECT_EQ(e.particleCount(), 0) << "nothing is emitted before play";
    e.play();
    run(e, 50);
    EXPECT_EQ(e.particleCount(), 30) << "capped at maxParticles";
    EXPECT_FALSE(e.isPlaying()) << "a one-shot emitter stops at the end of its duration";
    EXPECT_TRUE(e.isAlive()) << "its particles live on";
    e.clear();
    EXPECT_FALSE(e.isAlive());

    e.play();
    // Five frames emit about 10 particles, leaving room under the cap of 30 for the emit(3) below.
    run(e, 5);
    const int before = e.particleCount();
    e.stop();
    run(e, 5);
    EXPECT_EQ(e.particleCount(), before) << "stop ends emission, not particles";
    e.emit(3);
    EXPECT_EQ(e.particleCount(), before + 3) << "emit works while stopped";
}

TEST(ParticleEmitter, MotionLifetimeAndLooks) {
    ParticleSettings s;
    s.rateOverTime = 0.0f;
    s.lifetimeMin = s.lifetimeMax = 1.0f;
    s.speedMin = s.speedMax = 2.0f;
    s.direction = 45.0f;
    s.coneAngle = 10.0f;
    s.gravity = {0.0f, -10.0f};
    s.sizeMin = s.sizeMax = 0.4f;
    s.endSizeScale = 0.0f;
    s.startColor = Color(1.0f, 0.0f, 0.0f, 1.0f);
    s.endColor = Color(0.0f, 0.0f, 1.0f, 0.0f);
    ParticleEmitter e(s, seededParticles(3));
    e.setPosition({5.0f, 5.0f});
    e.emit(200);
    for (const Particle& p : e.particles()) {
        // The cone reaches 10 degrees to either side of 45, so 35 to 55, far from where atan2
        // wraps.
        const float angle = std::atan2(p.velocity.y, p.velocity.x) * kRadToDeg;
        EXPECT_GE(angle, 35.0f - 1e-3f);
        EXPECT_LE(angle, 55.0f + 1e-3f);
        EXPECT_NEAR(p.velocity.length(), 2.0f, 1e-4f);
    }
    // Copied, since the updates change the particle's velocity in place.
    const Vec2 v0 = e.particles()[0].velocity;
    run(e, 25); // 0.5 s
    const Particle& p = e.particles()[0];
    EXPECT_NEAR(p.velocity.y, v0.y - 5.0f, 1e-3f) << "gravity changes velocity by g*t";
    EXPECT_NEAR(p.velocity.x, v0.x, 1e-5f);
    // At half of the 1 s life, colour and alpha are halfway between start and end, and size is
    // halfway from 0.4 to 0.
    const Color mid = e.colorOf(p);
    EXPECT_NEAR(mid.r, 0.5f, 1e-3f);
    EXPECT_NEAR(mid.b, 0.5f, 1e-3f);
    EXPECT_NEAR(mid.a, 0.5f, 1e-3f);
    EXPECT_NEAR(e.sizeOf(p), 0.2f, 1e-3f);
    // 51 frames in all, 1.02 s, just past the lifetime.
    run(e, 26);
    EXPECT_EQ(e.particleCount(), 0) << "every particle dies at the end of its lifetime";
}

TEST(ParticleEmitter, ContinuousEmissionIsSpreadOverTheFrame) {
    // A long frame must not bunch its particles at the emitter: those born early in the frame
    // have already travelled.
    ParticleSettings s = longLived();
    s.rateOverTime = 10.0f;
    s.coneAngle = 0.0f;
    s.speedMin = s.speedMax = 1.0f;
    ParticleEmitter e(s, seededParticles(4));
    e.play();
    // Births 0.1 s apart leave ages from 0 to 0.9 s at the end of the frame; at speed 1 those are
    // also the heights. Bunched particles would all share one height.
    e.update(1.0f);
    ASSERT_EQ(e.particleCount(), 10);
    float lowest = 1e9f;
    float highest = -1e9f;
    for (const Particle& p : e.particles()) {
        lowest = std::min(lowest, p.position.y);
        highest = std::max(highest, p.position.y);
    }
    EXPECT_NEAR(lowest, 0.0f, 1e-4f);
    EXPECT_NEAR(highest, 0.9f, 1e-4f);
}

} // namespace
} // namespace qv

namespace qv {
namespace {

// Settings no scene should have must still end every update at once: a burst past the pool, a
// looping cycle of no length, a rate and a frame time far out of range.
TEST(ParticleEmitter, HostileSettingsEndEveryUpdate) {
    struct Case {
        const char* name;
        float duration;
        bool looping;
        float rate;
        int burst;
        float dt;
        int expected; // particles alive after the updates
    };
    // Even one burst of 3 per update would make 90 in 30 updates, so the pool of 50 fills. The
    // rate of 3e38 asks for about 6e36 particles a frame, more than an int can hold. A 1e30 s
    // frame outlasts the 100 s lives, so nothing is left.
    const Case cases[] = {
        {"burst past the pool", 10.0f, false, 0.0f, 2'147'483'647, 0.02f, 50},
        {"looping with duration 0", 0.0f, true, 0.0f, 3, 0.02f, 50},
        {"looping with duration 0 and a rate", 0.0f, true, 1e9f, 0, 0.02f, 50},
        {"rate past int's range", 10.0f, true, 3e38f, 0, 0.02f, 50},
        {"a frame of 1e30 s", 0.0f, true, 10.0f, 1, 1e30f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParticleSettings s = longLived();
        s.maxParticles = 50;
        s.duration = c.duration;
        s.looping = c.looping;
        s.rateOverTime = c.rate;
        if (c.burst > 0) {
            s.bursts = {{0.0f, c.burst}};
        }
        ParticleEmitter e(s, seeded(3));
        e.play();
        run(e, 30, c.dt);
        EXPECT_EQ(e.particleCount(), c.expected);
        // Adding this to a nonzero count would overflow an int, so the request has to be limited
        // by the room left in the pool.
        e.emit(2'147'483'647);
        EXPECT_LE(e.particleCount(), 50);
    }
}

} // namespace
} // namespace qv
