/*
 * Connects the option widgets with the stored preferences and the mode flags in Game. At the
 * start, stored values are copied to the widgets silently; from then on the two kinds of widget
 * differ. Slider values reach the store only in `SaveAndExit`, while the toggle handlers write the
 * store and the flags at once. Both exits go through `leave`, which starts a single delayed scene
 * load. The speed lock and the developer sliders follow from two facts, whether the game was
 * finished and whether developer mode is on.
 */
#include "blocks/shell/options_controller.h"

#include "blocks/board/game.h"
#include "blocks/shell/level_manager.h"
#include "blocks/shell/music_manager.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/score_manager.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(OptionsController);

namespace {

void optionsShow(const Ref<GameObject>& object, bool shown) {
    if (GameObject* o = object.get()) {
        o->setActive(shown);
    }
}

// With `notify` the slider's listeners run as if the player had moved it; without it only the
// shown value changes.
void optionsSetSlider(const Ref<ui::Slider>& slider, float value, bool notify) {
    if (ui::Slider* s = slider.get()) {
        if (notify) {
            s->setValue(value);
        } else {
            s->setValueWithoutNotify(value);
        }
    }
}

// The fallback lets a scene leave a slider out: callers pass the stored value, so saving writes
// the same number back.
float optionsSliderValue(const Ref<ui::Slider>& slider, float otherwise) {
    const ui::Slider* s = slider.get();
    return s ? s->value() : otherwise;
}

// A missing toggle reads as off, so a handler called without its toggle stores 0 and clears its
// flag.
bool optionsIsOn(const Ref<ui::Toggle>& toggle) {
    const ui::Toggle* t = toggle.get();
    return t && t->isOn();
}

/// Shows a stored switch on its toggle without running the toggle's handler: 1 on, 0 off, any
/// other value leaves the toggle as it is. Returns the state shown, or -1 when untouched.
int optionsShowSwitch(const Ref<ui::Toggle>& toggle, int stored) {
    if (stored != 0 && stored != 1) {
        return -1;
    }
    if (ui::Toggle* t = toggle.get()) {
        t->setIsOnWithoutNotify(stored == 1);
    }
    return stored;
}

} // namespace

void OptionsController::reflect(ComponentBuilder<OptionsController>& b) {
    b.field("volumeSlider", &OptionsController::volumeSlider)
        .field("nBloxSlider", &OptionsController::nBloxSlider)
        .field("bloxTypeSlider", &OptionsController::bloxTypeSlider)
        .field("difficultySlider", &OptionsController::difficultySlider)
        .field("nBloxObject", &OptionsController::nBloxObject)
        .field("bloxTypeObject", &OptionsController::bloxTypeObject)
        .field("lockImage", &OptionsController::lockImage)
        .field("debugToggle", &OptionsController::debugToggle)
        .field("demoToggle", &OptionsController::demoToggle)
        .field("scienceToggle", &OptionsController::scienceToggle)
        .field("areYouSurePanel", &OptionsController::areYouSurePanel)
        .field("levelManager", &OptionsController::levelManager)
        .op("SaveAndExit", &OptionsController::SaveAndExit)
        .op("Cancel", &OptionsController::Cancel)
        .op("SetDefaults", &OptionsController::SetDefaults)
        .op("ResetProgress", &OptionsController::ResetProgress)
        .op("DebugMode", &OptionsController::DebugMode)
        .op("DemoMode", &OptionsController::DemoMode)
        .op("DemoTamrix", &OptionsController::DemoTamrix)
        .op("NoScienceMode", &OptionsController::NoScienceMode)
        .op("ActivateDeactivatePanel", &OptionsController::ActivateDeactivatePanel);
}

