#include "platform/render/particles.h"

#include "platform/core/check.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qv {
namespace {

// A cycle shorter than this would loop forever inside one update.
constexpr float kMinDuration = 1e-3f;
constexpr float kMinLifetime = 1e-3f;
// Cycles one update may run through; a frame after a long stall skips the rest.
constexpr int kMaxSlicesPerUpdate = 10'000;

} // namespace

ParticleEmitter::ParticleEmitter(ParticleSettings settings, std::function<float()> random)
    : m_settings(std::move(settings)), m_random(std::move(random)) {
    QV_CHECK(static_cast<bool>(m_random), "a particle emitter needs a random source");
}

void ParticleEmitter::play() {
    if (m_playing) {
        return;
    }
    m_playing = true;
    m_cycleTime = 0.0f;
    m_emitCarry = 0.0f;
}

void ParticleEmitter::stop() { m_playing = false; }

void ParticleEmitter::clear() { m_particles.clear(); }

int ParticleEmitter::room() const {
    return std::max(0, m_settings.maxParticles - static_cast<int>(m_particles.size()));
}

void ParticleEmitter::emit(int count) {
    // Past the pool nothing is made: a count of 2^31 - 1 must not loop that often to make nothing.
    count = std::min(count, room());
    for (int i = 0; i < count; ++i) {
        emitOne(0.0f);
    }
}

float ParticleEmitter::random01() {
    const float v = m_random();
    // A source that strays outside [0, 1) must not push a particle outside its ranges.
    if (!(v >= 0.0f)) {
        return 0.0f;
    }
    return v < 1.0f ? v : std::nextafter(1.0f, 0.0f);
}

void ParticleEmitter::emitOne(float age) {
    if (static_cast<int>(m_particles.size()) >= m_settings.maxParticles) {
        return;
    }
    const ParticleSettings& s = m_settings;
    // The draws happen in a fixed order so that a seeded source replays exactly.
    const float angle = s.direction + (random01() * 2.0f - 1.0f) * s.coneAngle;
    const float speed = randomRange(s.speedMin, s.speedMax);
    const float lifetime = std::max(randomRange(s.lifetimeMin, s.lifetimeMax), kMinLifetime);
    const float size = randomRange(s.sizeMin, s.sizeMax);
    Vec2 offset;
    if (s.spawnRadius > 0.0f) {
        // sqrt keeps the points evenly spread over the disc rather than bunched at its centre.
        const float r = s.spawnRadius * std::sqrt(random01());
        offset = Vec2{r, 0.0f}.rotated(random01() * 360.0f);
    }
    age = std::max(age, 0.0f);
    if (age >= lifetime) {
        return;
    }
    Particle p;
    p.velocity = Vec2{speed, 0.0f}.rotated(angle);
    // A particle born part-way through the frame has already moved for `age` seconds.
    p.position = m_position + offset + p.velocity * age + s.gravity * (0.5f * age * age);
    p.velocity += s.gravity * age;
    p.age = age;
    p.lifetime = lifetime;
    p.startSize = size;
    m_particles.push_back(p);
}

void ParticleEmitter::update(float dt) {
    if (!(dt > 0.0f)) {
        return;
    }
    const Vec2 g = m_settings.gravity;
    std::erase_if(m_particles, [&](Particle& p) {
        p.age += dt;
        if (p.age >= p.lifetime) {
            return true;
        }
        p.velocity += g * dt;
        p.position += p.velocity * dt;
        return false;
    });

    float remaining = dt;
    int slices = 0;
    while (m_playing && remaining > 0.0f && ++slices <= kMaxSlicesPerUpdate) {
        const float duration = std::max(m_settings.duration, kMinDuration);
        if (m_cycleTime >= duration) {
            if (!m_settings.looping) {
                m_playing = false;
                break;
            }
            m_cycleTime = 0.0f;
        }
        const float toCycleEnd = duration - m_cycleTime;
        const bool endsCycle = toCycleEnd <= remaining;
        const float step = endsCycle ? toCycleEnd : remaining;
        const float t0 = m_cycleTime;
        // Exactly the cycle's end when it is reached: t0 + step may round below it, and a cycle
        // that never ends would loop here for ever (a looping system of duration 0).
        const float t1 = endsCycle ? duration : t0 + step;
        remaining = endsCycle ? remaining - step : 0.0f;
        // Ages are counted to the end of the whole update, not of this slice of it.
        for (const ParticleBurst& burst : m_settings.bursts) {
            if (burst.time >= t0 && burst.time < t1) {
                const int count = std::min(burst.count, room());
                for (int i = 0; i < count; ++i) {
                    emitOne(t1 - burst.time + remaining);
                }
            }
        }
        const float rate = std::max(m_settings.rateOverTime, 0.0f);
        if (rate > 0.0f) {
            const float before = m_emitCarry;
            const float total = before + rate * step;
            // Held to the pool before the conversion: a float past int's range converts to nothing defined.
            const float due = std::floor(total);
            const int count = due < static_cast<float>(room()) ? static_cast<int>(due) : room();
            for (int k = 1; k <= count; ++k) {
                const float bornAt = (static_cast<float>(k) - before) / rate;
                emitOne(step - bornAt + remaining);
            }
            m_emitCarry = std::clamp(total - due, 0.0f, 1.0f);
        }
        m_cycleTime = t1;
        if (m_cycleTime >= duration && !m_settings.looping) {
            m_playing = false;
        }
    }
}

Color ParticleEmitter::colorOf(const Particle& p) const {
    return Color::lerp(m_settings.startColor, m_settings.endColor, clamp(p.age / p.lifetime, 0.0f, 1.0f));
}

float ParticleEmitter::sizeOf(const Particle& p) const {
    const float t = clamp(p.age / p.lifetime, 0.0f, 1.0f);
    return p.startSize * lerp(1.0f, m_settings.endSizeScale, t);
}

} // namespace qv
