#pragma once

#include "platform/audio/audio_device.h"
#include "platform/core/result.h"
#include "platform/scene/service.h"

#include <string>
#include <string_view>
#include <vector>

namespace qv {

class Engine;
class SoundPlayer;

/// The engine's sound output: owns the process's `AudioDevice` for as long as the engine keeps this
/// service, holds the master volume and plays the music. Install it before the first scene loads:
///
///     AudioOptions audio;
///     audio.headless = headless; // SDL's dummy driver: nothing heard, every request recorded
///     engine.addService(std::make_unique<AudioService>(audio));
///
/// A `SoundPlayer` made while its engine has no AudioService plays on the shared request recorder
/// (`recorder()`, a device that is never opened): every play and stop is recorded in the player's
/// and the recorder's history, nothing is heard and `isPlaying` reads false. Tests of game code can
/// therefore check what was asked for without any service; tests that need real mixing install one.
///
/// Only one device can be open per process (SDL_mixer is process-wide): a second AudioService while
/// one is open logs an error and records only. Main thread only.
///
/// At the end of each frame but a scene's first, the service decodes one clip its players were given and have
/// not played yet (`AudioDevice::warmUp`), so that start-up and a scene's first frame decode
/// nothing and a scene's effects are ready a few frames after it starts. While the app is away
/// (background, focus lost, minimised) every sound and the music are paused where they are.
class AudioService : public Service {
public:
    /// Opens the device with `options` (headless: the dummy driver at once; a machine without a sound
    /// device falls back to it). When even that fails, logs an error and keeps recording requests.
    explicit AudioService(const AudioOptions& options = {});
    /// Closes the device before the engine (and SDL) go; players still alive become recorders.
    ~AudioService() override;
    AudioService(const AudioService&) = delete;
    AudioService& operator=(const AudioService&) = delete;

    /// The device the engine's sound players use.
    [[nodiscard]] AudioDevice& device() { return m_device; }
    [[nodiscard]] const AudioDevice& device() const { return m_device; }
    [[nodiscard]] bool isOpen() const { return m_device.isOpen(); }
    /// How the open went: Ok, or why the service only records.
    [[nodiscard]] const Status& openStatus() const { return m_openStatus; }

    /// Master volume 0..1 (clamped; NaN reads 0), applied at once to every sound player of this
    /// service and to the music. A player's own volume is untouched: the mixer (and the history)
    /// get player volume x master.
    void setMasterVolume(float volume);
    [[nodiscard]] float masterVolume() const { return m_masterVolume; }

    /// Streams the clip `name` as the music (one at a time, replacing what plays); `loop` repeats it
    /// without end. Unknown music logs "AUDIO: [name] ..." and plays nothing.
    void playMusic(std::string_view name, bool loop = true);
    void stopMusic();
    /// The music's own volume 0..1 (clamped), before the master volume; kept across `playMusic`.
    void setMusicVolume(float volume);
    [[nodiscard]] float musicVolume() const { return m_musicVolume; }
    [[nodiscard]] bool isMusicPlaying() const { return m_device.isMusicPlaying(); }
    /// The music last asked for, empty once stopped.
    [[nodiscard]] const std::string& musicName() const { return m_musicName; }

    /// The warm-up's step, at the end of the frame before it is drawn (this service draws nothing).
    void render(Engine& engine) override;
    void sceneLoaded(Engine& engine, Scene& scene) override;
    void appEvent(Engine& engine, AppEvent event) override;

    /// Clips decoded per frame by the warm-up.
    static constexpr int kWarmUpClipsPerFrame = 1;

    /// The device of `engine`'s AudioService, or the recorder when it has none.
    [[nodiscard]] static AudioDevice& deviceFor(const Engine& engine);
    /// The process's request recorder for players of an engine without an AudioService. It is never
    /// opened; do not open it. Its history is shared by every such player.
    [[nodiscard]] static AudioDevice& recorder();

private:
    friend class SoundPlayer;

    void attachPlayer(SoundPlayer* player);
    void detachPlayer(SoundPlayer* player);

    AudioDevice m_device;
    Status m_openStatus;
    float m_masterVolume = 1.0f;
    float m_musicVolume = 1.0f;
    std::string m_musicName;
    std::vector<SoundPlayer*> m_players;
    // Set when a scene was loaded; its first frame decodes nothing.
    bool m_sceneStarting = true;
};

} // namespace qv