void OptionsController::onStart() {
    // Looked up once and kept as a reference; when there is no music player, `update` finds
    // nothing and skips the volume.
    musicManager = Ref<MusicManager>(engine().findObjectOfType<MusicManager>());
    // The stored values are shown without notifying, so opening the screen plays no slider sound.
    optionsSetSlider(volumeSlider, PlayerPrefsManager::GetMasterVolume(), false);
    optionsSetSlider(nBloxSlider, PlayerPrefsManager::GetDifficulty(), false);
    optionsSetSlider(bloxTypeSlider, PlayerPrefsManager::GetPiecesTypes(), false);
    optionsSetSlider(difficultySlider, PlayerPrefsManager::GetSpeed(), false);
    // Speed can be changed only after the game was finished once, which the store marks with 1.
    setSpeedLocked(PlayerPrefsManager::GetFinishedGame() != 1);

    // A stored value other than 0 or 1 gives -1, and then both the toggle and the flag keep their
    // state. The demo and science switches below work the same way.
    if (const int debug = optionsShowSwitch(debugToggle, PlayerPrefsManager::GetDebug()); debug >= 0) {
        Game::isDebug = debug == 1;
    }
    if (const int demo = optionsShowSwitch(demoToggle, PlayerPrefsManager::GetDemo()); demo >= 0) {
        Game::isDemo = demo == 1;
    }
    if (const int science = optionsShowSwitch(scienceToggle, PlayerPrefsManager::GetNoScience());
        science >= 0) {
        Game::isNoScience = science == 1;
    }
    // Has to come after the lock set from the finished flag and after `isDebug` is read, because
    // developer mode overrides that lock.
    if (Game::isDebug) {
        setSpeedLocked(false);
    }
    showDeveloperSliders(Game::isDebug);
}

// Passes the slider's value on each frame, so a change of volume is heard while the slider moves,
// before anything is saved.
void OptionsController::update() {
    if (MusicManager* music = musicManager.get()) {
        if (const ui::Slider* volume = volumeSlider.get()) {
            music->SetVolume(volume->value());
        }
    }
}

void OptionsController::SaveAndExit() {
    // The screen stays up for a moment after the first press; a further press in that time must
    // not store the sliders again.
    if (m_leaving) {
        return;
    }
    PlayerPrefsManager::SetMasterVolume(
        optionsSliderValue(volumeSlider, PlayerPrefsManager::GetMasterVolume()));
    PlayerPrefsManager::SetDifficulty(optionsSliderValue(nBloxSlider, PlayerPrefsManager::GetDifficulty()));
    PlayerPrefsManager::SetPiecesTypes(
        optionsSliderValue(bloxTypeSlider, PlayerPrefsManager::GetPiecesTypes()));
    PlayerPrefsManager::SetSpeed(optionsSliderValue(difficultySlider, PlayerPrefsManager::GetSpeed()));
    leave();
}

void OptionsController::Cancel() { leave(); }

// `m_leaving` is set before the routine starts and is not cleared here, so pressing Save and then
// Cancel still leads to one scene load.
void OptionsController::leave() {
    if (!m_leaving) {
        m_leaving = true;
        startRoutine(leaveAfterClick());
    }
}

// Waits in real time, then goes to the start menu, through the level manager when the scene has
// one and directly otherwise.
Routine OptionsController::leaveAfterClick() {
    co_await waitRealtime(kLeaveDelay);
    if (LevelManager* levels = levelManager.get()) {
        levels->LoadNextLevel();
    } else {
        engine().loadScene(std::string(LevelManager::kStartScene));
    }
}

// Moves the sliders only and makes no store call itself; the defaults are kept once `SaveAndExit`
// reads them.
void OptionsController::SetDefaults() {
    optionsSetSlider(volumeSlider, kDefaultVolume, true);
    // The proteins-per-round and piece-type sliders hold the step and group of the game in
    // progress; while they are hidden (outside developer mode) Defaults leaves them, so that
    // Defaults and Save never move a pupil back to level 1 through sliders they cannot see.
    if (Game::isDebug) {
        optionsSetSlider(nBloxSlider, 1.0f, true);
        optionsSetSlider(bloxTypeSlider, 1.0f, true);
    }
    optionsSetSlider(difficultySlider, 1.0f, true);
}

