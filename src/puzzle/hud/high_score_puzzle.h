#pragma once

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::ui {
class Text;
}

namespace qv::puzzle {

/// The session's high score as a decimal integer, following `OnHighScoreChanged` (raised whenever
/// the total score climbs past it, a level bonus included).
///
/// Subscribes when it starts (showing `HighScore`) and when enabled again after that; unsubscribes
/// when disabled.
class HighScorePuzzle : public Component {
public:
    /// The text (authored, required).
    Ref<ui::Text> highScoreText;

    static void reflect(ComponentBuilder<HighScorePuzzle>& b);
    void onEnable() override;
    void onStart() override;
    void onDisable() override;

    /// Handler of `OnHighScoreChanged`, with the new high score.
    void HandleOnHighScoreChanged(int highScore);

private:
    void subscribeAndShow();

    EventToken m_token;
    bool m_started = false;
};

} // namespace qv::puzzle
