#pragma once

#include "platform/audio/sound_player.h"
#include "platform/core/event.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"

#include <string>

namespace qv {

/// The falling-block options screen's own sounds: a click for the back button and a short cue for
/// each slider move, played on the sound player of this component's object (not the catalogue).
///
/// When it starts it takes that player as `source`, reads the ligand slider into `currentLigand`
/// and hooks its handlers to the back button's click and the three sliders' value changes. Each
/// handler reads its slider itself (the value a slider reports is not used), sets `source`'s clip,
/// switches looping off and plays. A value equal to the last one counts as a move down.
class SoundEffectsManager : public Component {
public:
    /// Clips (asset names), authored.
    std::string menuBack;
    std::string volumeUp;
    std::string volumeDown;
    std::string difficultyUp;
    std::string difficultyDown;
    std::string speedChange;
    /// The options screen's widgets, authored.
    Ref<ui::Slider> ligandsSlider;
    Ref<ui::Slider> difficultySlider;
    Ref<ui::Slider> speedSlider;
    Ref<ui::Button> backButton;
    /// The sound player on this object, taken when the component starts.
    Ref<SoundPlayer> source;
    /// Last value of the ligand slider; read from the slider when the component starts.
    float currentLigand = 0.0f;
    /// Last value of the difficulty slider; starts at 0 and is not read at start.
    float currentDifficulty = 0.0f;

    static void reflect(ComponentBuilder<SoundEffectsManager>& b);

    void onStart() override;
    void onDestroy() override;

    /// Plays `menuBack`.
    void MenuBackSound();
    /// Plays `volumeUp` when the ligand slider is above `currentLigand`, else `volumeDown`; then
    /// remembers the slider's value.
    void LigandsSoundChange();
    /// Plays `difficultyUp` when the difficulty slider is above `currentDifficulty`, else
    /// `difficultyDown`; then remembers the slider's value.
    void DifficultySoundChange();
    /// Plays `speedChange`.
    void SpeedSoundChange();

private:
    void playClip(const std::string& clip);

    EventToken m_backToken;
    EventToken m_ligandsToken;
    EventToken m_difficultyToken;
    EventToken m_speedToken;
};

} // namespace qv
