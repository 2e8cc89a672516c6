/*
 * Turns the options screen's widget events into short clips on one shared player. onStart resolves
 * the player, subscribes a handler to each widget it finds and keeps the token of each
 * subscription; onDestroy hands those tokens back to the same widgets. The handlers choose a clip
 * name and pass it to playClip, the one place that touches the player. The ligand and difficulty
 * handlers also store the slider's value, so that the next move can be told as up or down. A
 * missing player or widget costs only its own sounds and a log line at start.
 */
#include "audio/sound_effects_manager.h"

#include "platform/core/log.h"
#include "platform/scene/game_object.h"

namespace qv {

QV_REGISTER_COMPONENT(SoundEffectsManager);

// The player handle and the two remembered slider values are left out, because they are run-time
// state and not authored data.
void SoundEffectsManager::reflect(ComponentBuilder<SoundEffectsManager>& b) {
    b.field("menuBack", &SoundEffectsManager::menuBack)
        .field("volumeUp", &SoundEffectsManager::volumeUp)
        .field("volumeDown", &SoundEffectsManager::volumeDown)
        .field("difficultyUp", &SoundEffectsManager::difficultyUp)
        .field("difficultyDown", &SoundEffectsManager::difficultyDown)
        .field("speedChange", &SoundEffectsManager::speedChange)
        .field("ligandsSlider", &SoundEffectsManager::ligandsSlider)
        .field("difficultySlider", &SoundEffectsManager::difficultySlider)
        .field("speedSlider", &SoundEffectsManager::speedSlider)
        .field("backButton", &SoundEffectsManager::backButton)
        .op("MenuBackSound", &SoundEffectsManager::MenuBackSound)
        .op("LigandsSoundChange", &SoundEffectsManager::LigandsSoundChange)
        .op("DifficultySoundChange", &SoundEffectsManager::DifficultySoundChange)
        .op("SpeedSoundChange", &SoundEffectsManager::SpeedSoundChange);
}

void SoundEffectsManager::onStart() {
    const std::string subject = "AUDIO: [" + gameObject().name() + "] SoundEffectsManager ";
    // Start goes on without a player: the handlers are still hooked, and playClip returns early
    // while `source` is empty.
    if (auto* player = getComponent<SoundPlayer>()) {
        source = player->ref<SoundPlayer>();
    } else {
        logError(subject + "has no SoundPlayer on its object; the options screen stays silent");
    }
    // Read before the handler is hooked, so the first move is compared with the slider's real
    // position. Opening at 3 and moving to 2 plays `volumeDown`; compared with the default 0 it
    // would play `volumeUp`.
    if (ui::Slider* slider = ligandsSlider.get()) {
        currentLigand = slider->value();
    }

    // The handlers hold this component by handle: a widget that outlives it must not call into it.
    const Ref<SoundEffectsManager> self = ref<SoundEffectsManager>();
    if (ui::Button* button = backButton.get()) {
        m_backToken = button->clicked.add([self] {
            if (self) {
                self->MenuBackSound();
            }
        });
    } else {
        logWarning(subject + "has no backButton; the back click is silent");
    }
    const struct {
        ui::Slider* slider;
        EventToken* token;
        void (SoundEffectsManager::*handler)();
        const char* field;
    } hooks[] = {
        {ligandsSlider.get(), &m_ligandsToken, &SoundEffectsManager::LigandsSoundChange, "ligandsSlider"},
        {difficultySlider.get(), &m_difficultyToken, &SoundEffectsManager::DifficultySoundChange,
         "difficultySlider"},
        {speedSlider.get(), &m_speedToken, &SoundEffectsManager::SpeedSoundChange, "speedSlider"},
    };
    // The lambda copies the handler pointer out of its row, because the table is a local that is
    // gone by the time a slider moves.
    for (const auto& hook : hooks) {
        if (hook.slider == nullptr) {
            logWarning(subject + "has no " + hook.field + "; its moves are silent");
            continue;
        }
        *hook.token = hook.slider->valueChanged.add([self, handler = hook.handler](float /*reported*/) {
            if (SoundEffectsManager* manager = self.get()) {
                (manager->*handler)();
            }
        });
    }
}

void SoundEffectsManager::onDestroy() {
    if (ui::Button* button = backButton.get()) {
        button->clicked.remove(m_backToken);
    }
    if (ui::Slider* slider = ligandsSlider.get()) {
        slider->valueChanged.remove(m_ligandsToken);
    }
    if (ui::Slider* slider = difficultySlider.get()) {
        slider->valueChanged.remove(m_difficultyToken);
    }
    if (ui::Slider* slider = speedSlider.get()) {
        slider->valueChanged.remove(m_speedToken);
    }
}

void SoundEffectsManager::MenuBackSound() { playClip(menuBack); }

void SoundEffectsManager::LigandsSoundChange() {
    const ui::Slider* slider = ligandsSlider.get();
    if (slider == nullptr) {
        return;
    }
    const float value = slider->value();
    playClip(value > currentLigand ? volumeUp : volumeDown);
    // Stored after the clip is chosen; storing it earlier would make the two values equal and
    // every move would sound like a move down.
    currentLigand = value;
}

void SoundEffectsManager::DifficultySoundChange() {
    const ui::Slider* slider = difficultySlider.get();
    if (slider == nullptr) {
        return;
    }
    const float value = slider->value();
    playClip(value > currentDifficulty ? difficultyUp : difficultyDown);
    currentDifficulty = value;
}

void SoundEffectsManager::SpeedSoundChange() { playClip(speedChange); }

// All cues share one player, so each call replaces the clip set before. Looping is switched off
// each time, whatever setting the player was left with.
void SoundEffectsManager::playClip(const std::string& clip) {
    SoundPlayer* player = source.get();
    if (player == nullptr) {
        return; // said once at start
    }
    player->setClip(clip);
    player->setLoop(false);
    player->play();
}

} // namespace qv
