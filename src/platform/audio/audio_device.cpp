#include "platform/audio/audio_device.h"

#include "platform/assets/asset_source.h"
#include "platform/audio/sound_voice.h"
#include "platform/core/log.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace qv {
namespace {

// SDL_mixer is one mixer per process: this is the device that has it, if any.
AudioDevice* g_openDevice = nullptr;
// Set while the driver hint is our own "dummy" override, so that a later non-headless open can
// give the environment's choice of driver back.
bool g_dummyHintOurs = false;

constexpr int kInitialChannels = 16;
constexpr int kUnitPitchKey = 1000;
constexpr std::size_t kResamplePaddingFrames = 4096;

struct ChunkDeleter {
    void operator()(Mix_Chunk* chunk) const { Mix_FreeChunk(chunk); }
};
struct MusicDeleter {
    void operator()(Mix_Music* music) const { Mix_FreeMusic(music); }
};

/// A pitch variant of a clip is cached under its pitch in thousandths, so 1.0 and 1.0001 share one.
struct ClipKey {
    std::string name;
    int pitchKey;
    auto operator<=>(const ClipKey&) const = default;
};

struct CachedClip {
    // Frames of a resampled variant, which the chunk only points into; empty for a loaded file.
    // Declared before `chunk` so that the chunk (which halts channels playing it) is freed first.
    std::vector<Uint8> frames;
    std::unique_ptr<Mix_Chunk, ChunkDeleter> chunk;
};

int pitchKey(float pitch) {
    return static_cast<int>(std::lround(static_cast<double>(pitch) * kUnitPitchKey));
}

int mixVolume(float volume) {
    const float v = std::clamp(std::isnan(volume) ? 0.0f : volume, 0.0f, 1.0f);
    return static_cast<int>(std::lround(v * MIX_MAX_VOLUME));
}

std::string subject(std::string_view name) { return "AUDIO: [" + std::string(name) + "] "; }

/// Clip names become file names, so they must not reach outside the sounds folder.
std::optional<std::string> invalidNameReason(std::string_view name) {
    if (name.empty()) {
        return "clip name is empty";
    }
    if (name.size() > 128) {
        return "clip name is longer than 128 characters";
    }
    if (name.front() == '.') {
        return "clip name must not start with '.'";
    }
    for (const char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == '-' || c == '.';
        if (!plain) {
            return "clip name may hold only letters, digits, '_', '-' and '.'";
        }
    }
    return std::nullopt;
}

/// Starts SDL audio and the mixer with whatever driver the hint selects.
Status startMixer(const AudioOptions& options) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        return makeError(SDL_GetError());
    }
    if (Mix_OpenAudio(options.frequency, MIX_DEFAULT_FORMAT, options.channels, options.bufferFrames) != 0) {
        std::string why = Mix_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return makeError(std::move(why));
    }
    return Ok{};
}

} // namespace

struct AudioDevice::Impl {
    AudioOptions options;
    bool open = false;
    std::string driver;
    int frequency = 0;
    Uint16 format = 0;
    int outputChannels = 0;
    std::uint64_t generation = 0;
    std::vector<bool> channelTaken;

    std::map<ClipKey, CachedClip> clips;
    std::set<std::string, std::less<>> failedClips;
    // Opened music streams by clip name, with their length in seconds (negative: unknown).
    struct OpenMusic {
        std::unique_ptr<Mix_Music, MusicDeleter> music;
        double seconds = -1.0;
    };
    std::map<std::string, OpenMusic, std::less<>> music;
    std::set<std::string, std::less<>> failedMusic;
    float musicVolume = 1.0f;
    // Who has the music stream: kMusicApi for `playMusic`, a voice's id, or kNobody.
    static constexpr std::int64_t kNobody = -1;
    static constexpr std::int64_t kMusicApi = 0;
    std::int64_t streamOwner = kNobody;
    bool paused = false;
    std::deque<SoundVoice*> warmQueue;

    std::vector<SoundVoice*> voices;
    std::uint32_t nextVoiceId = 1;
    std::deque<SoundEvent> history;

