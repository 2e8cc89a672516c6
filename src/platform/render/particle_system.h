#pragma once

#include "platform/core/math.h"
#include "platform/core/random.h"
#include "platform/data/fields.h"
#include "platform/render/drawable.h"
#include "platform/render/particles.h"
#include "platform/render/render_types.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qv {

/// One burst as authored: {"time": seconds into the cycle, "count": particles}.
struct ParticleSystemBurst {
    float time = 0.0f;
    int count = 10;
    static void reflect(RecordBuilder<ParticleSystemBurst>& b);
};

/// A `ParticleEmitter` on an object: it emits at its object's world position, turns its cone
/// with the object's rotation, steps with scaled game time in `update` (a time scale of 0 freezes
/// it), and draws its particles in world space (they do not move with the object once emitted).
///
/// Randomness: a sampler of its own, seeded once from "seed", or, when that is 0 (the default),
/// from the engine's random source when the emitter is made. A headless run with a fixed engine
/// seed therefore gives the same particles every time.
///
/// Authored fields (the emitter's settings, see `ParticleSettings`): "maxParticles", "duration",
/// "looping", "rateOverTime", "bursts" ([{time, count}]), "lifetimeMin", "lifetimeMax",
/// "speedMin", "speedMax", "direction" (degrees from +x in the object's frame, 90 up),
/// "coneAngle", "spawnRadius", "gravity", "sizeMin", "sizeMax", "endSizeScale", "startColor",
/// "endColor"; and "texture" (sprite asset name; empty draws the soft dot), "playOnStart" (true),
/// "seed", "sortingLayer", "sortingOrder".
///
/// Bindable operations: "Play", "Stop", "Clear", "Emit" (int count).
class ParticleSystem : public Drawable {
public:
    ParticleSystem();
    ~ParticleSystem() override;

    /// Starts emitting from the beginning of a cycle (nothing while already playing).
    void play();
    /// Stops emitting; live particles finish their lives.
    void stop();
    /// Removes every live particle.
    void clear();
    /// Emits `count` particles at once from where the object is now, playing or not.
    void emit(int count);

    [[nodiscard]] bool isPlaying() const;
    /// True while playing or while particles are alive.
    [[nodiscard]] bool isAlive() const;
    [[nodiscard]] int particleCount() const;
    /// The emitter, made on first use from the authored fields.
    [[nodiscard]] ParticleEmitter& emitter();
    /// The emitter's live settings: changes apply from now on (colour and size to live particles
    /// too). `direction` here is in world degrees; the component rewrites it each step from the
    /// authored direction plus the object's rotation.
    [[nodiscard]] ParticleSettings& settings() { return emitter().settings(); }
    /// The authored direction in the object's frame, degrees.
    [[nodiscard]] float direction() const { return m_direction; }
    void setDirection(float degrees) { m_direction = degrees; }
    [[nodiscard]] const std::string& texture() const { return m_texture; }
    void setTexture(std::string name) { m_texture = std::move(name); }
    [[nodiscard]] bool playOnStart() const { return m_playOnStart; }
    void setPlayOnStart(bool play) { m_playOnStart = play; }
    /// The seed the sampler was made with (0 until the emitter exists).
    [[nodiscard]] uint64_t usedSeed() const { return m_usedSeed; }

    void onStart() override;
    void update() override;
    void collect(DrawList& list, DrawKey key, DrawContext& context) override;

    static void reflect(ComponentBuilder<ParticleSystem>& b);

private:
    [[nodiscard]] ParticleSettings authoredSettings() const;
    /// Moves and turns the emitter to the object's current placement.
    void follow();

    // Authored settings; copied into the emitter when it is made.
    int m_maxParticles = 1000;
    float m_duration = 5.0f;
    bool m_looping = true;
    float m_rateOverTime = 10.0f;
    std::vector<ParticleSystemBurst> m_bursts;
    float m_lifetimeMin = 1.0f;
    float m_lifetimeMax = 1.0f;
    float m_speedMin = 1.0f;
    float m_speedMax = 1.0f;
    float m_direction = 90.0f;
    float m_coneAngle = 25.0f;
    float m_spawnRadius = 0.0f;
    Vec2 m_gravity;
    float m_sizeMin = 0.2f;
    float m_sizeMax = 0.2f;
    float m_endSizeScale = 1.0f;
    Color m_startColor;
    Color m_endColor;
    std::string m_texture;
    bool m_playOnStart = true;
    int m_seed = 0;

    std::shared_ptr<Random> m_random;
    std::unique_ptr<ParticleEmitter> m_emitter;
    uint64_t m_usedSeed = 0;
    TextureHandle m_textureHandle;
    std::string m_resolvedTexture;
    uint64_t m_resolvedSerial = 0;
};

} // namespace qv
