#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/routine/routine.h"
#include "platform/scene/component.h"

namespace qv {
class GameObject;
namespace ui {
class Slider;
class Toggle;
} // namespace ui
} // namespace qv

namespace qv::blocks {

class LevelManager;
class MusicManager;

/// The options screen of the falling-block game. Four sliders and the keys they are saved under:
/// `volumeSlider` "master_volume" (the music follows it at once), `nBloxSlider` "difficulty"
/// (proteins per round) and `bloxTypeSlider` "pieces_types" (piece-type group), both shown only in
/// developer mode, and `difficultySlider` "speed", which stays locked under `lockImage` until the
/// game has been completed once ("gameFInished" 1) or in developer mode. Three toggles switch
/// developer, demo and no-science mode and store their switch at once.
///
/// Nothing but the toggles is stored until `SaveAndExit`: leaving by `Cancel` keeps what was
/// stored (and the start menu puts the music back to the stored volume). `ResetProgress` (behind
/// the confirmation panel) clears progress and switches every mode off, stored as on screen; it
/// keeps the master volume.
///
/// Collaborators: `levelManager` (scene reference; without one the screen loads the start menu
/// itself) and the music player, found by type when the screen starts (optional).
class OptionsController : public Component {
public:
    static void reflect(ComponentBuilder<OptionsController>& b);

    Ref<ui::Slider> volumeSlider;
    Ref<ui::Slider> nBloxSlider;
    Ref<ui::Slider> bloxTypeSlider;
    Ref<ui::Slider> difficultySlider;
    Ref<GameObject> nBloxObject;
    Ref<GameObject> bloxTypeObject;
    Ref<GameObject> lockImage;
    Ref<ui::Toggle> debugToggle;
    Ref<ui::Toggle> demoToggle;
    Ref<ui::Toggle> scienceToggle;
    Ref<GameObject> areYouSurePanel;
    Ref<LevelManager> levelManager;

    /// Found by type when the screen starts.
    Ref<MusicManager> musicManager;

    static constexpr float kDefaultVolume = 0.8f;
    /// Seconds between Save or Cancel and the start menu, so that the button's click is heard (the
    /// screen's sound player goes with the screen). Unscaled time.
    static constexpr float kLeaveDelay = 0.25f;

    void onStart() override;
    void update() override;

    /// Stores the four sliders (through the store's checks) and goes to the start menu (after
    /// `kLeaveDelay`; presses while leaving are ignored).
    void SaveAndExit();
    /// Back to the start menu without storing the sliders.
    void Cancel();
    /// Volume 0.8, speed 1, and in developer mode the proteins-per-round and piece-type sliders 1
    /// (hidden, they keep the game's step and group); nothing stored.
    void SetDefaults();
    void ResetProgress();
    void DebugMode();
    void DemoMode();
    void DemoTamrix();
    void NoScienceMode();
    /// 1 shows, 0 hides the confirmation panel; other values do nothing.
    void ActivateDeactivatePanel(int YesNo);

private:
    /// Lock image shown and speed slider not clickable exactly when `locked`.
    void setSpeedLocked(bool locked);
    void showDeveloperSliders(bool shown);
    void leave();
    Routine leaveAfterClick();

    bool m_leaving = false;
};

} // namespace qv::blocks
