#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"
#include "puzzle/session/player_data.h"

namespace qv::puzzle {

/// The menu's continue and resume buttons.
class Continue : public Component {
public:
    static void reflect(ComponentBuilder<Continue>& b);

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