    [[nodiscard]] std::string pathOf(std::string_view name, std::string_view extension) const {
        return options.soundsDir + "/" + std::string(name) + std::string(extension);
    }

    /// The clip's file: "<name>.ogg", else "<name>.wav"; null when neither is there. `path` names
    /// the one opened, or both when none was.
    SDL_RWops* openClip(std::string_view name, std::string& path) const {
        for (const std::string_view extension : {".ogg", ".wav"}) {
            path = pathOf(name, extension);
            if (SDL_RWops* rw = openAsset(path)) {
                return rw;
            }
        }
        path = pathOf(name, ".ogg") + " (or .wav)";
        return nullptr;
    }

    /// The clip opened as a music stream (cached), or null when it cannot be; `why` says why.
    Mix_Music* musicFor(std::string_view name, std::string* why) {
        if (const auto found = music.find(name); found != music.end()) {
            return found->second.music.get();
        }
        if (auto invalid = invalidNameReason(name)) {
            if (why != nullptr) {
                *why = *invalid;
            }
            return nullptr;
        }
        if (failedMusic.contains(name)) {
            if (why != nullptr) {
                *why = "cannot load music " + pathOf(name, ".ogg") + " (or .wav)";
            }
            return nullptr;
        }
        std::string path;
        // The mixer streams music from the asset as it plays and closes the stream with it.
        SDL_RWops* rw = openClip(name, path);
        Mix_Music* opened = rw ? Mix_LoadMUS_RW(rw, 1) : nullptr;
        if (opened == nullptr) {
            if (why != nullptr) {
                *why = "cannot load music " + path + ": " + (rw ? Mix_GetError() : "no such asset");
            }
            failedMusic.emplace(name);
            return nullptr;
        }
        OpenMusic& entry = music[std::string(name)];
        entry.music.reset(opened);
        entry.seconds = Mix_MusicDuration(opened);
        return opened;
    }

    /// Gives the stream to `owner` at `volume` and starts `stream` (`loops` as SDL_mixer counts
    /// plays: 1 once, -1 without end); false when the mixer refuses.
    bool playStream(std::int64_t owner, Mix_Music* stream, int loops, float volume) {
        streamOwner = owner;
        Mix_VolumeMusic(mixVolume(volume));
        if (Mix_PlayMusic(stream, loops) != 0) {
            streamOwner = kNobody;
            return false;
        }
        if (paused) {
            Mix_PauseMusic();
        }
        return true;
    }

    [[nodiscard]] int frameBytes() const {
        return static_cast<int>(SDL_AUDIO_BITSIZE(format) / 8) * outputChannels;
    }

    /// The clip as loaded from its file, or null (with one warning per name) when it cannot be.
    Mix_Chunk* baseChunk(std::string_view name) {
        const auto found = clips.find(ClipKey{std::string(name), kUnitPitchKey});
        if (found != clips.end()) {
            return found->second.chunk.get();
        }
        if (failedClips.contains(name)) {
            return nullptr;
        }
        std::string why;
        if (auto invalid = invalidNameReason(name)) {
            why = *invalid;
        } else {
            std::string path;
            SDL_RWops* rw = openClip(name, path);
            if (Mix_Chunk* chunk = rw ? Mix_LoadWAV_RW(rw, 1) : nullptr) {
                CachedClip& entry = clips[ClipKey{std::string(name), kUnitPitchKey}];
                entry.chunk.reset(chunk);
                return chunk;
            }
            why = "cannot load clip " + path + ": " + (rw ? Mix_GetError() : "no such asset");
        }
        logWarning(subject(name) + why + "; nothing plays");
        failedClips.emplace(name);
        return nullptr;
    }

