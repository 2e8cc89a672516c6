/*
 * Carries values between three places: the stored record, the live session and the options
 * widgets. At start the record is loaded, copied into the session and shown on the widgets, and
 * the two high scores are reconciled; then the component subscribes to the session's events. From
 * there on, those events and the bound operations write to the store. Every writer loads the
 * record afresh before changing it and leaves the result in `playerdata`, which is what the
 * widgets are filled from.
 */
#include "puzzle/session/game_data.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/dropdown.h"
#include "platform/ui/slider.h"
#include "platform/ui/toggle.h"
#include "puzzle/session/game_manager_puzzle.h"
#include "puzzle/session/player_persistence.h"

#include <optional>
#include <string>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(GameData);

namespace {

// An unset holder gives an empty Ref silently, since the field is optional; a holder without a
// slider is logged, as that is an authoring slip. Users of the result test it before each use.
Ref<ui::Slider> sliderOn(const Ref<GameObject>& holder, const char* field) {
    GameObject* object = holder.get();
    if (!object) {
        return {};
    }
    ui::Slider* slider = object->getComponent<ui::Slider>();
    if (!slider) {
        logWarning(std::string("PUZZLE: [GameData] ") + field + " '" + object->name() +
                   "' carries no slider; its volume is neither shown nor saved");
    }
    return Ref<ui::Slider>(slider);
}

} // namespace

void GameData::reflect(ComponentBuilder<GameData>& b) {
    b.field("ThemeVolume", &GameData::ThemeVolume)
        .field("SoundsVolume", &GameData::SoundsVolume)
        .field("EducationalToggle", &GameData::EducationalToggle)
        .field("QuestionsDropdown", &GameData::QuestionsDropdown)
        .op("LoadPrefsOnOptionsUI", &GameData::LoadPrefsOnOptionsUI)
        .op("SavePlayerPrefs", &GameData::SavePlayerPrefs)
        .op("ToggleEducational", &GameData::ToggleEducational)
        .op("ResetHighScore", &GameData::ResetHighScore)
        .op("ResetPlayerLastLevel", &GameData::ResetPlayerLastLevel);
}

// `change` runs on a local copy before this returns, so callers may pass lambdas that capture
// locals by reference. Example: if the store got player number 42 after this component started and
// `playerdata` still has 0, saving a high score keeps 42, because the copy comes from the store
// and not from `playerdata`.
template <class Change> void GameData::saveOwnedFields(Change change) {
    PlayerData stored = PlayerPersistence::LoadData();
    change(stored);
    PlayerPersistence::SaveData(stored);
    playerdata = stored;
}

void GameData::onStart() {
    themeSlider = sliderOn(ThemeVolume, "ThemeVolume");
    soundsSlider = sliderOn(SoundsVolume, "SoundsVolume");
    playerdata = PlayerPersistence::LoadData();
    // May be null, with the error logged. The widgets are still filled from the record in that
    // case; only the session copies and the subscriptions are skipped.
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("GameData");
    if (session) {
        session->Educational = playerdata.Educational;
        // Goes through the setter, which ignores anything but 0 and 1, so an odd stored value
        // leaves the session's question set as it was.
        session->SetQuestionsType(playerdata.QuestionsType);
    }
    LoadPrefsOnOptionsUI();
    UpdateHighScoreFromPreviousGame();
    if (session) {
        // Both handlers capture `this`, while the session outlives the scene. The tokens must
        // therefore be kept, so that `onDisable` can remove the handlers before this component is
        // gone.
        m_highScoreToken =
            session->OnHighScoreChanged.add([this](int score) { HandleOnHighScoreChanged(score); });
        m_roundsToken =
            session->OnRoundsGameCompleted.add([this](int rounds) { Handle_OnRoundsGameCompleted(rounds); });
    }
}

void GameData::onDisable() {
    // Uses `Instance()` and not `requireInstance`, so a session already gone at teardown logs no
    // error; there is then nothing to unsubscribe from.
    if (GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
        session->OnHighScoreChanged.remove(m_highScoreToken);
        session->OnRoundsGameCompleted.remove(m_roundsToken);
    }
    m_highScoreToken = {};
    m_roundsToken = {};
}

// Shows `playerdata`, not a fresh read of the store, so slider moves that were never saved are put
// back. The sliders were looked up once in `onStart`; the toggle and drop-down are looked up on
// each call.
void GameData::LoadPrefsOnOptionsUI() {
    // Showing the record is no change by the player: the widgets' own bindings stay quiet.
    if (ui::Slider* slider = themeSlider.get()) {
        slider->setValueWithoutNotify(playerdata.MusicLevel);
    }
    if (ui::Slider* slider = soundsSlider.get()) {
        slider->setValueWithoutNotify(playerdata.SoundsLevel);
    }
    if (GameObject* holder = EducationalToggle.get()) {
        if (ui::Toggle* toggle = holder->getComponent<ui::Toggle>()) {
            toggle->setIsOnWithoutNotify(playerdata.Educational);
        } else {
            logWarning("PUZZLE: [GameData] EducationalToggle '" + holder->name() +
                       "' carries no toggle; the quiz flag is not shown");
        }
    }
    if (GameObject* holder = QuestionsDropdown.get()) {
        if (ui::Dropdown* dropdown = holder->getComponent<ui::Dropdown>()) {
            dropdown->setValueWithoutNotify(playerdata.QuestionsType);
        } else {
            logWarning("PUZZLE: [GameData] QuestionsDropdown '" + holder->name() +
                       "' carries no drop-down; the question set is not shown");
        }
    }
}

