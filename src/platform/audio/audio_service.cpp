#include "platform/audio/audio_service.h"

#include "platform/audio/sound_player.h"
#include "platform/core/log.h"
#include "platform/scene/engine.h"

#include <algorithm>
#include <cmath>

namespace qv {
namespace {

float clampServiceVolume(float v) { return std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f); }

} // namespace

// m_device is declared before m_openStatus, so it exists when the open runs.
AudioService::AudioService(const AudioOptions& options) : m_openStatus(m_device.open(options)) {
    if (!m_openStatus) {
        logError("AUDIO: [service] " + m_openStatus.error() + "; sound players only record requests");
    }
}

AudioService::~AudioService() {
    // The engine frees its scenes before its services, so normally no player is left; any that is
    // keeps recording once the device is gone.
    for (SoundPlayer* player : m_players) {
        player->onServiceGone();
    }
    m_players.clear();
    m_device.close();
}

void AudioService::setMasterVolume(float volume) {
    m_masterVolume = clampServiceVolume(volume);
    for (SoundPlayer* player : m_players) {
        player->applyVolume();
    }
    m_device.setMusicVolume(m_musicVolume * m_masterVolume);
}

void AudioService::playMusic(std::string_view name, bool loop) {
    m_musicName = std::string(name);
    m_device.setMusicVolume(m_musicVolume * m_masterVolume);
    m_device.playMusic(name, loop);
}

void AudioService::stopMusic() {
    m_musicName.clear();
    m_device.stopMusic();
}

void AudioService::setMusicVolume(float volume) {
    m_musicVolume = clampServiceVolume(volume);
    m_device.setMusicVolume(m_musicVolume * m_masterVolume);
}

void AudioService::render(Engine& /*engine*/) {
    // At the frame's end, after the scene change the frame may have made: a scene loaded at the
    // end of a frame is drawn in that same frame, its first, which must not decode too (the boot
    // scene's SceneLink loads the title menu so, and the menu's first frame is the start's last).
    if (m_sceneStarting) {
        m_sceneStarting = false;
        return;
    }
    m_device.warmUp(kWarmUpClipsPerFrame);
}

void AudioService::sceneLoaded(Engine& /*engine*/, Scene& /*scene*/) { m_sceneStarting = true; }

void AudioService::appEvent(Engine& /*engine*/, AppEvent event) {
    if (isAppLeave(event)) {
        m_device.pause();
    } else if (isAppReturn(event)) {
        m_device.resume();
    }
}

AudioDevice& AudioService::deviceFor(const Engine& engine) {
    if (auto* service = engine.service<AudioService>()) {
        return service->device();
    }
    return recorder();
}

AudioDevice& AudioService::recorder() {
    // Never opened, so it never touches SDL; it only keeps the history of service-less players.
    static AudioDevice device;
    return device;
}

void AudioService::attachPlayer(SoundPlayer* player) { m_players.push_back(player); }

void AudioService::detachPlayer(SoundPlayer* player) { std::erase(m_players, player); }

} // namespace qv
