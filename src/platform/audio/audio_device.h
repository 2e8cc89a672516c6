#pragma once

#include "platform/audio/sound_event.h"
#include "platform/core/result.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

class SoundVoice;

/// How the audio device is opened.
struct AudioOptions {
    /// Use SDL's "dummy" driver whatever the machine has: nothing is heard, the mixer still runs in
    /// real time, so voices start, loop and finish as they would on a sound card.
    bool headless = false;
    /// Folder of the clips: a clip named "X" is the asset "<soundsDir>/X.wav", read through
    /// `openAsset` (relative: from the asset source, as the game's sounds are; absolute: a folder
    /// of a test's own).
    std::string soundsDir = "sounds";
    /// Mixer output rate in Hz and mixer buffer length in sample frames.
    int frequency = 44100;
    int bufferFrames = 1024;
};

/// The one sound output of the process, on SDL_mixer: opens SDL audio (falling back to the dummy
/// driver when there is no sound device), owns the clip cache and hands out mixer channels to voices.
///
/// A device that is not open (never opened, failed, or closed) still accepts every request from its
/// voices and records it in the history; nothing is heard and `isPlaying` reads false.
/// Only one device can be open at a time, since SDL_mixer is process-wide. Main thread only.
class AudioDevice {
public:
    AudioDevice();
    /// Closes the device; voices that outlive it keep working as recorders.
    ~AudioDevice();
    AudioDevice(const AudioDevice&) = delete;
    AudioDevice& operator=(const AudioDevice&) = delete;

    /// Starts SDL audio and the mixer. Without a usable sound device it logs a warning and falls
    /// back to the dummy driver; `options.headless` goes to the dummy driver directly. Fails only
    /// when even the dummy driver cannot be opened, when this device is already open, or when
    /// another device is.
    Status open(const AudioOptions& options = {});
    /// Halts every voice and the music, frees the clips and shuts the mixer down. Safe to repeat.
    void close();
    [[nodiscard]] bool isOpen() const;
    /// The SDL audio driver in use ("dummy", "pulseaudio", "alsa", ...); empty when not open.
    [[nodiscard]] const std::string& driverName() const;
    [[nodiscard]] bool isDummy() const { return driverName() == "dummy"; }
    /// Mixer output rate in Hz as obtained from the device; 0 when not open.
    [[nodiscard]] int frequency() const;
    [[nodiscard]] const AudioOptions& options() const;

    /// Loads a clip into the cache (at pitch 1). A clip that cannot be loaded logs the warning
    /// "AUDIO: [name] ..." once (until `unloadClips` or `close`) and returns the same message.
    Status loadClip(std::string_view name);
    /// Frees every cached clip and forgets failed loads; voices playing them stop.
    void unloadClips();
    /// Length in seconds of a clip played at `pitch` (the resampled length); 0 when the clip cannot
    /// be loaded or the device is not open.
    [[nodiscard]] double clipSeconds(std::string_view name, float pitch = 1.0f);
    /// Mixer channels allocated so far; grows as voices need channels, never shrinks while open.
    [[nodiscard]] int channelCount() const;

    /// Streams the clip `name` ("<soundsDir>/<name>.wav") as the music, replacing any music that
    /// plays; `loop` repeats it without end. Unknown music logs "AUDIO: [name] ..." and plays nothing.
    void playMusic(std::string_view name, bool loop);
    void stopMusic();
    /// Music volume 0..1 (clamped), applied at once and kept across `playMusic` calls.
    void setMusicVolume(float volume);
    [[nodiscard]] float musicVolume() const;
    [[nodiscard]] bool isMusicPlaying() const;

    /// Every request of every voice and of the music, oldest first; keeps the latest
    /// `kHistoryLimit` entries.
    [[nodiscard]] const std::deque<SoundEvent>& history() const;
    void clearHistory();
    /// Number of recorded requests for `clipName` with `action`.
    [[nodiscard]] int countEvents(std::string_view clipName, SoundAction action = SoundAction::Play) const;

    static constexpr std::size_t kHistoryLimit = 4096;

private:
    friend class SoundVoice;
    struct Impl;

    // The voice side: every mixer call of a voice goes through these, so only this file's
    // implementation talks to SDL_mixer.
    std::uint32_t attachVoice(SoundVoice* voice);
    void detachVoice(SoundVoice* voice);
    void record(SoundEvent event);
    [[nodiscard]] std::uint64_t openGeneration() const;
    [[nodiscard]] int acquireChannel();
    void releaseChannel(int channel);
    void prepareClip(std::string_view name, float pitch);
    /// Starts `name` at `pitch` on `channel` from its beginning; false when nothing could start.
    bool startChannel(int channel, std::string_view name, float pitch, bool loop, float volume);
    void haltChannel(int channel);
    void setChannelVolume(int channel, float volume);
    [[nodiscard]] bool isChannelPlaying(int channel) const;

    std::unique_ptr<Impl> m_impl;
};

} // namespace qv
