#pragma once

#include "platform/core/math.h"

#include <functional>
#include <span>
#include <vector>

namespace qv {

/// A number of particles emitted at once, `time` seconds into each emission cycle.
struct ParticleBurst {
    float time = 0.0f;
    int count = 10;
};

/// How an emitter emits and how its particles move and change. Units are world units and seconds;
/// the emitter has no idea of objects, so the caller moves it with `setPosition`.
struct ParticleSettings {
    /// Emission stops while this many particles are alive.
    int maxParticles = 1000;
    /// Seconds of one emission cycle; bursts are timed inside it.
    float duration = 5.0f;
    /// Starts a new cycle after `duration`; otherwise the emitter stops emitting then.
    bool looping = true;
    /// Continuous emission, particles per second while playing (0 for bursts only).
    float rateOverTime = 10.0f;
    std::vector<ParticleBurst> bursts;
    /// Seconds a particle lives, picked uniformly in [min, max].
    float lifetimeMin = 1.0f;
    float lifetimeMax = 1.0f;
    /// Start speed in world units per second, picked uniformly in [min, max].
    float speedMin = 1.0f;
    float speedMax = 1.0f;
    /// Middle of the emission cone, degrees counter-clockwise from +x (90 is straight up).
    float direction = 90.0f;
    /// Half-angle of the cone in degrees: a particle leaves at direction +- up to this (180: any
    /// direction).
    float coneAngle = 25.0f;
    /// Particles start at a uniformly random point of a disc of this radius around the emitter.
    float spawnRadius = 0.0f;
    /// Acceleration in world units per second squared (e.g. {0, -9.81}).
    Vec2 gravity;
    /// Start size (quad edge, world units), picked uniformly in [min, max].
    float sizeMin = 0.2f;
    float sizeMax = 0.2f;
    /// Size at the end of life as a multiple of the start size; it changes linearly with age.
    float endSizeScale = 1.0f;
    /// Colour at birth and at death, blended linearly with age.
    Color startColor;
    Color endColor;
};

/// One live particle, in world space.
struct Particle {
    Vec2 position;
    Vec2 velocity;
    float age = 0.0f;
    float lifetime = 1.0f;
    float startSize = 1.0f;
};

/// A particle simulation: pure data, stepped by the caller and drawn with
/// `Renderer::drawParticles`. All randomness comes from the source passed in, so the same source
/// seeded the same way gives the same particles on every run.
class ParticleEmitter {
public:
    /// `random` returns values in [0, 1); it must not be empty.
    ParticleEmitter(ParticleSettings settings, std::function<float()> random);

    /// Starts emitting from the beginning of a cycle; does nothing while already playing.
    void play();
    /// Stops emitting; live particles finish their lives.
    void stop();
    /// Removes every live particle (emission state is unchanged).
    void clear();
    /// Emits `count` particles now, playing or not (up to `maxParticles`).
    void emit(int count);
    /// Advances by `dt` seconds: ages, moves and removes particles, then emits what is due.
    void update(float dt);

    [[nodiscard]] bool isPlaying() const { return m_playing; }
    /// True while playing or while any particle is alive.
    [[nodiscard]] bool isAlive() const { return m_playing || !m_particles.empty(); }
    [[nodiscard]] int particleCount() const { return static_cast<int>(m_particles.size()); }
    /// Live particles, oldest first.
    [[nodiscard]] std::span<const Particle> particles() const { return m_particles; }
    /// Seconds into the current emission cycle.
    [[nodiscard]] float cycleTime() const { return m_cycleTime; }

    /// The emitter's position in world units; new particles start here.
    void setPosition(Vec2 position) { m_position = position; }
    [[nodiscard]] Vec2 position() const { return m_position; }

    [[nodiscard]] const ParticleSettings& settings() const { return m_settings; }
    /// Changes apply to particles emitted from now on (and to colour and size of live ones).
    [[nodiscard]] ParticleSettings& settings() { return m_settings; }

    /// A particle's colour and quad size at its current age.
    [[nodiscard]] Color colorOf(const Particle& p) const;
    [[nodiscard]] float sizeOf(const Particle& p) const;

private:
    // Particles that may still be made before the pool is full.
    [[nodiscard]] int room() const;
    void emitOne(float age);
    float random01();
    float randomRange(float a, float b) { return a + (b - a) * random01(); }

    ParticleSettings m_settings;
    std::function<float()> m_random;
    std::vector<Particle> m_particles;
    Vec2 m_position;
    float m_cycleTime = 0.0f;
    float m_emitCarry = 0.0f;
    bool m_playing = false;
};

} // namespace qv
