#pragma once

#include "platform/audio/sound_player.h"
#include "platform/core/handle.h"
#include "platform/data/fields.h"

#include <string>

namespace qv {

/// One entry of the sound catalogue: the name callers ask for and how its clip is played. Every
/// field but `audioSource` is authored.
struct Sound {
    /// The name callers ask for; compared exactly (ordinal, case-sensitive).
    std::string name;
    /// What is played: a clip asset name.
    std::string clip;
    /// Initial volume (0..1) of the entry's player.
    float volume = 1.0f;
    /// Playback pitch.
    float pitch = 1.0f;
    /// The entry loops when played.
    bool loop = false;
    /// The entry's player, added to the catalogue's object when the catalogue is created; none for
    /// the entries of a catalogue that was refused.
    Ref<SoundPlayer> audioSource;

    static void reflect(RecordBuilder<Sound>& b) {
        b.field("name", &Sound::name)
            .field("clip", &Sound::clip)
            .field("volume", &Sound::volume)
            .field("pitch", &Sound::pitch)
            .field("loop", &Sound::loop);
    }
};

} // namespace qv
