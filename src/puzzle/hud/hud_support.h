#pragma once

// Small shared pieces of the HUD widgets and the level-completed tally: writing a text or a fill
// that may not be set, the game's "F0" number texts, and playing a catalogue sound when the
// catalogue is there.

#include "audio/audio_manager.h"
#include "platform/core/handle.h"
#include "platform/core/log.h"
#include "platform/ui/image.h"
#include "platform/core/number_format.h"
#include "platform/ui/text.h"

#include <string>
#include <string_view>

namespace qv::puzzle::hud {

/// Sets the text when the widget is there.
inline void setText(const Ref<ui::Text>& text, std::string value) {
    if (ui::Text* t = text.get()) {
        t->setText(std::move(value));
    }
}

/// Sets the fill amount (0..1, clamped by the image) when the image is there.
inline void setFill(const Ref<ui::Image>& image, float amount) {
    if (ui::Image* i = image.get()) {
        i->setFillAmount(amount);
    }
}

/// A whole number rounded half away from zero ("F0"), followed by "%".
[[nodiscard]] inline std::string percentText(float value) { return formatWhole(value) + "%"; }

/// Plays a sound of the catalogue by name; without a catalogue (a scene run on its own) nothing.
inline void playSound(std::string_view name) {
    if (AudioManager* audio = AudioManager::instance()) {
        audio->PlayAudio(std::string(name));
    }
}

/// Logs an error when a required scene-authored reference is missing. True when it is set.
template <class T> bool requireField(const Ref<T>& ref, std::string_view component, std::string_view field) {
    if (ref) {
        return true;
    }
    logError("HUD: [" + std::string(component) + "] " + std::string(field) + " is not set");
    return false;
}

} // namespace qv::puzzle::hud
