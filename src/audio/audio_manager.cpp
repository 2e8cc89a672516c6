#include "audio/audio_manager.h"

#include "platform/core/log.h"
#include "platform/scene/game_object.h"

#include <algorithm>

namespace qv {

QV_REGISTER_COMPONENT(AudioManager);

void AudioManager::reflect(ComponentBuilder<AudioManager>& b) {
    b.field("sounds", &AudioManager::sounds).op("PlayAudio", &AudioManager::PlayAudio);
}

void AudioManager::onCreate() {
    if (!claimInstance()) {
        // A catalogue from an earlier scene plays on; this one's object is on its way out.
        return;
    }
    for (Sound& s : sounds) {
        auto* player = gameObject().addComponent<SoundPlayer>();
        player->setClip(s.clip);
        player->setVolume(s.volume);
        player->setPitch(s.pitch);
        player->setLoop(s.loop);
        s.audioSource = player->ref<SoundPlayer>();
    }
}

void AudioManager::onStart() { PlayAudio("ThemeMusic"); }

void AudioManager::PlayAudio(std::string name) {
    const auto found =
        std::find_if(sounds.begin(), sounds.end(), [&](const Sound& s) { return s.name == name; });
    if (found == sounds.end()) {
        logWarning("Sound: " + name + " not found!!!!");
        return;
    }
    if (SoundPlayer* player = found->audioSource.get()) {
        player->play();
    } else {
        // Only when something destroyed the entry's player behind the catalogue's back.
        logWarning("AUDIO: [" + name + "] the catalogue entry's sound player is gone; nothing plays");
    }
}

} // namespace qv
