#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <string>

namespace qv::ui {
class Text;
} // namespace qv::ui

namespace qv::puzzle {

/// The end scene's words. The scene is reached two ways: the last life lost (the session has no
/// lives left) or the last level finished. When it starts it writes, by which of the two it was,
/// the title ("Game over" or "Game completed!"), the line under it, and the play-through's final
/// score with the best.
///
/// Without a session (the scene run on its own) the texts stay as authored.
class EndScreen : public Component {
public:
    /// The title, the line under it and the score line (authored, each optional).
    Ref<ui::Text> Title;
    Ref<ui::Text> Line;
    Ref<ui::Text> ScoreLine;

    static void reflect(ComponentBuilder<EndScreen>& b);
    void onStart() override;

    /// True when the end scene was reached by finishing the last level, not by losing the last life.
    [[nodiscard]] bool won() const { return m_won; }

    static constexpr const char* kWonTitle = "Game completed!";
    static constexpr const char* kWonLine = "Every level docked. Well done!";
    static constexpr const char* kLostTitle = "Game over";
    static constexpr const char* kLostLine = "Every docking teaches us something.\nReady for another go?";

private:
    bool m_won = false;
};

} // namespace qv::puzzle
