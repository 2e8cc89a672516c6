#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"
#include "puzzle/session/player_data.h"

namespace qv::puzzle {

/// The menu's continue and resume buttons. When the menu starts, a button with nothing behind it
/// is switched off (greyed, takes no press): continue without stored progress, resume without a
/// level left through the home button in this play-through.
class Continue : public Component {
public:
    /// The objects carrying the continue and resume buttons; optional (authored).
    Ref<GameObject> ContinueButton;
    Ref<GameObject> ResumeButton;

    static void reflect(ComponentBuilder<Continue>& b);
    void onStart() override;

    /// True when the stored record holds a level to continue from.
    [[nodiscard]] static bool hasStoredProgress();
    /// True when a level scene was left through the home button in this play-through.
    [[nodiscard]] static bool hasLevelToResume();

    /// Bindable (continue): resumes from the stored record — the stored level scene with the
    /// stored level number, and the stored score unless the session already has points; build
    /// index 1 when nothing is stored, with the session left untouched.
    void ContinuePlayingFromLastPlayedLevel();
    /// Bindable (resume): loads the level scene last left through the home button.
    void ContinuePlayingFromCurrentPlayedLevel();

    /// The record read by the last continue.
    [[nodiscard]] const PlayerData& loadedRecord() const { return m_playerData; }

private:
    PlayerData m_playerData;
    int m_levelPlayer = 0;
    int m_sceneLastPlayer = 0;
    int m_scorePlayerTotal = 0;
};

} // namespace qv::puzzle