    /// The clip resampled so that playing it at the mixer's rate sounds `pitch` times higher.
    /// SDL_mixer has no pitch of its own, so each (clip, pitch) becomes a chunk of its own.
    Mix_Chunk* chunkFor(std::string_view name, float pitch) {
        if (!open) {
            return nullptr;
        }
        const int key = pitchKey(pitch);
        Mix_Chunk* base = baseChunk(name);
        if (base == nullptr || key == kUnitPitchKey) {
            return base;
        }
        const auto found = clips.find(ClipKey{std::string(name), key});
        if (found != clips.end()) {
            return found->second.chunk.get();
        }
        // Declaring the source rate `pitch` times the real one makes the stream squeeze (or
        // stretch) the clip to 1/pitch of its length at the output rate.
        const int sourceRate =
            static_cast<int>(std::lround(static_cast<double>(frequency) * key / kUnitPitchKey));
        SDL_AudioStream* stream = SDL_NewAudioStream(format, static_cast<Uint8>(outputChannels), sourceRate,
                                                     format, static_cast<Uint8>(outputChannels), frequency);
        if (stream == nullptr) {
            logWarning(subject(name) + "cannot resample for pitch " + std::to_string(pitch) + ": " +
                       SDL_GetError() + "; playing at pitch 1");
            return base;
        }
        // The resampler holds back the last few hundred frames even when flushed; silence after the
        // clip pushes them out, and the result is cut back to the clip's own resampled length.
        const auto frame = static_cast<std::size_t>(frameBytes());
        const std::vector<Uint8> silence(kResamplePaddingFrames * frame, 0);
        const bool put = SDL_AudioStreamPut(stream, base->abuf, static_cast<int>(base->alen)) == 0 &&
                         SDL_AudioStreamPut(stream, silence.data(), static_cast<int>(silence.size())) == 0 &&
                         SDL_AudioStreamFlush(stream) == 0;
        std::vector<Uint8> frames;
        if (put) {
            frames.resize(static_cast<std::size_t>(SDL_AudioStreamAvailable(stream)));
            const int got = SDL_AudioStreamGet(stream, frames.data(), static_cast<int>(frames.size()));
            frames.resize(static_cast<std::size_t>(std::max(got, 0)));
        }
        SDL_FreeAudioStream(stream);
        const std::size_t sourceFrames = base->alen / frame;
        const auto wanted = static_cast<std::size_t>(
            std::lround(static_cast<double>(sourceFrames) * kUnitPitchKey / static_cast<double>(key)));
        // Whole frames only: the mixer would read past a partial one at the end.
        frames.resize(std::min(frames.size() - frames.size() % frame, wanted * frame));
        if (!put || frames.empty()) {
            logWarning(subject(name) + "cannot resample for pitch " + std::to_string(pitch) + ": " +
                       SDL_GetError() + "; playing at pitch 1");
            return base;
        }
        Mix_Chunk* chunk = Mix_QuickLoad_RAW(frames.data(), static_cast<Uint32>(frames.size()));
        if (chunk == nullptr) {
            logWarning(subject(name) + "cannot make a chunk for pitch " + std::to_string(pitch) + ": " +
                       Mix_GetError() + "; playing at pitch 1");
            return base;
        }
        CachedClip& entry = clips[ClipKey{std::string(name), key}];
        entry.frames = std::move(frames); // the heap block moves with the vector; the chunk stays valid
        entry.chunk.reset(chunk);
        return chunk;
    }

    void freeClips() {
        // Freeing a chunk halts the channels playing it.
        clips.clear();
        failedClips.clear();
    }
};

AudioDevice::AudioDevice() : m_impl(std::make_unique<Impl>()) {}

AudioDevice::~AudioDevice() {
    close();
    for (SoundVoice* voice : m_impl->voices) {
        voice->onDeviceGone();
    }
}

