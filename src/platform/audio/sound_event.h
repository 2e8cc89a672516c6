#pragma once

#include <cstdint>
#include <string>

namespace qv {

/// What a voice or the music was asked to do.
enum class SoundAction { Play, Stop, PlayMusic, StopMusic };

/// One request as it was made, recorded whether or not anything could be heard (a closed device,
/// the dummy driver, an unknown clip), so that tests can check what the game asked for.
struct SoundEvent {
    /// The voice that was asked (`SoundVoice::id()`); 0 for the music.
    std::uint32_t voice = 0;
    std::string clipName;
    /// Volume 0..1 and pitch (playback-rate factor) in force when the request was made.
    float volume = 1.0f;
    float pitch = 1.0f;
    bool loop = false;
    SoundAction action = SoundAction::Play;

    bool operator==(const SoundEvent&) const = default;
};

} // namespace qv
