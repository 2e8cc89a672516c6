#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::blocks {

/// Applies the stored music volume when its scene starts (the start menu of the falling-block
/// game). On a fresh install it writes the defaults: difficulty step 1 (with the level music
/// restarted, see `restartsLevelMusic`) and master volume 0.8. A stored master volume of exactly
/// 0.0 counts as never set and becomes 0.8. Without a music player on the object named
/// "PersistentMusic" it logs the warning "Music Manager not Found" and stops before the volume.
class SetStartVolume : public Component {
public:
    static void reflect(ComponentBuilder<SetStartVolume>& b);

    /// Whether writing the first difficulty step also restarts the level music. The start menu
    /// turns it off so that a newcomer's first visit keeps the menu track on the menu; a level
    /// scene would keep it on. Authored, true by default.
    bool restartsLevelMusic = true;

    /// The master volume a fresh install starts with.
    static constexpr float kDefaultVolume = 0.8f;

    void onStart() override;
};

} // namespace qv::blocks