Status AudioDevice::open(const AudioOptions& options) {
    if (m_impl->open) {
        return makeError("AUDIO: [device] already open");
    }
    if (g_openDevice != nullptr) {
        return makeError("AUDIO: [device] another audio device is open; SDL_mixer mixes for one only");
    }
    if (options.frequency <= 0 || options.bufferFrames <= 0) {
        return makeError("AUDIO: [device] frequency and buffer length must be positive");
    }
    m_impl->options = options;

    bool dummy = options.headless;
    if (!dummy) {
        if (g_dummyHintOurs) {
            SDL_ResetHint(SDL_HINT_AUDIODRIVER);
            g_dummyHintOurs = false;
        }
        const Status started = startMixer(options);
        if (!started) {
            logWarning("AUDIO: [device] no usable sound device (" + started.error() +
                       "); using the dummy driver, nothing will be heard");
            dummy = true;
        }
    }
    if (dummy) {
        // The hint only counts before SDL audio starts; override so that an SDL_AUDIODRIVER naming a
        // missing driver cannot defeat the fallback.
        SDL_SetHintWithPriority(SDL_HINT_AUDIODRIVER, "dummy", SDL_HINT_OVERRIDE);
        g_dummyHintOurs = true;
        const Status started = startMixer(options);
        if (!started) {
            return makeError("AUDIO: [device] cannot open even the dummy driver: " + started.error());
        }
    }

    Impl& d = *m_impl;
    d.open = true;
    d.generation += 1;
    g_openDevice = this;
    const char* driver = SDL_GetCurrentAudioDriver();
    d.driver = driver != nullptr ? driver : "";
    int channels = 0;
    Mix_QuerySpec(&d.frequency, &d.format, &channels);
    d.outputChannels = channels;
    if (options.headless && d.driver != "dummy") {
        logWarning("AUDIO: [device] SDL audio was already running on driver '" + d.driver +
                   "'; the headless run uses it");
    }
    d.channelTaken.assign(static_cast<std::size_t>(Mix_AllocateChannels(kInitialChannels)), false);
    Mix_VolumeMusic(mixVolume(d.musicVolume));
    logInfo("AUDIO: [device] open on driver '" + d.driver + "', " + std::to_string(d.frequency) + " Hz, " +
            std::to_string(channels) + (channels == 1 ? " output channel" : " output channels"));
    return Ok{};
}

void AudioDevice::close() {
    Impl& d = *m_impl;
    if (!d.open) {
        return;
    }
    Mix_HaltChannel(-1);
    Mix_HaltMusic();
    d.streamOwner = Impl::kNobody;
    d.paused = false;
    d.freeClips();
    d.music.clear();
    d.failedMusic.clear();
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    d.open = false;
    d.driver.clear();
    d.frequency = 0;
    d.channelTaken.clear();
    g_openDevice = nullptr;
}

bool AudioDevice::isOpen() const { return m_impl->open; }
const std::string& AudioDevice::driverName() const { return m_impl->driver; }
int AudioDevice::frequency() const { return m_impl->frequency; }
const AudioOptions& AudioDevice::options() const { return m_impl->options; }
int AudioDevice::channelCount() const { return static_cast<int>(m_impl->channelTaken.size()); }

Status AudioDevice::loadClip(std::string_view name) {
    if (!m_impl->open) {
        return makeError(subject(name) + "the audio device is not open");
    }
    if (m_impl->chunkFor(name, 1.0f) == nullptr) {
        return makeError(subject(name) + "cannot be loaded from " + m_impl->options.soundsDir);
    }
    return Ok{};
}

void AudioDevice::unloadClips() {
    m_impl->freeClips();
    m_impl->failedMusic.clear();
}

int AudioDevice::warmUp(int maxClips) {
    Impl& d = *m_impl;
    int decoded = 0;
    while (d.open && decoded < maxClips && !d.warmQueue.empty()) {
        SoundVoice* voice = d.warmQueue.front();
        d.warmQueue.pop_front();
        const std::string& name = voice->clip();
        if (name.empty() || streams(name, voice->pitch(), voice->isLooping()) ||
            d.clips.contains(ClipKey{name, pitchKey(voice->pitch())}) || d.failedClips.contains(name)) {
            continue;
        }
        d.chunkFor(name, voice->pitch());
        ++decoded;
    }
    return decoded;
}

std::size_t AudioDevice::warmUpPending() const { return m_impl->warmQueue.size(); }
std::size_t AudioDevice::decodedClips() const { return m_impl->clips.size(); }

void AudioDevice::pause() {
    Impl& d = *m_impl;
    if (d.open && !d.paused) {
        // SDL_mixer marks a paused channel with the time in ms since SDL started, so a pause
        // in SDL's first millisecond would read as none.
        while (SDL_GetTicks64() == 0) {
            SDL_Delay(1);
        }
        Mix_Pause(-1);
        Mix_PauseMusic();
    }
    d.paused = d.open;
}

