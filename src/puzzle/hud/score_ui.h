#pragma once

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::ui {
class Text;
}

namespace qv::puzzle {

/// The session's total score as a decimal integer, following `OnScoreChanged` (so a level bonus,
/// added without that event, shows only with the next change or the next scene).
///
/// Subscribes when it starts (showing `ScorePlayerTotal`) and when enabled again after that;
/// unsubscribes when disabled.
class ScoreUI : public Component {
public:
    /// The text (authored, required).
    Ref<ui::Text> scoreText;

    static void reflect(ComponentBuilder<ScoreUI>& b);
    void onEnable() override;
    void onStart() override;
    void onDisable() override;

    /// Handler of `OnScoreChanged`, with the new total.
    void HandleOnScoreChanged(int score);

private:
    void subscribeAndShow();

    EventToken m_token;
    bool m_started = false;
};

} // namespace qv::puzzle
