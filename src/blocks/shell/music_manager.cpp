/*
 * Plays one looping track at a time and hands the sound over between this game and the puzzle
 * catalogue. Creation claims the single instance, finds or adds a sound player, subscribes to
 * scene loads, silences the catalogue's theme and starts the menu track. Each later scene load is
 * checked against `gameScenes`; the first one outside the list stops the music, drops the
 * subscription, destroys the object and gives the theme back.
 */
#include "blocks/shell/music_manager.h"

#include "audio/audio_manager.h"
#include "blocks/shell/player_prefs_manager.h"
#include "platform/audio/sound_player.h"
#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>

namespace qv::blocks {

QV_REGISTER_COMPONENT(MusicManager);

namespace {

constexpr const char* kPuzzleTheme = "ThemeMusic";

/// Stops (or starts again) the puzzle catalogue's theme, when there is a catalogue.
void musicHoldPuzzleTheme(bool hold) {
    AudioManager* catalogue = AudioManager::instance();
    if (!catalogue) {
        return;
    }
    if (!hold) {
        catalogue->PlayAudio(kPuzzleTheme);
        return;
    }
    for (const Sound& sound : catalogue->sounds) {
        if (sound.name == kPuzzleTheme) {
            if (SoundPlayer* player = sound.audioSource.get()) {
                player->stop();
            }
        }
    }
}

} // namespace

void MusicManager::reflect(ComponentBuilder<MusicManager>& b) {
    b.field("levelMusicChangeArray", &MusicManager::levelMusicChangeArray)
        .field("introMusic", &MusicManager::introMusic)
        .field("gameScenes", &MusicManager::gameScenes)
        .op("PlayIntroMusic", &MusicManager::PlayIntroMusic)
        .op("PlayLevelMusic", &MusicManager::PlayLevelMusic)
        .op("SetVolume", &MusicManager::SetVolume);
}

void MusicManager::onCreate() {
    // A copy that fails the claim stops here, before it can subscribe or touch the sound; its
    // token stays invalid, which `onDestroy` checks for.
    if (!claimInstance()) {
        return;
    }
    SoundPlayer* player = gameObject().getComponent<SoundPlayer>();
    if (!player) {
        player = gameObject().addComponent<SoundPlayer>();
    }
    audioSource = Ref<SoundPlayer>(player);
    // The handler holds a reference instead of `this`, so a call that comes after the component is
    // gone finds nothing and does nothing.
    const Ref<MusicManager> self = ref<MusicManager>();
    m_sceneLoaded = engine().sceneLoaded.add([self](int) {
        if (MusicManager* music = self.get()) {
            music->onSceneLoaded();
        }
    });
    musicHoldPuzzleTheme(true);
    PlayIntroMusic();
}

void MusicManager::onDestroy() {
    if (m_sceneLoaded.valid()) {
        engine().sceneLoaded.remove(m_sceneLoaded);
        m_sceneLoaded = {};
    }
    SingletonComponent<MusicManager>::onDestroy();
}

void MusicManager::onSceneLoaded() {
    if (gameScenes.empty() || instance() != this) {
        return;
    }
    const std::string scene = engine().activeSceneName();
    if (std::find(gameScenes.begin(), gameScenes.end(), scene) != gameScenes.end()) {
        return;
    }
    if (SoundPlayer* player = audioSource.get()) {
        player->stop();
    }
    // Unsubscribes at once so that no further scene load reaches an object about to go. Clearing
    // the token keeps `onDestroy` from removing the same subscription a second time.
    engine().sceneLoaded.remove(m_sceneLoaded);
    m_sceneLoaded = {};
    engine().destroy(&gameObject());
    musicHoldPuzzleTheme(false);
}

// An empty clip name returns before the player is touched, so whatever is playing goes on.
void MusicManager::play(const std::string& clip) {
    SoundPlayer* player = audioSource.get();
    if (!player || clip.empty()) {
        return;
    }
    player->setClip(clip);
    player->setLoop(true);
    player->play();
}

void MusicManager::PlayIntroMusic() { play(introMusic); }

void MusicManager::PlayLevelMusic() {
    // The stored step is a float and is truncated: 2.7 picks entry 2. With the default five
    // entries, 4 is the last valid step and 5 ends in the error below.
    const int step = static_cast<int>(PlayerPrefsManager::GetDifficulty());
    if (step < 0 || step >= static_cast<int>(levelMusicChangeArray.size())) {
        logError("BLOCKS: [MusicManager] no level track for difficulty step " + std::to_string(step));
        return;
    }
    play(levelMusicChangeArray[static_cast<size_t>(step)]);
}

void MusicManager::SetVolume(float volume) {
    if (SoundPlayer* player = audioSource.get()) {
        player->setVolume(volume);
    }
}

} // namespace qv::blocks