void AudioDevice::resume() {
    Impl& d = *m_impl;
    if (d.open && d.paused) {
        Mix_Resume(-1);
        Mix_ResumeMusic();
    }
    d.paused = false;
}

bool AudioDevice::isPaused() const { return m_impl->paused; }

double AudioDevice::clipSeconds(std::string_view name, float pitch) {
    const Mix_Chunk* chunk = m_impl->chunkFor(name, pitch);
    if (chunk == nullptr) {
        return 0.0;
    }
    return static_cast<double>(chunk->alen) / (m_impl->frameBytes() * static_cast<double>(m_impl->frequency));
}

void AudioDevice::playMusic(std::string_view name, bool loop) {
    Impl& d = *m_impl;
    record(SoundEvent{0, std::string(name), d.musicVolume, 1.0f, loop, SoundAction::PlayMusic});
    if (!d.open) {
        return;
    }
    std::string why;
    Mix_Music* music = d.musicFor(name, &why);
    if (music == nullptr) {
        logWarning(subject(name) + why + "; no music plays");
        Mix_HaltMusic();
        d.streamOwner = Impl::kNobody;
        return;
    }
    // SDL_mixer counts plays, not repeats: 1 is once, -1 without end.
    if (!d.playStream(Impl::kMusicApi, music, loop ? -1 : 1, d.musicVolume)) {
        logWarning(subject(name) + "cannot play music: " + Mix_GetError());
    }
}

void AudioDevice::stopMusic() {
    record(SoundEvent{0, {}, m_impl->musicVolume, 1.0f, false, SoundAction::StopMusic});
    if (m_impl->open && m_impl->streamOwner == Impl::kMusicApi) {
        Mix_HaltMusic();
        m_impl->streamOwner = Impl::kNobody;
    }
}

void AudioDevice::setMusicVolume(float volume) {
    m_impl->musicVolume = std::clamp(std::isnan(volume) ? 0.0f : volume, 0.0f, 1.0f);
    if (m_impl->open && m_impl->streamOwner == Impl::kMusicApi) {
        Mix_VolumeMusic(mixVolume(m_impl->musicVolume));
    }
}

float AudioDevice::musicVolume() const { return m_impl->musicVolume; }
bool AudioDevice::isMusicPlaying() const {
    return m_impl->open && m_impl->streamOwner == Impl::kMusicApi && Mix_PlayingMusic() != 0;
}

const std::deque<SoundEvent>& AudioDevice::history() const { return m_impl->history; }
void AudioDevice::clearHistory() { m_impl->history.clear(); }

int AudioDevice::countEvents(std::string_view clipName, SoundAction action) const {
    return static_cast<int>(
        std::count_if(m_impl->history.begin(), m_impl->history.end(),
                      [&](const SoundEvent& e) { return e.action == action && e.clipName == clipName; }));
}

std::uint32_t AudioDevice::attachVoice(SoundVoice* voice) {
    m_impl->voices.push_back(voice);
    return m_impl->nextVoiceId++;
}

void AudioDevice::detachVoice(SoundVoice* voice) {
    haltStream(voice);
    std::erase(m_impl->voices, voice);
    std::erase(m_impl->warmQueue, voice);
}

void AudioDevice::queueWarmUp(SoundVoice* voice) {
    auto& queue = m_impl->warmQueue;
    if (std::find(queue.begin(), queue.end(), voice) == queue.end()) {
        queue.push_back(voice);
    }
}

bool AudioDevice::streams(std::string_view name, float pitch, bool loop) {
    if (!loop || !m_impl->open || pitchKey(pitch) != kUnitPitchKey) {
        return false;
    }
    // A clip that cannot be opened as a stream goes the clip way, which says why it cannot play.
    const Mix_Music* music = m_impl->musicFor(name, nullptr);
    return music != nullptr && m_impl->music.find(name)->second.seconds >= kStreamSeconds;
}

