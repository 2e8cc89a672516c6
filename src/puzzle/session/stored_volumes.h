#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// Gives the sounds the player's stored levels when the game starts (on the boot scene, beside an
/// `AudioLevel`): the stored sound level to every effect, the stored music level to the theme
/// music. It calls the `AudioLevel` operations itself and never moves a slider, so no slider's
/// change binding runs and no stored level is written over by another widget's value.
///
/// Without an `AudioLevel` on its object it logs a warning and changes nothing.
class StoredVolumes : public Component {
public:
    static void reflect(ComponentBuilder<StoredVolumes>& b);
    void onStart() override;

    /// Bindable: applies the stored levels again.
    void ApplyStoredVolumes();
};

} // namespace qv::puzzle
