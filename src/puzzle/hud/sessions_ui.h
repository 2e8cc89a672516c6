#pragma once

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::ui {
class Text;
}

namespace qv::puzzle {

/// Rounds left in the level: "Rounds " followed by the level's `NumberOfRoundsForLevel` minus the
/// rounds docked, following the session's `OnRoundsGameCompleted`. A level scene loaded again
/// (after a time-out) shows the full count.
///
/// Subscribes when it starts (and when enabled again after that); unsubscribes when disabled.
class SessionsUI : public Component {
public:
    /// The text (authored, required).
    Ref<ui::Text> roundsText;
    /// Copied at start from the level settings found by type; stays 10 without them.
    int NumberOfRoundsForLevel = 10;

    static void reflect(ComponentBuilder<SessionsUI>& b);
    void onEnable() override;
    void onStart() override;
    void onDisable() override;

    /// Handler of `OnRoundsGameCompleted`, with the rounds docked in this level.
    void Handle_OnRoundsGameCompleted(int roundsCompleted);

private:
    void subscribe();

    EventToken m_token;
    bool m_started = false;
};

} // namespace qv::puzzle
