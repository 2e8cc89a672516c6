#pragma once

#include "platform/core/handle.h"
#include "platform/data/binding.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// Lets a tap anywhere on the screen cut a wait short once the player has had time to see what
/// the wait shows (a tutorial card, a tutorial scene): from `after` seconds since the object was
/// switched on, the first finger or mouse press runs `onSkip`, once. Nobody tapping changes
/// nothing: the authored timings stay the default.
///
/// `hint` ("Tap to continue") shows from the moment a tap would skip; `waitingNote` (words that
/// say the wait ends by itself) hides then. Both optional. Unscaled time, so a frozen game clock
/// does not hold the card.
class TapToSkip : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Seconds from switching on before a tap skips.
    float after = 1.0f;
    Ref<GameObject> hint;
    Ref<GameObject> waitingNote;
    /// The calls a skipping tap makes.
    Binding onSkip;

    static void reflect(ComponentBuilder<TapToSkip>& b);
    void onEnable() override;
    void update() override;

    /// Seconds since switched on.
    [[nodiscard]] float shownFor() const { return m_shown; }
    [[nodiscard]] bool skipped() const { return m_skipped; }

private:
    void showHint(bool skippable);

    float m_shown = 0.0f;
    bool m_skipped = false;
};

/// True when a finger or the mouse's button went down this frame, wherever it landed.
[[nodiscard]] bool screenTappedThisFrame(const Engine& engine);

} // namespace qv::puzzle