bool AudioDevice::startStream(const SoundVoice* voice, std::string_view name, float volume) {
    Impl& d = *m_impl;
    Mix_Music* music = d.open ? d.musicFor(name, nullptr) : nullptr;
    if (music == nullptr) {
        return false;
    }
    if (!d.playStream(voice->id(), music, -1, volume)) {
        logWarning(subject(name) + "cannot play: " + Mix_GetError());
        return false;
    }
    return true;
}

void AudioDevice::haltStream(const SoundVoice* voice) {
    if (m_impl->open && m_impl->streamOwner == voice->id()) {
        Mix_HaltMusic();
        m_impl->streamOwner = Impl::kNobody;
    }
}

void AudioDevice::setStreamVolume(const SoundVoice* voice, float volume) {
    if (m_impl->open && m_impl->streamOwner == voice->id()) {
        Mix_VolumeMusic(mixVolume(volume));
    }
}

bool AudioDevice::isStreamPlaying(const SoundVoice* voice) const {
    return m_impl->open && m_impl->streamOwner == voice->id() && Mix_PlayingMusic() != 0;
}

double AudioDevice::streamSeconds(std::string_view name) {
    if (!m_impl->open || m_impl->musicFor(name, nullptr) == nullptr) {
        return 0.0;
    }
    return std::max(0.0, m_impl->music.find(name)->second.seconds);
}

void AudioDevice::record(SoundEvent event) {
    m_impl->history.push_back(std::move(event));
    if (m_impl->history.size() > kHistoryLimit) {
        m_impl->history.pop_front();
    }
}

std::uint64_t AudioDevice::openGeneration() const { return m_impl->generation; }

int AudioDevice::acquireChannel() {
    Impl& d = *m_impl;
    if (!d.open) {
        return -1;
    }
    auto free = std::find(d.channelTaken.begin(), d.channelTaken.end(), false);
    if (free == d.channelTaken.end()) {
        const int wanted = std::max(kInitialChannels, 2 * static_cast<int>(d.channelTaken.size()));
        const int got = Mix_AllocateChannels(wanted);
        if (got <= static_cast<int>(d.channelTaken.size())) {
            logWarning("AUDIO: [device] cannot grow the mixer to " + std::to_string(wanted) + " channels");
            return -1;
        }
        const std::size_t before = d.channelTaken.size();
        d.channelTaken.resize(static_cast<std::size_t>(got), false);
        free = d.channelTaken.begin() + static_cast<std::ptrdiff_t>(before);
    }
    *free = true;
    return static_cast<int>(free - d.channelTaken.begin());
}

void AudioDevice::releaseChannel(int channel) {
    Impl& d = *m_impl;
    if (!d.open || channel < 0 || channel >= channelCount()) {
        return;
    }
    Mix_HaltChannel(channel);
    Mix_Volume(channel, MIX_MAX_VOLUME);
    d.channelTaken[static_cast<std::size_t>(channel)] = false;
}

bool AudioDevice::startChannel(int channel, std::string_view name, float pitch, bool loop, float volume) {
    Mix_Chunk* chunk = m_impl->chunkFor(name, pitch);
    if (chunk == nullptr) {
        return false;
    }
    // Halting first makes the restart explicit: the channel plays this one sound from its start.
    Mix_HaltChannel(channel);
    Mix_Volume(channel, mixVolume(volume));
    if (Mix_PlayChannel(channel, chunk, loop ? -1 : 0) < 0) {
        logWarning(subject(name) + "cannot play: " + Mix_GetError());
        return false;
    }
    if (m_impl->paused) {
        Mix_Pause(channel);
    }
    return true;
}

void AudioDevice::haltChannel(int channel) {
    if (m_impl->open) {
        Mix_HaltChannel(channel);
    }
}

void AudioDevice::setChannelVolume(int channel, float volume) {
    if (m_impl->open) {
        Mix_Volume(channel, mixVolume(volume));
    }
}

bool AudioDevice::isChannelPlaying(int channel) const {
    return m_impl->open && channel >= 0 && channel < channelCount() && Mix_Playing(channel) != 0;
}

} // namespace qv
