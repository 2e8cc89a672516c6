#pragma once

#include "blocks/shell/player_prefs_manager.h"
#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <string>
#include <vector>

namespace qv {
class Animator;
class GameObject;
namespace ui {
class Button;
class Text;
} // namespace ui
} // namespace qv

namespace qv::blocks {

class BonusManager;
class Game;
class LevelManager;
class MusicManager;
class QuizManager;
class ScoreManager;

/// The level screen of the falling-block game ("02 Level_01"), on the object tagged
/// "UIController". The level number 1 to 16 comes from the stored difficulty step d and piece-type
/// group g as d + 4 (g - 1); level n asks the riddle of drug n and unlocks drug n. A level is three
/// sub-levels of `numProteinsToDock` correct dockings each; the score line rises 4 units at each
/// new sub-level. Every level change reloads the scene, so what must survive goes through the
/// preference store (`PlayerPrefsManager`) and `ScoreManager::PlayerScore`.
///
/// Screens, in order: start panel -> (tutorial due at this level ->) riddle -> playing -> sub-level
/// 2, 3 -> drug card (first time the level is solved) -> quiz question -> answer -> between-levels
/// panel -> next level (or, after level 16, "03a EndGame"). Lives at 0 open the game-over panel,
/// whose restart begins again at level 1. A level whose drug is already unlocked, or any level in
/// no-science or demo mode, starts without tutorial and riddle; in no-science mode a solved level
/// goes straight to the quiz.
///
/// Decisions this screen makes beyond the flow itself:
/// - The board stays off while a tutorial or the riddle is on screen and starts when the riddle is
///   closed (`ActivateGame`), so no drop falls (and no life is lost) behind a page being read.
/// - Levels are not timed: a sub-level ends only by its dockings.
/// - The drug cards must be 16; a shorter list (or a partner-demo offset past the end) is reported
///   as an error when the scene starts, and a level whose card is missing still unlocks its drug
///   and goes on to the quiz as if the card's OK had been pressed.
///
/// Collaborators, scene references: the board (`GameManager`), the quiz (`quizManager`), the score
/// keeper (`scoreManager`), the bonuses (`bonusManager`); and the screens and widgets below, each
/// optional (an unset one is skipped).
class UIController : public Component {
public:
    static void reflect(ComponentBuilder<UIController>& b);

    // --- Authored --------------------------------------------------------------------------------
    Ref<Game> GameManager;
    Ref<ScoreManager> scoreManager;
    Ref<BonusManager> bonusManager;
    Ref<QuizManager> quizManager;
    /// Level changes go through it (optional: without one the scene is loaded directly).
    Ref<LevelManager> levelManager;
    /// Shift of riddle and drug card in the partner demo.
    int DemoDrugOffset = 2;
    /// The page the feedback button opens, a path on the project's web host.
    std::string feedbackPath = "/quarvel/index.php/feedback/";

    Ref<GameObject> start_game;
    /// Bool parameter "Start": true while a level is played.
    Ref<Animator> start_level;
    Ref<GameObject> FadePanel;
    Ref<GameObject> TutorialSystem;
    Ref<GameObject> basicTutorial;
    Ref<GameObject> twoFingersTutorial;
    Ref<GameObject> chargesTutorial;
    Ref<GameObject> RiddleSystem;
    Ref<ui::Text> riddleText;
    Ref<GameObject> end_game;
    Ref<ui::Text> end_level_score;
    Ref<GameObject> continue_game;
    Ref<ui::Text> continue_level_score;
    Ref<GameObject> QuestionMenu;
    Ref<GameObject> AnswerMenu;
    /// Drug card n at index n - 1.
    std::vector<Ref<GameObject>> UnlockedLigands = std::vector<Ref<GameObject>>(16);
    Ref<GameObject> buttonOkNormal;
    Ref<GameObject> buttonOkDemo;
    Ref<GameObject> bonusUnlock;
    /// The notice variants, index as the lock icons (slow, noLine, easier, autodock).
    std::vector<Ref<GameObject>> bonusUnlockTypes = std::vector<Ref<GameObject>>(4);
    Ref<GameObject> DemoIntroScreen;
    Ref<GameObject> demo3Screen;
    Ref<GameObject> DemosScreenExplanation2;
    Ref<GameObject> demoPowerUps;
    Ref<GameObject> endDemoScreen;
    Ref<GameObject> demoScreenQuestion;
    Ref<ui::Text> current_score;
    Ref<ui::Text> level_description;
    Ref<ui::Text> max_score;
    Ref<ui::Text> level_name_start;
    Ref<ui::Text> level_name_info;
    Ref<ui::Text> quarksText;

