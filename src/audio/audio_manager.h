#pragma once

#include "audio/sound.h"
#include "platform/data/component_builder.h"
#include "platform/scene/singleton.h"

#include <string>
#include <vector>

namespace qv {

/// The sound catalogue: every named sound of the docking puzzle, its quiz and its menus, played by
/// name through the one catalogue that survives scene loads, `AudioManager::instance()`.
///
/// On creation the first catalogue becomes the instance, its object is kept across scene loads and
/// each entry of `sounds` gets a sound player of its own on that object (so each name plays on its
/// own channel). A later catalogue destroys its own object at creation; its entries never get
/// players. When the catalogue starts it plays "ThemeMusic".
class AudioManager : public SingletonComponent<AudioManager> {
public:
    /// The entries, authored; when two share a name the first wins.
    std::vector<Sound> sounds;

    static void reflect(ComponentBuilder<AudioManager>& b);

    void onCreate() override;
    void onStart() override;

    /// Plays the first entry called exactly `name` from its beginning (an entry that is playing
    /// restarts). No such entry: logs the warning "Sound: <name> not found!!!!" and plays nothing.
    void PlayAudio(std::string name);
};

} // namespace qv
