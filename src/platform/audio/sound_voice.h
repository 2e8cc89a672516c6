#pragma once

#include "platform/audio/sound_event.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace qv {

class AudioDevice;

/// One sound player's voice: a clip with volume, pitch and loop flag on a mixer channel of its own,
/// so a voice never layers over itself and never steals another voice's channel.
///
/// The channel is taken from the device at the first `play()` and given back when the voice is
/// destroyed. A voice looping a long clip at pitch 1 (music) plays on the device's music stream
/// instead, decoded as it plays (see `AudioDevice`); volume, stop and `isPlaying` work the same. Every `play()` and `stop()` is recorded here and in the device's history, also when
/// nothing can be heard. The voice must not outlive a device it still uses for sound; a device
/// destroyed first turns its voices into plain recorders. Not copyable or movable (the device keeps
/// its address). Main thread only.
class SoundVoice {
  public:
    explicit SoundVoice(AudioDevice& device);
    ~SoundVoice();
    SoundVoice(const SoundVoice&) = delete;
    SoundVoice& operator=(const SoundVoice&) = delete;

    /// The clip by asset name ("<soundsDir>/<name>.ogg", else ".wav"); decoded by the device's
    /// `warmUp` or at the first play, whichever comes first. A clip change halts the voice if it was
    /// playing. An empty name means no clip.
    void setClip(std::string clipName);
    [[nodiscard]] const std::string& clip() const { return m_clip; }
    /// Volume 0..1 (clamped; NaN reads 0), applied at once, also to a sound that is playing.
    void setVolume(float volume);
    [[nodiscard]] float volume() const { return m_volume; }
    /// Playback-rate factor, clamped to [kMinPitch, kMaxPitch]; 2 is an octave up and half as long.
    /// Takes effect at the next `play()`. Each distinct pitch (to 1/1000) of a clip is resampled once
    /// and cached on the device until `unloadClips` or `close`. A pitch other than 1 never streams.
    void setPitch(float pitch);
    [[nodiscard]] float pitch() const { return m_pitch; }
    /// Repeat without end when played; takes effect at the next `play()` (a long clip then streams).
    void setLoop(bool loop) { m_loop = loop; }
    [[nodiscard]] bool isLooping() const { return m_loop; }

    /// Starts the clip from its beginning; a voice that is playing restarts (it is not layered).
    /// An unknown clip logs "AUDIO: [name] ..." once and plays nothing.
    void play();
    /// Halts the sound at once.
    void stop();
    /// True while the mixer is playing this voice's sound; always false on a closed device.
    [[nodiscard]] bool isPlaying() const;
    /// Length in seconds of the clip at the current pitch; 0 when unknown or the device is closed.
    [[nodiscard]] double clipSeconds() const;

    /// The voice's id in the device's history, unique per device, from 1.
    [[nodiscard]] std::uint32_t id() const { return m_id; }
    /// The mixer channel this voice owns, or -1 before its first play on a channel of the open device
    /// (a streaming voice takes none).
    [[nodiscard]] int channel() const;

    /// This voice's requests, oldest first; keeps the latest `kHistoryLimit` entries.
    [[nodiscard]] const std::deque<SoundEvent>& history() const { return m_history; }
    void clearHistory() { m_history.clear(); }

    static constexpr float kMinPitch = 0.1f;
    static constexpr float kMaxPitch = 3.0f;
    static constexpr std::size_t kHistoryLimit = 256;

  private:
    friend class AudioDevice;

    void record(SoundAction action);
    [[nodiscard]] bool hasChannel() const;
    /// The device ends: forget it, keep recording.
    void onDeviceGone() { m_device = nullptr; }

    AudioDevice* m_device;
    std::uint32_t m_id = 0;
    std::string m_clip;
    float m_volume = 1.0f;
    float m_pitch = 1.0f;
    bool m_loop = false;
    int m_channel = -1;
    // The device's open generation when the channel was taken: a channel from before a close and
    // reopen is not ours any more.
    std::uint64_t m_channelGeneration = 0;
    std::deque<SoundEvent> m_history;
};

} // namespace qv
