#pragma once

#include "platform/core/event.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"
#include "puzzle/session/player_data.h"

namespace qv::ui {
class Slider;
} // namespace qv::ui

namespace qv::puzzle {

/// Connects the stored player record with the session and with the settings widgets: when it
/// starts it loads the record, gives the session the stored quiz flag, question set and high
/// score and moves the widgets to the stored values; during play it saves every new high score
/// and, on the first docked round after each new level-completed screen, the place to continue
/// from.
///
/// The session's best is never lowered by the load: a best the session reached in a scene that
/// had no `GameData` to save it is kept and stored now, so the best shown is never below the
/// score and the stored best is the best shown.
///
/// Each save reads the stored record again and changes only the fields that save is about, so a
/// value another component stored since this one started (the telemetry's player number, the
/// level-completed screen's score) is never written back over with an old one.
class GameData : public Component {
public:
    /// The record as last read or saved by this component.
    PlayerData playerdata;
    /// Objects carrying the music and sound-effect volume sliders; optional (authored).
    Ref<GameObject> ThemeVolume;
    Ref<GameObject> SoundsVolume;
    /// Object carrying the quiz toggle; optional (authored).
    Ref<GameObject> EducationalToggle;
    /// Object carrying the question-set drop-down (0 "A-level", 1 "GCSE"); optional (authored).
    Ref<GameObject> QuestionsDropdown;
    /// The sliders found on `ThemeVolume` and `SoundsVolume` at start; none where absent.
    Ref<ui::Slider> themeSlider;
    Ref<ui::Slider> soundsSlider;

    static void reflect(ComponentBuilder<GameData>& b);
    void onStart() override;
    void onDisable() override;

    /// Bindable: the widgets show the record's music volume, sound volume, quiz flag and question
    /// set (each where the widget is set), without calling the widgets' change bindings.
    void LoadPrefsOnOptionsUI();
    /// The session's `HighScore` = the record's, without an event, unless the session's is
    /// higher: then that one is stored.
    void UpdateHighScoreFromPreviousGame();
    /// Handler of `OnRoundsGameCompleted`: stores the level number, this scene's build index, the
    /// score and the player number when the session's level number is past the stored one.
    void Handle_OnRoundsGameCompleted(int rounds);
    /// Handler of `OnHighScoreChanged`: stores the new high score at once.
    void HandleOnHighScoreChanged(int highScore);
    /// Bindable (sliders, drop-down, close button): stores the slider volumes (where set) and the
    /// session's quiz flag and question set.
    void SavePlayerPrefs();
    /// Bindable (quiz toggle): flips the session's quiz flag and stores it.
    void ToggleEducational();
    /// Bindable: high score 0 in the session and in the store.
    void ResetHighScore();
    /// Bindable (reset progress): score 0 in the session; stored score and level 0, continue
    /// place build index 1.
    void ResetPlayerLastLevel();

private:
    /// Reads the stored record, applies `change`, writes it back and keeps it as `playerdata`.
    template <class Change> void saveOwnedFields(Change change);

    EventToken m_highScoreToken;
    EventToken m_roundsToken;
};

} // namespace qv::puzzle
