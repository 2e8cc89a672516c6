#pragma once

// The key and dock components play their sounds through the session's catalogue. A scene run
// without the boot scene has no catalogue; it is silent rather than failing.

#include "audio/audio_manager.h"

#include <string>

namespace qv::puzzle::keys {

inline void playSound(const char* name) {
    if (AudioManager* catalogue = AudioManager::instance()) {
        catalogue->PlayAudio(std::string(name));
    }
}

} // namespace qv::puzzle::keys
