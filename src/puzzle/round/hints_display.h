#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

class HintInfo;

/// Shows the level's hint panel at this object's position and freezes game time while it is
/// open. `DisplayHintInfo` is bound to the hint button: with a `HintInfo` in the scene and no
/// panel open it spawns the panel, counts the press in the session and sets the time scale to
/// 0; otherwise it does nothing (a second press while open is not counted). `DeleteHintInfo`
/// closes an open panel and sets the time scale back to 1; with none open it changes nothing.
class HintsDisplay : public Component {
public:
    /// The level's hint, found when the button is pressed.
    Ref<HintInfo> hintInfo;
    /// The open panel; none when closed.
    Ref<GameObject> hintCopy;
    /// Open panels, 0 or 1.
    int hintCount = 0;

    static void reflect(ComponentBuilder<HintsDisplay>& b);

    /// Bindable: the hint button.
    void DisplayHintInfo();
    /// Closes the open panel.
    void DeleteHintInfo();
    [[nodiscard]] bool isHintOpen() const { return hintCount != 0; }
};

} // namespace qv::puzzle
