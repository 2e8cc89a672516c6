#pragma once

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/singleton.h"

#include <string>
#include <vector>

namespace qv {
class SoundPlayer;
}

namespace qv::blocks {

/// The falling-block game's music player, on the object named "PersistentMusic" of the start menu.
/// One lives while the player is in the falling-block game: the first copy keeps its object across
/// scene loads and starts the menu track; a later copy (the start menu loaded again) destroys its
/// own object. After creation only `PlayLevelMusic` changes the track.
///
/// The title menu is shared with the docking puzzle, whose catalogue plays its own theme: while this
/// player lives the puzzle's "ThemeMusic" is held silent, and when a scene outside `gameScenes`
/// loads (the player went back to the title menu or another game) this player stops, its object
/// goes, and the puzzle's theme plays again. So the two games' music never sound together, and the
/// next visit to the start menu begins with the menu track again.
///
/// The sound player on the same object is taken at creation (one is added when the object has
/// none).
class MusicManager : public SingletonComponent<MusicManager> {
public:
    static void reflect(ComponentBuilder<MusicManager>& b);

    /// Level tracks by difficulty step: index i for step i (0 to 4). An empty entry leaves the
    /// current music playing. Authored.
    std::vector<std::string> levelMusicChangeArray = std::vector<std::string>(5);
    /// The menu track. Authored.
    std::string introMusic;
    /// The scenes of the falling-block game; another scene loaded ends the music (see above). An
    /// empty list keeps the player for the whole run. Authored.
    std::vector<std::string> gameScenes;

    /// The player on the same object.
    Ref<SoundPlayer> audioSource;

    /// The live instance, or nullptr.
    [[nodiscard]] static MusicManager* MM() { return instance(); }

    void onCreate() override;
    void onDestroy() override;

    /// Loops the menu track.
    void PlayIntroMusic();
    /// Loops the track of the stored difficulty step, from its beginning. A step outside the
    /// table logs an error and keeps the current music.
    void PlayLevelMusic();
    /// The music's volume, 0 to 1.
    void SetVolume(float volume);

private:
    void onSceneLoaded();
    void play(const std::string& clip);

    EventToken m_sceneLoaded;
};

} // namespace qv::blocks
