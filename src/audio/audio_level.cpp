#include "audio/audio_level.h"

#include "audio/audio_manager.h"
#include "platform/core/log.h"
#include "platform/scene/game_object.h"

namespace qv {

QV_REGISTER_COMPONENT(AudioLevel);

namespace {

void setVolumes(const std::vector<Sound>& sounds, float volume, bool themeMusic) {
    for (const Sound& s : sounds) {
        if ((s.name == "ThemeMusic") == themeMusic) {
            if (SoundPlayer* player = s.audioSource.get()) {
                player->setVolume(volume);
            }
        }
    }
}

} // namespace

void AudioLevel::reflect(ComponentBuilder<AudioLevel>& b) {
    b.op("SetVolumeOnSounds", &AudioLevel::SetVolumeOnSounds)
        .op("SetVolumeOnThemeMusic", &AudioLevel::SetVolumeOnThemeMusic);
}

void AudioLevel::onStart() {
    const AudioManager* catalogue = AudioManager::instance();
    if (catalogue == nullptr) {
        logWarning("AUDIO: [" + gameObject().name() +
                   "] AudioLevel started before any AudioManager; its volume "
                   "operations change nothing");
        return;
    }
    // Copies of the entries share the catalogue's players, which is all the volume operations touch.
    sounds = catalogue->sounds;
}

void AudioLevel::SetVolumeOnSounds(float volumesounds) { setVolumes(catalogueSounds(), volumesounds, false); }

void AudioLevel::SetVolumeOnThemeMusic(float volumeTheme) {
    setVolumes(catalogueSounds(), volumeTheme, true);
}

const std::vector<Sound>& AudioLevel::catalogueSounds() {
    // A call before this component started (another component's start, earlier in the same
    // frame) takes the entries now instead of changing nothing.
    if (sounds.empty()) {
        if (const AudioManager* catalogue = AudioManager::instance()) {
            sounds = catalogue->sounds;
        }
    }
    return sounds;
}

} // namespace qv
