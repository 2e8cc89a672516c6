/*
 * Ties a particle emitter to a scene object: authored fields become its settings, update steps it
 * and collect queues it for drawing. The emitter is built by the first call that needs it, and
 * settings authored after that do not reach it, except the direction, which is reapplied whenever
 * the emitter is placed. State queries, update and collect work without an emitter and do not
 * build one.
 */
#include "platform/render/particle_system.h"

#include "platform/render/renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv {

void ParticleSystemBurst::reflect(RecordBuilder<ParticleSystemBurst>& b) {
    b.field("time", &ParticleSystemBurst::time).field("count", &ParticleSystemBurst::count);
}

ParticleSystem::ParticleSystem() = default;
ParticleSystem::~ParticleSystem() = default;

ParticleSettings ParticleSystem::authoredSettings() const {
    ParticleSettings s;
    s.maxParticles = m_maxParticles;
    s.duration = m_duration;
    s.looping = m_looping;
    s.rateOverTime = m_rateOverTime;
    // The authored burst is a type of its own, so each one is converted to the emitter's.
    for (const ParticleSystemBurst& b : m_bursts) {
        s.bursts.push_back(ParticleBurst{b.time, b.count});
    }
    s.lifetimeMin = m_lifetimeMin;
    s.lifetimeMax = m_lifetimeMax;
    s.speedMin = m_speedMin;
    s.speedMax = m_speedMax;
    s.direction = m_direction;
    s.coneAngle = m_coneAngle;
    s.spawnRadius = m_spawnRadius;
    s.gravity = m_gravity;
    s.sizeMin = m_sizeMin;
    s.sizeMax = m_sizeMax;
    s.endSizeScale = m_endSizeScale;
    s.startColor = m_startColor;
    s.endColor = m_endColor;
    return s;
}

// Builds the emitter once and returns the same one afterwards. A nonzero seed goes through 32 bits
// first, so -1 becomes 4294967295 and is not sign-extended to 64 bits; the engine's source is then
// not drawn from at all.
ParticleEmitter& ParticleSystem::emitter() {
    if (!m_emitter) {
        // One draw from the engine's source, whatever the emitter does later, so that adding
        // particles somewhere does not shift every other random draw of the run by an amount
        // that depends on how many particles were emitted.
        m_usedSeed =
            m_seed != 0 ? static_cast<uint64_t>(static_cast<uint32_t>(m_seed)) : engine().random().next();
        m_random = std::make_shared<Random>(m_usedSeed);
        // The callback shares ownership of the sampler, which therefore lives as long as the
        // callback does.
        std::shared_ptr<Random> rng = m_random;
        m_emitter = std::make_unique<ParticleEmitter>(authoredSettings(), [rng] { return rng->unit(); });
        // The settings just copied hold a direction relative to the object; this turns it to world
        // degrees before anything is emitted.
        follow();
    }
    return *m_emitter;
}

// Needs an existing emitter. The direction is computed from the authored value each time, so
// rotation does not accumulate: 90 authored on an object turned by 30 gives 120.
void ParticleSystem::follow() {
    m_emitter->setPosition(transform().position().xy());
    m_emitter->settings().direction = m_direction + transform().rotation();
}

void ParticleSystem::play() { emitter().play(); }
void ParticleSystem::stop() { emitter().stop(); }
void ParticleSystem::clear() { emitter().clear(); }

void ParticleSystem::emit(int count) {
    ParticleEmitter& e = emitter();
    // An idle emitter is not moved by update, so its place may be out of date here.
    follow();
    e.emit(count);
}

// Without an emitter these answer false or 0, so that asking does not use up a number from the
// engine's random source.
bool ParticleSystem::isPlaying() const { return m_emitter && m_emitter->isPlaying(); }
bool ParticleSystem::isAlive() const { return m_emitter && m_emitter->isAlive(); }
int ParticleSystem::particleCount() const { return m_emitter ? m_emitter->particleCount() : 0; }

void ParticleSystem::onStart() {
    // Made even when not set to play, so the seed is settled by now and not at some later first
    // use.
    ParticleEmitter& e = emitter();
    if (m_playOnStart) {
        e.play();
    }
}

void ParticleSystem::update() {
    // Nothing playing and nothing alive: the emitter's place matters only when it emits, and
    // emitting places it first.
    if (!m_emitter || !m_emitter->isAlive()) {
        return;
    }
    // Placed before the step, so particles born in it start from the object's current position.
    follow();
    m_emitter->update(engine().clock().deltaTime());
}

void ParticleSystem::collect(DrawList& list, DrawKey key, DrawContext& context) {
    if (!m_emitter || m_emitter->particleCount() == 0) {
        return;
    }
    // The texture is looked up again only when its name or the renderer changes; a handle from
    // another renderer is stale.
    if (m_resolvedSerial != context.rendererSerial || m_resolvedTexture != m_texture) {
        m_resolvedSerial = context.rendererSerial;
        m_resolvedTexture = m_texture;
        m_textureHandle = m_texture.empty() ? TextureHandle{} : context.renderer.loadTexture(m_texture);
    }
    list.addParticles(key, m_emitter.get(), m_textureHandle);
}

// The strings are the names authored data uses, so changing one breaks data already written with
// it.
void ParticleSystem::reflect(ComponentBuilder<ParticleSystem>& b) {
    b.field("maxParticles", &ParticleSystem::m_maxParticles)
        .field("duration", &ParticleSystem::m_duration)
        .field("looping", &ParticleSystem::m_looping)
        .field("rateOverTime", &ParticleSystem::m_rateOverTime)
        .field("bursts", &ParticleSystem::m_bursts)
        .field("lifetimeMin", &ParticleSystem::m_lifetimeMin)
        .field("lifetimeMax", &ParticleSystem::m_lifetimeMax)
        .field("speedMin", &ParticleSystem::m_speedMin)
        .field("speedMax", &ParticleSystem::m_speedMax)
        .field("direction", &ParticleSystem::m_direction)
        .field("coneAngle", &ParticleSystem::m_coneAngle)
        .field("spawnRadius", &ParticleSystem::m_spawnRadius)
        .field("gravity", &ParticleSystem::m_gravity)
        .field("sizeMin", &ParticleSystem::m_sizeMin)
        .field("sizeMax", &ParticleSystem::m_sizeMax)
        .field("endSizeScale", &ParticleSystem::m_endSizeScale)
        .field("startColor", &ParticleSystem::m_startColor)
        .field("endColor", &ParticleSystem::m_endColor)
        .field("texture", &ParticleSystem::m_texture)
        .field("playOnStart", &ParticleSystem::m_playOnStart)
        .field("seed", &ParticleSystem::m_seed);
    reflectSorting(b);
    b.op("Play", &ParticleSystem::play).op("Stop", &ParticleSystem::stop).op("Clear", &ParticleSystem::clear);
    b.op("Emit", &ParticleSystem::emit);
}

QV_REGISTER_COMPONENT(ParticleSystem);

} // namespace qv