// Clears the stored progress, the running score and the modes, then brings the screen into line.
// It asks for no confirmation itself; it only closes the confirmation panel at the end.
void OptionsController::ResetProgress() {
    PlayerPrefsManager::ReSetUnlockedLigand();
    PlayerPrefsManager::ReSetUnlockedTutorials();
    PlayerPrefsManager::SetHighScore(0.0f);
    PlayerPrefsManager::SetQuarks(0);
    PlayerPrefsManager::SetTempScore(0.0f);
    ScoreManager::PlayerScore = 0;
    LevelManager::LockAllBonuses();
    PlayerPrefsManager::SetDebug(0);
    Game::isDebug = false;
    // The toggles go off through their handlers, so the demo and no-science switches are stored
    // off as well: after a reset every mode is off, on screen and in the store.
    if (ui::Toggle* t = debugToggle.get()) {
        t->setIsOn(false);
    }
    Game::isDemo = false;
    Game::isDemoTamrix = false;
    if (ui::Toggle* t = demoToggle.get()) {
        t->setIsOn(false);
    }
    // Stored directly as well, so the result does not depend on the scene having the toggle or on
    // its handler running.
    PlayerPrefsManager::SetDemo(0);
    Game::isNoScience = false;
    if (ui::Toggle* t = scienceToggle.get()) {
        t->setIsOn(false);
    }
    PlayerPrefsManager::SetNoScience(0);
    optionsSetSlider(nBloxSlider, 1.0f, true);
    optionsSetSlider(bloxTypeSlider, 1.0f, true);
    optionsSetSlider(difficultySlider, 1.0f, true);
    PlayerPrefsManager::SetFinishedGame(0);
    // Locks the speed again whatever the toggle handler did, since the finished flag and developer
    // mode, the two reasons for an open slider, are both gone by now.
    setSpeedLocked(true);
    showDeveloperSliders(false);
    optionsShow(areYouSurePanel, false);
}

void OptionsController::DebugMode() {
    if (optionsIsOn(debugToggle)) {
        PlayerPrefsManager::SetDebug(1);
        Game::isDebug = true;
        setSpeedLocked(false);
        showDeveloperSliders(true);
    } else {
        PlayerPrefsManager::SetDebug(0);
        Game::isDebug = false;
        // Leaving developer mode takes back only what it opened: a player who has finished the
        // game keeps the speed slider.
        if (PlayerPrefsManager::GetFinishedGame() != 1) {
            setSpeedLocked(true);
        }
        showDeveloperSliders(false);
    }
}

void OptionsController::DemoMode() {
    const bool on = optionsIsOn(demoToggle);
    PlayerPrefsManager::SetDemo(on ? 1 : 0);
    Game::isDemo = on;
}

// Reads the same toggle as `DemoMode` and does the same work, but also carries the state into
// `isDemoTamrix`, which `DemoMode` leaves alone.
void OptionsController::DemoTamrix() {
    const bool on = optionsIsOn(demoToggle);
    Game::isDemoTamrix = on;
    PlayerPrefsManager::SetDemo(on ? 1 : 0);
    Game::isDemo = on;
}

void OptionsController::NoScienceMode() {
    const bool on = optionsIsOn(scienceToggle);
    PlayerPrefsManager::SetNoScience(on ? 1 : 0);
    Game::isNoScience = on;
}

// 1 opens the confirmation panel and 0 closes it; any other number, such as 2, changes nothing.
void OptionsController::ActivateDeactivatePanel(int YesNo) {
    if (YesNo == 1) {
        optionsShow(areYouSurePanel, true);
    } else if (YesNo == 0) {
        optionsShow(areYouSurePanel, false);
    }
}

// Keeps the picture and the slider in step: locked shows the lock image and stops input, unlocked
// does the reverse. The slider's value is not touched.
void OptionsController::setSpeedLocked(bool locked) {
    optionsShow(lockImage, locked);
    if (ui::Slider* speed = difficultySlider.get()) {
        speed->setInteractable(!locked);
    }
}

// Switches the objects that hold the two sliders, not the sliders' values, so `SaveAndExit` still
// reads them while they are hidden.
void OptionsController::showDeveloperSliders(bool shown) {
    optionsShow(nBloxObject, shown);
    optionsShow(bloxTypeObject, shown);
}

} // namespace qv::blocks
