/*
 * Plays one clip for its owner, either on a mixer channel taken from the device or on the device's
 * stream, and logs each request. play() asks streams() for the route each time and halts the other
 * one, so the two do not sound together. Channel use goes through hasChannel(), and once the
 * device pointer is null, requests are only recorded.
 */
#include "platform/audio/sound_voice.h"

#include "platform/audio/audio_device.h"
#include "platform/core/log.h"

#include <algorithm>
#include <cmath>

namespace qv {

SoundVoice::SoundVoice(AudioDevice& device) : m_device(&device), m_id(device.attachVoice(this)) {}

SoundVoice::~SoundVoice() {
    if (m_device == nullptr) {
        return;
    }
    // A channel number from before a close is not released: the device may have given it to
    // another voice since.
    if (hasChannel()) {
        m_device->releaseChannel(m_channel);
    }
    m_device->detachVoice(this);
}

void SoundVoice::setClip(std::string clipName) {
    if (clipName == m_clip) {
        return;
    }
    // Either route may be carrying the old clip, so both are halted before the name changes.
    if (hasChannel()) {
        m_device->haltChannel(m_channel);
    }
    if (m_device != nullptr) {
        m_device->haltStream(this);
    }
    m_clip = std::move(clipName);
    // Decoded by the device's warm-up in the frames to come, or at the first play if that is sooner.
    if (m_device != nullptr && !m_clip.empty()) {
        m_device->queueWarmUp(this);
    }
}

void SoundVoice::setVolume(float volume) {
    // NaN is caught first because std::clamp would pass it through.
    m_volume = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f);
    if (hasChannel()) {
        m_device->setChannelVolume(m_channel, m_volume);
    }
    if (m_device != nullptr) {
        m_device->setStreamVolume(this, m_volume);
    }
}

void SoundVoice::setPitch(float pitch) {
    const float clamped = std::isnan(pitch) ? 1.0f : std::clamp(pitch, kMinPitch, kMaxPitch);
    // Compared after clamping: a request for 5 becomes 3, so repeating it queues no second
    // warm-up.
    if (clamped == m_pitch) {
        return;
    }
    m_pitch = clamped;
    if (m_device != nullptr && !m_clip.empty()) {
        m_device->queueWarmUp(this);
    }
}

void SoundVoice::play() {
    record(SoundAction::Play);
    if (m_clip.empty()) {
        logWarning("AUDIO: [voice " + std::to_string(m_id) + "] play() with no clip set; nothing plays");
        return;
    }
    if (m_device == nullptr) {
        return;
    }
    if (m_device->streams(m_clip, m_pitch, m_loop)) {
        if (hasChannel()) {
            m_device->haltChannel(m_channel);
        }
        m_device->startStream(this, m_clip, m_volume);
        return;
    }
    // A loop or pitch change since the last play can move the voice from the stream to a channel.
    m_device->haltStream(this);
    if (!hasChannel()) {
        m_channel = m_device->acquireChannel();
        m_channelGeneration = m_device->openGeneration();
        // With -1 kept in m_channel, hasChannel() stays false and the next play() asks for a
        // channel again.
        if (m_channel < 0) {
            return;
        }
    }
    m_device->startChannel(m_channel, m_clip, m_pitch, m_loop, m_volume);
}

void SoundVoice::stop() {
    record(SoundAction::Stop);
    if (hasChannel()) {
        m_device->haltChannel(m_channel);
    }
    if (m_device != nullptr) {
        m_device->haltStream(this);
    }
}

bool SoundVoice::isPlaying() const {
    return m_device != nullptr &&
           ((hasChannel() && m_device->isChannelPlaying(m_channel)) || m_device->isStreamPlaying(this));
}

double SoundVoice::clipSeconds() const {
    if (m_device == nullptr || m_clip.empty()) {
        return 0.0;
    }
    if (m_device->streams(m_clip, m_pitch, m_loop)) {
        return m_device->streamSeconds(m_clip);
    }
    return m_device->clipSeconds(m_clip, m_pitch);
}

int SoundVoice::channel() const { return hasChannel() ? m_channel : -1; }

void SoundVoice::record(SoundAction action) {
    SoundEvent event{m_id, m_clip, m_volume, m_pitch, m_loop, action};
    if (m_device != nullptr) {
        // The device gets the event before the move below empties it.
        m_device->record(event);
    }
    m_history.push_back(std::move(event));
    if (m_history.size() > kHistoryLimit) {
        m_history.pop_front();
    }
}

bool SoundVoice::hasChannel() const {
    // A channel taken in generation 1 no longer counts once the device reopens as generation 2.
    return m_device != nullptr && m_channel >= 0 && m_device->isOpen() &&
           m_channelGeneration == m_device->openGeneration();
}

} // namespace qv
