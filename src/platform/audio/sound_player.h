#pragma once

#include "platform/audio/sound_event.h"
#include "platform/audio/sound_voice.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <deque>
#include <memory>
#include <string>

namespace qv {

class AudioService;

/// A sound player on a scene object: a clip with volume, pitch and loop flag on a mixer channel of
/// its own (a `SoundVoice`), so it never layers over itself. Authored fields: "clip" (asset name,
/// "<sounds folder>/<clip>.wav"), "volume" (0..1), "pitch" (playback-rate factor), "loop",
/// "playOnCreate". Bindable operations: "Play", "Stop", "SetVolume" (float).
///
/// The voice is made when the component is created, on the device of the engine's `AudioService`,
/// or on the shared request recorder when the engine has none (see `AudioService`); a player made
/// before its engine got the service stays on the recorder. Every play and stop is recorded in
/// `history()` whether or not anything is heard.
///
/// A player that is not active and enabled plays nothing: `play()` logs a warning and records
/// nothing. Disabling (or deactivating, or destroying) a playing player stops it.
class SoundPlayer : public Component {
public:
    SoundPlayer();
    ~SoundPlayer() override;

    static void reflect(ComponentBuilder<SoundPlayer>& b);

    /// The clip by asset name; a change halts the sound if it plays. Empty means no clip.
    void setClip(std::string clipName);
    [[nodiscard]] const std::string& clip() const { return m_clip; }
    /// Own volume 0..1 (clamped; NaN reads 0), applied at once, also to a sound that plays. The
    /// mixer gets it times the service's master volume.
    void setVolume(float volume);
    [[nodiscard]] float volume() const { return m_volume; }
    /// Playback-rate factor, clamped to [SoundVoice::kMinPitch, kMaxPitch]; taken at the next play.
    void setPitch(float pitch);
    [[nodiscard]] float pitch() const { return m_pitch; }
    /// Repeat without end when played; taken at the next play.
    void setLoop(bool loop);
    [[nodiscard]] bool isLooping() const { return m_loop; }
    /// Play once when the component is created (when it is enabled then).
    void setPlayOnCreate(bool playOnCreate) { m_playOnCreate = playOnCreate; }
    [[nodiscard]] bool playOnCreate() const { return m_playOnCreate; }

    /// Starts the clip from its beginning; a player that is playing restarts (it is not layered).
    void play();
    /// Halts the sound at once.
    void stop();
    /// True while the mixer plays this player's sound; always false on the recorder.
    [[nodiscard]] bool isPlaying() const;

    /// This player's requests, oldest first (see `SoundVoice::history`); empty before its voice exists.
    [[nodiscard]] const std::deque<SoundEvent>& history() const;
    /// The voice behind the player (channel, id in the device's history); nullptr until the player
    /// was created or first asked to stop.
    [[nodiscard]] const SoundVoice* voice() const { return m_voice.get(); }

    // Bindable spellings.
    void Play() { play(); }
    void Stop() { stop(); }
    void SetVolume(float volume) { setVolume(volume); }

    void onCreate() override;
    void onDisable() override;
    void onDestroy() override;

private:
    friend class AudioService;

    /// Makes the voice on first need: the engine's service device, else the recorder.
    SoundVoice& ensureVoice();
    /// Sends volume x master to the voice.
    void applyVolume();
    /// The service is going: keep recording on its (closed) device, forget the service.
    void onServiceGone() { m_service = nullptr; }

    std::string m_clip;
    float m_volume = 1.0f;
    float m_pitch = 1.0f;
    bool m_loop = false;
    bool m_playOnCreate = false;
    std::unique_ptr<SoundVoice> m_voice;
    AudioService* m_service = nullptr;
};

} // namespace qv
