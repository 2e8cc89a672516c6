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
    /// Folder of the clips: a clip named "X" is the asset "<soundsDir>/X.ogg" (Ogg Vorbis), else
    /// "<soundsDir>/X.wav", read through `openAsset` (relative: from the asset source, as the game's
    /// sounds are; absolute: a folder of a test's own).
    std::string soundsDir = "sounds";
    /// Mixer output rate in Hz and mixer buffer length in sample frames. The game's clips are made
    /// at 22,050 Hz, so the default mixes at their rate and no clip is resampled as it loads; 512
    /// frames are the same 23 ms a buffer as 1024 at 44,100 Hz.
    int frequency = 22050;
    int bufferFrames = 512;
    /// Mixer output channels. The game's clips are mono and nothing is panned, so the mixer works in
    /// mono: decoded clips take half the memory and half the mixing (SDL widens the output for a
    /// stereo device).
    int channels = 1;
};

/// The one sound output of the process, on SDL_mixer: opens SDL audio (falling back to the dummy
/// driver when there is no sound device), owns the clip cache and hands out mixer channels to voices.
///
/// Clips are decoded when first needed, not when a voice is given one: at the voice's first play,
/// or earlier by `warmUp`, which decodes the clips voices were given, a few a frame. A voice that
/// loops a long clip (music, at least `kStreamSeconds`) at pitch 1 plays it on the mixer's one music
/// stream, decoded as it plays; a voice starting a stream takes it from whoever had it.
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

    /// Decodes up to `maxClips` clips that voices were given and that are not decoded yet (the oldest
    /// requests first); returns how many it decoded. Clips a voice streams are not decoded.
    int warmUp(int maxClips);
    /// Voices given a clip that `warmUp` has not looked at yet.
    [[nodiscard]] std::size_t warmUpPending() const;
    /// Decoded clips in the cache (each pitch variant counts); streamed music is not among them.
    [[nodiscard]] std::size_t decodedClips() const;

    /// Pauses every channel and the music stream where they are (the app left the screen), and
    /// resumes them. Sounds started while paused wait too. Paused sounds still count as playing.
    void pause();
    void resume();
    [[nodiscard]] bool isPaused() const;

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

    /// Streams the clip `name` ("<soundsDir>/<name>.ogg", else ".wav") as the music, replacing any music that
    /// plays; `loop` repeats it without end. Unknown music logs "AUDIO: [name] ..." and plays nothing.
    void playMusic(std::string_view name, bool loop);
    void stopMusic();
    /// Music volume 0..1 (clamped), applied at once and kept across `playMusic` calls.
    void setMusicVolume(float volume);
    [[nodiscard]] float musicVolume() const;
    /// True while the music of `playMusic` plays (not a voice's stream).
    [[nodiscard]] bool isMusicPlaying() const;

    /// Every request of every voice and of the music, oldest first; keeps the latest
    /// `kHistoryLimit` entries.
    [[nodiscard]] const std::deque<SoundEvent>& history() const;
    void clearHistory();
    /// Number of recorded requests for `clipName` with `action`.
    [[nodiscard]] int countEvents(std::string_view clipName, SoundAction action = SoundAction::Play) const;

    static constexpr std::size_t kHistoryLimit = 4096;
    /// A looping voice streams clips at least this long instead of decoding them whole.
    static constexpr double kStreamSeconds = 5.0;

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
    /// Puts the voice in the queue of `warmUp` (once).
    void queueWarmUp(SoundVoice* voice);
    /// True when a voice looping `name` at `pitch` plays it on the music stream.
    [[nodiscard]] bool streams(std::string_view name, float pitch, bool loop);
    /// Starts `name` looping on the music stream for `voice`; false when nothing could start.
    bool startStream(const SoundVoice* voice, std::string_view name, float volume);
    /// Stops the stream if `voice` has it; no-op otherwise.
    void haltStream(const SoundVoice* voice);
    void setStreamVolume(const SoundVoice* voice, float volume);
    [[nodiscard]] bool isStreamPlaying(const SoundVoice* voice) const;
    [[nodiscard]] double streamSeconds(std::string_view name);
    /// Starts `name` at `pitch` on `channel` from its beginning; false when nothing could start.
    bool startChannel(int channel, std::string_view name, float pitch, bool loop, float volume);
    void haltChannel(int channel);
    void setChannelVolume(int channel, float volume);
    [[nodiscard]] bool isChannelPlaying(int channel) const;

    std::unique_ptr<Impl> m_impl;
};

} // namespace qv