    /// The bonus buttons: active (stock in a child text), greyed, greyed caption, stock text, and
    /// the fade button whose clickability follows the lock.
    Ref<GameObject> autodockButton;
    Ref<GameObject> autodockButtonInactive;
    Ref<GameObject> autodockButtonInactiveText;
    Ref<ui::Text> autodockButtonText;
    Ref<ui::Button> autodockButtonFade;
    Ref<GameObject> noLineButton;
    Ref<GameObject> noLineButtonInactive;
    Ref<GameObject> noLineButtonInactiveText;
    Ref<ui::Text> noLineButtonText;
    Ref<ui::Button> noLineButtonFade;
    Ref<GameObject> easierButton;
    Ref<GameObject> easierButtonInactive;
    Ref<GameObject> easierButtonInactiveText;
    Ref<ui::Text> easierButtonText;
    Ref<ui::Button> easierButtonFade;
    Ref<GameObject> slowButton;
    Ref<GameObject> slowButtonInactive;
    Ref<GameObject> slowButtonInactiveText;
    Ref<ui::Text> slowButtonText;
    Ref<ui::Button> slowButtonFade;
    /// Lock icons, index: slow 0, noLine 1, easier 2, autodock 3.
    std::vector<Ref<GameObject>> LockIcons = std::vector<Ref<GameObject>>(4);

    // --- State -----------------------------------------------------------------------------------
    int difficulty = 1;
    int piecesType = 1;
    int LevelNumber = 0;
    int subLevelNumber = 1;
    int numProteinsToDock = 3;
    int proteinsDocked = 0;
    bool timer_start = false;
    /// The music player on "PersistentMusic", found when the scene starts; none when the level
    /// was opened without the start menu (tests, tools).
    Ref<MusicManager> musicManager;

    /// Number of drug cards (and levels).
    static constexpr int kDrugCount = 16;
    /// Units the score line rises at each new sub-level.
    static constexpr float kScoreLineRise = 4.0f;
    static constexpr const char* kLevelScene = "02 Level_01";
    static constexpr const char* kEndScene = "03a EndGame";

    void onStart() override;
    void update() override;

    // --- Flow (bindable) -------------------------------------------------------------------------
    void StartLevel();
    void ActivateRiddle();
    void ActivateGame();
    /// The riddle of the current level (partner demo: shifted by `DemoDrugOffset` + 1).
    [[nodiscard]] std::string GetRiddle() const;
    void SubLevelUp();
    void Continue();
    void UnlockAndContinue(int levelNumber);
    void AcceptAndContinue();
    void ButtonDrugs();
    void SubmitAnswer();
    void AnswerAnotherQuestion();
    void BackToGame();
    /// Next sub-level in place (sub-levels 1, 2), else the next level by loading `level`, or the end
    /// scene after level 16.
    void ContinueGame(std::string level);
    void SpawnProteinAfterAnimation();
    void GameOver();
    void RestartGame();

    // --- Bonus buttons ---------------------------------------------------------------------------
    void InitializeBonusButtons();
    void BonusActivationCheck();
    /// Refreshes the stock text of the bonus with this code (10, 20, 30, 40) and the quark text.
    void UpdateBonusAmounts(int BonusType);
    /// Greys out the bonus with this code when `amount` is 0 or less.
    void AdjustButtonsAlpha(int BonusType, int amount);
    void activateBDemoBonusButtons();
    void DeactivateUnlockedBonusInfo();
    void goToFeedbackForm();

    // --- Texts -----------------------------------------------------------------------------------
    void SetMaxScore(std::string text);
    void SetLevelDescription(std::string text);
    void SetLevelName(std::string text);
    void DockingComplete();

    /// The bonus with a price code (10 slow, 20 noLine, 30 easier, 40 autodock), or -1.
    [[nodiscard]] static int bonusOfCode(int code);

private:
    struct BonusWidgets {
        Ref<GameObject>* button;
        Ref<GameObject>* inactive;
        Ref<GameObject>* inactiveText;
        Ref<ui::Text>* text;
        Ref<ui::Button>* fade;
        int lockIndex;
    };
    [[nodiscard]] BonusWidgets widgets(PlayerPrefsManager::bonusTypes bonus);
    void showLocked(PlayerPrefsManager::bonusTypes bonus);
    void showGreyed(PlayerPrefsManager::bonusTypes bonus);
    void showStockOnButton(PlayerPrefsManager::bonusTypes bonus);
    void unlockBonusWithNotice(PlayerPrefsManager::bonusTypes bonus, bool notice);

    void hideScoreLine();
    void setScoreLineAlpha(float alpha);
    void setScoreLineActive(bool active);
    void setBoardEnabled(bool enabled);
    void setStart(bool playing);
    /// Removes the drop's pieces and the round's objects, then switches the board off.
    void cleanUpBoard(bool removeProteinParent);
    [[nodiscard]] GameObject* drugCard(int index) const;
    void checkDrugCards() const;
    [[nodiscard]] std::string currentScoreText() const;
    void restartLevelMusic();
    void loadLevel(std::string name);
};

} // namespace qv::blocks
