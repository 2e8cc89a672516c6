#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::ui {
class Text;
}

namespace qv::blocks {

/// The end screen of the falling-block game ("03a EndGame"): when it starts it shows the stored
/// "final_score" (a whole number without decimals) and records that the game has been completed
/// ("gameFInished" 1), which the options screen reads.
class EndGameScore : public Component {
public:
    static void reflect(ComponentBuilder<EndGameScore>& b);

    /// The final score's text (scene reference).
    Ref<ui::Text> ScoreText;

    void onStart() override;
};

} // namespace qv::blocks
