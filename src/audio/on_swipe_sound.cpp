#include "audio/on_swipe_sound.h"

#include "audio/audio_manager.h"
#include "platform/core/log.h"

namespace qv {

QV_REGISTER_COMPONENT(OnSwipeSound);

void OnSwipeSound::reflect(ComponentBuilder<OnSwipeSound>& b) {
    b.op("OnSwipePlaySound", &OnSwipeSound::OnSwipePlaySound);
}

void OnSwipeSound::OnSwipePlaySound() {
    AudioManager* catalogue = AudioManager::instance();
    if (catalogue == nullptr) {
        // Scenes must load the catalogue before any sound is asked for; say so rather than crash.
        logError("AUDIO: [OnSwipeSound] no AudioManager exists; \"OnSwipeSound\" is not played");
        return;
    }
    catalogue->PlayAudio("OnSwipeSound");
}

} // namespace qv
