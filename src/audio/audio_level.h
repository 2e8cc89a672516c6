#pragma once

#include "audio/sound.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <vector>

namespace qv {

/// Sets the volumes of the catalogue's players from scene bindings (the settings screen's sound and
/// music sliders): every entry but "ThemeMusic", or "ThemeMusic" alone. The catalogue's own authored
/// volumes stay as they are; only the players change.
class AudioLevel : public Component {
public:
    /// The catalogue's entries, taken from `AudioManager::instance()` when this component starts.
    std::vector<Sound> sounds;

    static void reflect(ComponentBuilder<AudioLevel>& b);

    void onStart() override;

    /// Sets the player volume of every entry not named "ThemeMusic" to `volumesounds`.
    void SetVolumeOnSounds(float volumesounds);
    /// Sets the player volume of every entry named "ThemeMusic" to `volumeTheme`.
    void SetVolumeOnThemeMusic(float volumeTheme);

private:
    /// `sounds`, taken from the catalogue first when it is still empty.
    const std::vector<Sound>& catalogueSounds();
};

} // namespace qv