void GameData::UpdateHighScoreFromPreviousGame() {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("GameData");
    if (!session) {
        return;
    }
    // The higher value wins on both sides. Session 120 with record 80 stores 120; session 0 with
    // record 80 sets the session to 80. Equal values take the lower path and cause no save.
    if (session->HighScore > playerdata.HighScore) {
        // Reached where nothing saved it (a screen without this component): stored now.
        const int best = session->HighScore;
        saveOwnedFields([best](PlayerData& record) { record.HighScore = best; });
        return;
    }
    session->UpdateHighScoreFromPreviousGame(playerdata.HighScore);
}

void GameData::Handle_OnRoundsGameCompleted(int /*rounds*/) {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("GameData");
    if (!session) {
        return;
    }
    // Compared with what is stored now, not with the snapshot taken at start, and saved from it.
    PlayerData stored = PlayerPersistence::LoadData();
    // Strictly below, so only the first dock after the level number rises is stored. Stored 2 and
    // session 3 saves 3; the next dock compares 3 with 3 and saves nothing. In a fresh game both
    // are 0, so docks before the first completed level store no place to continue from.
    if (stored.LevelPlayer < session->LevelNumber) {
        stored.LevelPlayer = session->LevelNumber;
        stored.SceneLastPlayer = engine().activeSceneIndex();
        stored.ScorePlayerTotal = session->ScorePlayerTotal;
        // 0 means "no number chosen yet": a session that has none must not erase the stored one.
        if (session->RandomIDplayer != 0) {
            stored.RandomId = session->RandomIDplayer;
        }
        PlayerPersistence::SaveData(stored);
    }
    // Refreshed even when nothing was saved, so it picks up what other components stored
    // meanwhile.
    playerdata = stored;
}

// The session has already written its own `HighScore` when this event arrives, so only the store
// has to follow.
void GameData::HandleOnHighScoreChanged(int highScore) {
    saveOwnedFields([highScore](PlayerData& record) { record.HighScore = highScore; });
}

// Volumes come from the sliders, the quiz flag and question set from the session. An empty
// optional means the source is absent and the stored field stays; a slider standing at 0 is a real
// value and is saved as 0.
void GameData::SavePlayerPrefs() {
    const ui::Slider* themeWidget = themeSlider.get();
    const ui::Slider* soundsWidget = soundsSlider.get();
    const std::optional<float> music =
        themeWidget ? std::optional<float>(themeWidget->value()) : std::nullopt;
    const std::optional<float> sounds =
        soundsWidget ? std::optional<float>(soundsWidget->value()) : std::nullopt;
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("GameData");
    const std::optional<bool> educational =
        session ? std::optional<bool>(session->Educational) : std::nullopt;
    const std::optional<int> questions = session ? std::optional<int>(session->QuestionsType) : std::nullopt;
    saveOwnedFields([&](PlayerData& record) {
        if (music) {
            record.MusicLevel = *music;
        }
        if (sounds) {
            record.SoundsLevel = *sounds;
        }
        if (educational) {
            record.Educational = *educational;
        }
        if (questions) {
            record.QuestionsType = *questions;
        }
    });
}

void GameData::ToggleEducational() {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("GameData");
    if (!session) {
        return;
    }
    // Flipped first and read back afterwards, so the store gets the new state. The session is the
    // source here, not the widget.
    session->SetEducational();
    const bool educational = session->Educational;
    saveOwnedFields([educational](PlayerData& record) { record.Educational = educational; });
}

// Both sides have to be cleared. With only the store at 0 and the session still at 120, the next
// `UpdateHighScoreFromPreviousGame` would find the session higher and store 120 again. The
// session's reset raises no event, hence the separate save.
void GameData::ResetHighScore() {
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("GameData")) {
        session->ResetHighScore();
    }
    saveOwnedFields([](PlayerData& record) { record.HighScore = 0; });
}

void GameData::ResetPlayerLastLevel() {
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("GameData")) {
        session->ResetScore();
    }
    // High score, volumes and quiz settings stay as stored. With the level back at 0, the round
    // handler saves again at the first dock where the session's level number is 1 or more.
    saveOwnedFields([](PlayerData& record) {
        record.ScorePlayerTotal = 0;
        record.LevelPlayer = 0;
        record.SceneLastPlayer = 1;
    });
}

} // namespace qv::puzzle
