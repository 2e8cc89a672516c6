/*
 * Lets a game object play one clip through a SoundVoice that is made on demand, at creation or at
 * the first play or stop. The setters store their value and pass it on only if the voice exists;
 * ensureVoice hands over whatever was stored before. The voice uses the AudioService's device, or
 * the shared recorder when the engine has no service. The service keeps raw pointers to its
 * players to push master volume changes.
 */
#include "platform/audio/sound_player.h"

#include "platform/audio/audio_service.h"
#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>
#include <cmath>

namespace qv {

QV_REGISTER_COMPONENT(SoundPlayer);

namespace {

// NaN is caught first because std::clamp would return it unchanged; 1.7 becomes 1.
float clampPlayerVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

float clampPitch(float p) {
    return std::isnan(p) ? 1.0f : std::clamp(p, SoundVoice::kMinPitch, SoundVoice::kMaxPitch);
}

} // namespace

SoundPlayer::SoundPlayer() = default;

SoundPlayer::~SoundPlayer() {
    // The voice gives its channel back before the service could go.
    m_voice.reset();
    // Without this the service's list would keep a dangling pointer, which the next
    // setMasterVolume would call.
    if (m_service != nullptr) {
        m_service->detachPlayer(this);
    }
}

void SoundPlayer::reflect(ComponentBuilder<SoundPlayer>& b) {
    b.field("clip", &SoundPlayer::m_clip)
        .field("volume", &SoundPlayer::m_volume)
        .field("pitch", &SoundPlayer::m_pitch)
        .field("loop", &SoundPlayer::m_loop)
        .field("playOnCreate", &SoundPlayer::m_playOnCreate)
        .op("Play", &SoundPlayer::Play)
        .op("Stop", &SoundPlayer::Stop)
        .op("SetVolume", &SoundPlayer::SetVolume);
}

void SoundPlayer::setClip(std::string clipName) {
    m_clip = std::move(clipName);
    if (m_voice) {
        m_voice->setClip(m_clip);
    }
}

void SoundPlayer::setVolume(float volume) {
    m_volume = clampPlayerVolume(volume);
    if (m_voice) {
        applyVolume();
    }
}

void SoundPlayer::setPitch(float pitch) {
    m_pitch = clampPitch(pitch);
    if (m_voice) {
        m_voice->setPitch(m_pitch);
    }
}

void SoundPlayer::setLoop(bool loop) {
    m_loop = loop;
    if (m_voice) {
        m_voice->setLoop(m_loop);
    }
}

void SoundPlayer::play() {
    if (!isActiveAndEnabled()) {
        logWarning("AUDIO: [" + gameObject().name() +
                   "] play() on an inactive or disabled sound player (clip '" + m_clip + "'); nothing plays");
        return;
    }
    ensureVoice().play();
}

// Unlike play(), this has no active check, so a disabled player still passes the request to its
// voice.
void SoundPlayer::stop() { ensureVoice().stop(); }

bool SoundPlayer::isPlaying() const { return m_voice && m_voice->isPlaying(); }

const std::deque<SoundEvent>& SoundPlayer::history() const {
    static const std::deque<SoundEvent> none;
    return m_voice ? m_voice->history() : none;
}

void SoundPlayer::onCreate() {
    ensureVoice();
    // Checking enabled() here keeps a disabled player from reaching the warning in play().
    if (m_playOnCreate && enabled()) {
        play();
    }
}

void SoundPlayer::onDisable() {
    // isPlaying() is false without a voice, so m_voice needs no null check inside.
    if (isPlaying()) {
        m_voice->stop();
    }
}

void SoundPlayer::onDestroy() {
    if (isPlaying()) {
        m_voice->stop();
    }
}

SoundVoice& SoundPlayer::ensureVoice() {
    if (m_voice) {
        return *m_voice;
    }
    auto* service = gameObject().engine().service<AudioService>();
    if (service == nullptr) {
        static bool told = false;
        if (!told) {
            told = true;
            logInfo(
                "AUDIO: [service] no AudioService installed; sound players record requests without playing");
        }
    }
    // The device is chosen once per voice: a service added later is not picked up while this voice
    // exists.
    m_voice = std::make_unique<SoundVoice>(service != nullptr ? service->device() : AudioService::recorder());
    if (service != nullptr) {
        // Must be set before applyVolume() below, which would otherwise use a master volume of 1.
        m_service = service;
        service->attachPlayer(this);
    }
    // Authored values arrive straight from the file: bring them into range like the setters do.
    m_volume = clampPlayerVolume(m_volume);
    m_pitch = clampPitch(m_pitch);
    m_voice->setPitch(m_pitch);
    m_voice->setLoop(m_loop);
    applyVolume();
    m_voice->setClip(m_clip);
    return *m_voice;
}

// Needs an existing voice. A volume of 0.5 under a master of 0.4 reaches it as 0.2, while m_volume
// stays 0.5.
void SoundPlayer::applyVolume() {
    const float master = m_service != nullptr ? m_service->masterVolume() : 1.0f;
    m_voice->setVolume(m_volume * master);
}

} // namespace qv
