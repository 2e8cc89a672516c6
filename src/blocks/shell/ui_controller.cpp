/*
 * Runs a level from its start page to the end screens by switching panels, enabling or stopping
 * the board and keeping the stored progress in step. onStart() stores missing defaults and derives
 * LevelNumber; StartLevel() sets timer_start, after which update() watches the board for lost
 * lives and finished dockings. A finished sub-level passes through SubLevelUp() to ContinueGame()
 * in the same scene, while the third one goes to Continue(), which opens the drug card or the
 * quiz. ContinueGame() then stores the next level and loads it. Panels and texts that are not set
 * are skipped.
 */
#include "blocks/shell/ui_controller.h"

#include "blocks/board/game.h"
#include "blocks/piece/tetromino.h"
#include "blocks/shell/bonus_manager.h"
#include "blocks/shell/level_manager.h"
#include "blocks/shell/music_manager.h"
#include "blocks/shell/quiz_manager.h"
#include "blocks/shell/riddles.h"
#include "blocks/shell/score_manager.h"
#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/system/open_url.h"
#include "platform/tween/tween.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"
#include "puzzle/session/web_links.h"

#include <cstdlib>

namespace qv::blocks {

QV_REGISTER_COMPONENT(UIController);

using Bonus = PlayerPrefsManager::bonusTypes;

// ContinueGame() hands the name "SpawnProteinAfterAnimation" to its tween as a string, so that
// name has to stay the same in both places.
void UIController::reflect(ComponentBuilder<UIController>& b) {
    b.field("GameManager", &UIController::GameManager)
        .field("scoreManager", &UIController::scoreManager)
        .field("bonusManager", &UIController::bonusManager)
        .field("quizManager", &UIController::quizManager)
        .field("levelManager", &UIController::levelManager)
        .field("DemoDrugOffset", &UIController::DemoDrugOffset)
        .field("feedbackPath", &UIController::feedbackPath)
        .field("start_game", &UIController::start_game)
        .field("start_level", &UIController::start_level)
        .field("FadePanel", &UIController::FadePanel)
        .field("TutorialSystem", &UIController::TutorialSystem)
        .field("basicTutorial", &UIController::basicTutorial)
        .field("twoFingersTutorial", &UIController::twoFingersTutorial)
        .field("chargesTutorial", &UIController::chargesTutorial)
        .field("RiddleSystem", &UIController::RiddleSystem)
        .field("riddleText", &UIController::riddleText)
        .field("end_game", &UIController::end_game)
        .field("end_level_score", &UIController::end_level_score)
        .field("continue_game", &UIController::continue_game)
        .field("continue_level_score", &UIController::continue_level_score)
        .field("QuestionMenu", &UIController::QuestionMenu)
        .field("AnswerMenu", &UIController::AnswerMenu)
        .field("UnlockedLigands", &UIController::UnlockedLigands)
        .field("buttonOkNormal", &UIController::buttonOkNormal)
        .field("buttonOkDemo", &UIController::buttonOkDemo)
        .field("bonusUnlock", &UIController::bonusUnlock)
        .field("bonusUnlockTypes", &UIController::bonusUnlockTypes)
        .field("DemoIntroScreen", &UIController::DemoIntroScreen)
        .field("demo3Screen", &UIController::demo3Screen)
        .field("DemosScreenExplanation2", &UIController::DemosScreenExplanation2)
        .field("demoPowerUps", &UIController::demoPowerUps)
        .field("endDemoScreen", &UIController::endDemoScreen)
        .field("demoScreenQuestion", &UIController::demoScreenQuestion)
        .field("current_score", &UIController::current_score)
        .field("level_description", &UIController::level_description)
        .field("max_score", &UIController::max_score)
        .field("level_name_start", &UIController::level_name_start)
        .field("level_name_info", &UIController::level_name_info)
        .field("quarksText", &UIController::quarksText)
        .field("autodockButton", &UIController::autodockButton)
        .field("autodockButtonInactive", &UIController::autodockButtonInactive)
        .field("autodockButtonInactiveText", &UIController::autodockButtonInactiveText)
        .field("autodockButtonText", &UIController::autodockButtonText)
        .field("autodockButtonFade", &UIController::autodockButtonFade)
        .field("noLineButton", &UIController::noLineButton)
        .field("noLineButtonInactive", &UIController::noLineButtonInactive)
        .field("noLineButtonInactiveText", &UIController::noLineButtonInactiveText)
        .field("noLineButtonText", &UIController::noLineButtonText)
        .field("noLineButtonFade", &UIController::noLineButtonFade)
        .field("easierButton", &UIController::easierButton)
        .field("easierButtonInactive", &UIController::easierButtonInactive)
        .field("easierButtonInactiveText", &UIController::easierButtonInactiveText)
        .field("easierButtonText", &UIController::easierButtonText)
        .field("easierButtonFade", &UIController::easierButtonFade)
        .field("slowButton", &UIController::slowButton)
        .field("slowButtonInactive", &UIController::slowButtonInactive)
        .field("slowButtonInactiveText", &UIController::slowButtonInactiveText)
        .field("slowButtonText", &UIController::slowButtonText)
        .field("slowButtonFade", &UIController::slowButtonFade)
        .field("LockIcons", &UIController::LockIcons)
        .field("difficulty", &UIController::difficulty)
        .field("piecesType", &UIController::piecesType)
        .field("subLevelNumber", &UIController::subLevelNumber)
        .field("numProteinsToDock", &UIController::numProteinsToDock)
        .field("proteinsDocked", &UIController::proteinsDocked)
        .op("StartLevel", &UIController::StartLevel)
        .op("ActivateRiddle", &UIController::ActivateRiddle)
        .op("ActivateGame", &UIController::ActivateGame)
        .op("AcceptAndContinue", &UIController::AcceptAndContinue)
        .op("ButtonDrugs", &UIController::ButtonDrugs)
        .op("SubmitAnswer", &UIController::SubmitAnswer)
        .op("AnswerAnotherQuestion", &UIController::AnswerAnotherQuestion)
        .op("BackToGame", &UIController::BackToGame)
        .op("ContinueGame", &UIController::ContinueGame)
        .op("SpawnProteinAfterAnimation", &UIController::SpawnProteinAfterAnimation)
        .op("RestartGame", &UIController::RestartGame)
        .op("activateBDemoBonusButtons", &UIController::activateBDemoBonusButtons)
        .op("DeactivateUnlockedBonusInfo", &UIController::DeactivateUnlockedBonusInfo)
        .op("goToFeedbackForm", &UIController::goToFeedbackForm)
        .op("SetMaxScore", &UIController::SetMaxScore)
        .op("SetLevelDescription", &UIController::SetLevelDescription)
        .op("SetLevelName", &UIController::SetLevelName)
        .op("DockingComplete", &UIController::DockingComplete);
}

namespace {

void shellShow(const Ref<GameObject>& object, bool active) {
    if (GameObject* o = object.get()) {
        o->setActive(active);
    }
}

void shellSetText(const Ref<ui::Text>& text, std::string value) {
    if (ui::Text* t = text.get()) {
        t->setText(std::move(value));
    }
}

/// The active button's child text (its stock).
void shellSetChildText(const Ref<GameObject>& button, const std::string& value) {
    if (GameObject* o = button.get()) {
        if (ui::Text* t = o->getComponentInChildren<ui::Text>(true)) {
            t->setText(value);
        }
    }
}

// The setting is stored as a float and truncated here, so 0.9 reads as 0, which onStart() and
// StartLevel() take as never set.
int shellStoredDifficulty() { return static_cast<int>(PlayerPrefsManager::GetDifficulty()); }

// The order in which the loops visit the buttons. It does not match the lock icons: their index
// comes from widgets().
constexpr Bonus kShellButtonOrder[] = {Bonus::autodock, Bonus::noLine, Bonus::easier, Bonus::slow};

} // namespace

// --- Bonus widgets -------------------------------------------------------------------------------

int UIController::bonusOfCode(int code) {
    // Callers must test for -1 before casting to Bonus, because an unknown code has no widgets of
    // its own. For example, 20 gives noLine and 25 gives -1.
    switch (code) {
    case 10:
        return Bonus::slow;
    case 20:
        return Bonus::noLine;
    case 30:
        return Bonus::easier;
    case 40:
        return Bonus::autodock;
    default:
        return -1;
    }
}

// The pointers lead to this controller's own fields, so the result must not outlive it. The last
// number indexes both LockIcons and bonusUnlockTypes: slow 0, noLine 1, easier 2, autodock 3. A
// value outside the four cases gets the slow widgets.
UIController::BonusWidgets UIController::widgets(Bonus bonus) {
    switch (bonus) {
    case Bonus::autodock:
        return {&autodockButton,     &autodockButtonInactive, &autodockButtonInactiveText,
                &autodockButtonText, &autodockButtonFade,     3};
    case Bonus::noLine:
        return {&noLineButton,     &noLineButtonInactive, &noLineButtonInactiveText,
                &noLineButtonText, &noLineButtonFade,     1};
    case Bonus::easier:
        return {&easierButton,     &easierButtonInactive, &easierButtonInactiveText,
                &easierButtonText, &easierButtonFade,     2};
    case Bonus::slow:
    default:
        return {&slowButton,     &slowButtonInactive, &slowButtonInactiveText,
                &slowButtonText, &slowButtonFade,     0};
    }
}

// showGreyed() and showStockOnButton() do not take back the lock icon or the disabled fade button.
// A bonus unlocked at the end of a level therefore gets its normal look when the scene loads again
// and onStart() checks it afresh.
void UIController::showLocked(Bonus bonus) {
    const BonusWidgets w = widgets(bonus);
    shellShow(*w.button, false);
    shellShow(*w.inactive, false);
    if (ui::Button* fade = w.fade->get()) {
        fade->setInteractable(false);
    }
    // A list with fewer than four icons is allowed: a bonus whose index is past the end simply
    // shows no lock.
    if (static_cast<size_t>(w.lockIndex) < LockIcons.size()) {
        shellShow(LockIcons[static_cast<size_t>(w.lockIndex)], true);
    }
}

// The look of a bonus that is unlocked but out of stock; the lock icon is left as it is.
void UIController::showGreyed(Bonus bonus) {
    const BonusWidgets w = widgets(bonus);
    shellShow(*w.button, false);
    shellShow(*w.inactive, true);
    shellShow(*w.inactiveText, true);
}

void UIController::showStockOnButton(Bonus bonus) {
    const BonusWidgets w = widgets(bonus);
    // The greyed button start-up showed goes: a bonus in stock shows only its active button.
    shellShow(*w.inactive, false);
    shellShow(*w.button, true);
    shellSetChildText(*w.button, std::to_string(PlayerPrefsManager::GetBonusAmount(bonus)));
}

// Fills in the stock even on buttons that will not be shown. In StartLevel() the call to
// BonusActivationCheck() that follows decides which ones are.
void UIController::InitializeBonusButtons() {
    for (Bonus bonus : kShellButtonOrder) {
        shellSetChildText(*widgets(bonus).button, std::to_string(PlayerPrefsManager::GetBonusAmount(bonus)));
    }
}

// Each bonus ends in one of three looks, with the lock tested first: a locked bonus stays locked
// even if it has stock. Debug play returns early and leaves the buttons as they are, onStart()
// having raised each stock to at least 1.
void UIController::BonusActivationCheck() {
    if (Game::isDebug) {
        return;
    }
    logInfo("Bonus activation check");
    for (Bonus bonus : kShellButtonOrder) {
        if (!PlayerPrefsManager::IsBonusUnlocked(bonus)) {
            showLocked(bonus);
        } else if (PlayerPrefsManager::GetBonusAmount(bonus) > 0) {
            showStockOnButton(bonus);
        } else {
            showGreyed(bonus);
        }
    }
}

// BonusType is a code such as 10 or 40, not a Bonus value. With an unknown code the bonus texts
// stay as they are, but the quarks are still refreshed.
void UIController::UpdateBonusAmounts(int BonusType) {
    const int bonus = bonusOfCode(BonusType);
    if (bonus >= 0) {
        shellSetText(*widgets(static_cast<Bonus>(bonus)).text,
                     std::to_string(PlayerPrefsManager::GetBonusAmount(static_cast<Bonus>(bonus))));
    }
    shellSetText(quarksText, std::to_string(PlayerPrefsManager::GetQuarks()));
}

// Works in one direction only: (20, 0) greys the noLine button, while (20, 1) changes nothing.
// Bringing a button back is the work of showStockOnButton().
void UIController::AdjustButtonsAlpha(int BonusType, int amount) {
    const int bonus = bonusOfCode(BonusType);
    if (amount <= 0 && bonus >= 0) {
        showGreyed(static_cast<Bonus>(bonus));
    }
}

// Shows the four active buttons whether or not the bonuses are unlocked or in stock. Lock icons
// and fade buttons are not touched.
void UIController::activateBDemoBonusButtons() {
    for (Bonus bonus : kShellButtonOrder) {
        const BonusWidgets w = widgets(bonus);
        shellShow(*w.button, true);
        shellShow(*w.inactive, false);
    }
}

void UIController::DeactivateUnlockedBonusInfo() { shellShow(bonusUnlock, false); }

// Building the address and opening the page can each fail. Both failures are logged and go no
// further, so the game carries on.
void UIController::goToFeedbackForm() {
    auto url = puzzle::WebLinks::pageUrl(feedbackPath);
    if (!url) {
        logError("BLOCKS: [feedback] " + url.error());
        return;
    }
    if (Status opened = openWebPage(url.value()); !opened) {
        logError("BLOCKS: [feedback] " + opened.error());
    }
}

// --- Start-up ------------------------------------------------------------------------------------

void UIController::checkDrugCards() const {
    // These checks only report. Start-up goes on, and UnlockAndContinue() deals with a missing
    // card when its level is finished.
    if (static_cast<int>(UnlockedLigands.size()) < kDrugCount) {
        logError("BLOCKS: [UIController] UnlockedLigands holds " + std::to_string(UnlockedLigands.size()) +
                 " drug cards, the game has " + std::to_string(kDrugCount) +
                 " levels; a level without its card goes straight to the quiz");
    }
    for (size_t i = 0; i < UnlockedLigands.size(); ++i) {
        if (!UnlockedLigands[i]) {
            // Cards are numbered from 1 in the message, which in ordinary play is also the level
            // number.
            logError("BLOCKS: [UIController] drug card " + std::to_string(i + 1) + " is not set");
        }
    }
}

// Gives nullptr both for an index out of range and for an entry that is not set, so callers need a
// single test. The index starts at 0: ordinary play passes the level number less 1, the partner
// demo passes the level number plus DemoDrugOffset.
GameObject* UIController::drugCard(int index) const {
    if (index < 0 || index >= static_cast<int>(UnlockedLigands.size())) {
        return nullptr;
    }
    return UnlockedLigands[static_cast<size_t>(index)].get();
}

// Prepares the screen; play itself begins with StartLevel(). Step 3 must come before step 4: on a
// fresh install the piece type would otherwise still read 0, and no LevelNumber would be derived
// from it.
void UIController::onStart() {
    // 1. Stocks and quarks as stored.
    shellSetText(autodockButtonText, std::to_string(PlayerPrefsManager::GetBonusAmount(Bonus::autodock)));
    shellSetText(noLineButtonText, std::to_string(PlayerPrefsManager::GetBonusAmount(Bonus::noLine)));
    shellSetText(easierButtonText, std::to_string(PlayerPrefsManager::GetBonusAmount(Bonus::easier)));
    shellSetText(slowButtonText, std::to_string(PlayerPrefsManager::GetBonusAmount(Bonus::slow)));
    shellSetText(quarksText, std::to_string(PlayerPrefsManager::GetQuarks()));
    if (!GameManager) {
        logError("BLOCKS: [UIController] GameManager (the board) is not set; the level cannot be played");
    }

    // 2. The score line waits for play; the music player.
    setScoreLineActive(false);
    // Has to be found before step 3, because restartLevelMusic() does nothing while musicManager
    // is empty.
    if (GameObject* holder = engine().find("PersistentMusic")) {
        musicManager = Ref<MusicManager>(holder->getComponent<MusicManager>());
    }
    if (const Game* board = GameManager.get(); board && board->ScoreLineAnimation) {
        // StartLevel() sets the alpha back to 1 when play begins.
        setScoreLineAlpha(0.0f);
    }

    // 3. Defaults of a fresh install.
    if (shellStoredDifficulty() == 0) {
        PlayerPrefsManager::SetDifficulty(1.0f);
        restartLevelMusic();
    }
    if (static_cast<int>(PlayerPrefsManager::GetSpeed()) == 0) {
        PlayerPrefsManager::SetSpeed(1.0f);
    }
    if (static_cast<int>(PlayerPrefsManager::GetPiecesTypes()) == 0) {
        PlayerPrefsManager::SetPiecesTypes(1.0f);
    }

    // 4. The level.
    difficulty = shellStoredDifficulty();
    piecesType = static_cast<int>(PlayerPrefsManager::GetPiecesTypes());
    // Four difficulties for each of four piece types give levels 1 to 16: difficulty 3 with piece
    // type 2 is 3 + 4 * 1 = 7. For a piece type outside 1 to 4, LevelNumber and its text keep
    // their earlier values.
    if (piecesType >= 1 && piecesType <= 4) {
        LevelNumber = difficulty + 4 * (piecesType - 1);
        shellSetText(level_description, "Level " + std::to_string(LevelNumber));
    }

    // 5. Partner demo screens.
    if (Game::isDemoTamrix) {
        // update() compares this with proteinsDocked, so a sub-level of the partner demo ends
        // after one docking, against three in ordinary play.
        numProteinsToDock = 1;
        shellShow(start_game, false);
        logInfo("Level Number: " + std::to_string(LevelNumber));
        switch (LevelNumber) {
        case 1:
            shellShow(DemoIntroScreen, true);
            break;
        case 5:
            shellShow(demo3Screen, true);
            break;
        case 6:
            shellShow(DemosScreenExplanation2, true);
            break;
        case 7:
            shellShow(demoPowerUps, true);
            for (Bonus bonus : {Bonus::noLine, Bonus::easier, Bonus::slow, Bonus::autodock}) {
                PlayerPrefsManager::UnlockBonus(bonus, 1);
            }
            // Added to the stored total each time the scene starts on level 7 of the partner demo.
            PlayerPrefsManager::SetQuarks(PlayerPrefsManager::GetQuarks() + 100);
            break;
        default:
            // The start page was hidden above to make room for the demo pages; levels without a
            // page of their own get it back.
            shellShow(start_game, true);
            break;
        }
    } else {
        numProteinsToDock = 3;
    }

    // 6. Bonus buttons.
    if (Game::isDebug) {
        // Raises empty stocks to 1 and leaves larger ones alone. The unlock flags are not changed.
        for (Bonus bonus : {Bonus::slow, Bonus::noLine, Bonus::easier, Bonus::autodock}) {
            if (PlayerPrefsManager::GetBonusAmount(bonus) <= 0) {
                PlayerPrefsManager::SetBonusAmount(bonus, 1);
            }
        }
    } else {
        for (Bonus bonus : kShellButtonOrder) {
            const BonusWidgets w = widgets(bonus);
            shellShow(*w.button, false);
            if (PlayerPrefsManager::IsBonusUnlocked(bonus)) {
                // Unlocked bonuses start greyed whatever their stock; BonusActivationCheck() shows
                // the usable ones once the level starts.
                shellShow(*w.inactive, true);
            } else {
                showLocked(bonus);
            }
        }
    }
    checkDrugCards();
}

// --- Play ------------------------------------------------------------------------------------------

void UIController::StartLevel() {
    // Repeats two of the default checks from onStart(), which covers settings cleared while the
    // start page was open. LevelNumber is not derived again here.
    if (shellStoredDifficulty() == 0) {
        PlayerPrefsManager::SetDifficulty(1.0f);
        restartLevelMusic();
    }
    if (static_cast<int>(PlayerPrefsManager::GetSpeed()) == 0) {
        PlayerPrefsManager::SetSpeed(1.0f);
    }
    if (const Game* board = GameManager.get(); board && board->ScoreLineAnimation) {
        setScoreLineAlpha(1.0f);
    }
    setScoreLineActive(true);
    setStart(true);
    // From here on update() does its work; until this is set it returns at once.
    timer_start = true;
    shellShow(start_game, false);
    shellShow(FadePanel, false);

    bool pageShown = false;
    // The pages belong to levels whose drug is not unlocked yet. A replayed level, no-science play
    // and isDemo play open no page, so the board is enabled directly further down.
    if (!PlayerPrefsManager::GetUnlockedLigand(LevelNumber) && !Game::isNoScience) {
        setScoreLineActive(false);
        if (!Game::isDemo) {
            int tutorial = 0;
            // At most one tutorial comes before the riddle: number 1 on level 1, number 2 on
            // levels 2 and 6, number 3 on level 5, and only while its flag is not stored. Level 3,
            // for example, goes straight to the riddle.
            if (LevelNumber == 1 && !PlayerPrefsManager::GetUnlockedTutorial(1)) {
                tutorial = 1;
            } else if ((LevelNumber == 2 || LevelNumber == 6) &&
                       !PlayerPrefsManager::GetUnlockedTutorial(2)) {
                tutorial = 2;
            } else if (LevelNumber == 5 && !PlayerPrefsManager::GetUnlockedTutorial(3)) {
                tutorial = 3;
            }
            if (tutorial != 0) {
                shellShow(TutorialSystem, true);
                shellShow(tutorial == 1   ? basicTutorial
                          : tutorial == 2 ? twoFingersTutorial
                                          : chargesTutorial,
                          true);
            } else {
                shellShow(RiddleSystem, true);
                shellSetText(riddleText, GetRiddle());
            }
            pageShown = true;
        }
    }
    // The board waits for the riddle to close: nothing falls behind a page being read.
    if (!pageShown) {
        setBoardEnabled(true);
    }
    // Texts first, then visibility, so a button already carries its stock when it appears.
    InitializeBonusButtons();
    BonusActivationCheck();
}

// Leads from the tutorial page to the riddle. On levels 1, 2 and 5 the tutorial is stored as seen
// here, when the player leaves it and not when it opens, so quitting in the middle shows it again
// next time.
void UIController::ActivateRiddle() {
    shellShow(TutorialSystem, false);
    shellShow(RiddleSystem, true);
    shellSetText(riddleText, GetRiddle());
    if (LevelNumber == 1) {
        PlayerPrefsManager::SetUnlockedTutorial(1);
    } else if (LevelNumber == 2) {
        PlayerPrefsManager::SetUnlockedTutorial(2);
    } else if (LevelNumber == 5) {
        PlayerPrefsManager::SetUnlockedTutorial(3);
    }
}

// Releases what StartLevel() held back while a page was open: the score line and the board.
void UIController::ActivateGame() {
    shellShow(RiddleSystem, false);
    setScoreLineActive(true);
    setBoardEnabled(true);
}

// The extra 1 keeps riddle and drug card together in the partner demo. With an offset of 7, say,
// level 1 asks riddle 9, and UnlockAndContinue() opens the card at index 8, which is the ninth.
std::string UIController::GetRiddle() const {
    const int r = Game::isDemoTamrix ? LevelNumber + DemoDrugOffset + 1 : LevelNumber;
    return std::string(riddleTextFor(r));
}

void UIController::update() {
    if (!timer_start) {
        return;
    }
    Game* board = GameManager.get();
    if (!board) {
        return;
    }
    // Checked before the dockings, so losing the last life counts as a loss even if the last
    // protein docked at the same time.
    if (board->lives <= 0) {
        GameOver();
        return;
    }
    // The count alone is not enough: the board must also report its animation as done, so the
    // pieces are not removed while it is still running.
    if (proteinsDocked == numProteinsToDock && board->isAnimationDone) {
        if (subLevelNumber == 3) {
            Continue();
        } else {
            SubLevelUp();
        }
        // Both halves of the condition are cleared so that one finished sub-level is handled once,
        // and the next one counts its dockings from 0.
        board->isAnimationDone = false;
        proteinsDocked = 0;
    }
}

void UIController::SubLevelUp() {
    if (Game* board = GameManager.get()) {
        shellShow(board->sparkEffect, false);
    }
    hideScoreLine();
    // Must come before ContinueGame(): the clean-up disables the board and ContinueGame() enables
    // it again. The other way round, the new sub-level would stand still.
    cleanUpBoard(false);
    ContinueGame(kLevelScene);
}

// Has two jobs, chosen by subLevelNumber. At 1 or 2 it raises the number and plays on in the same
// scene, ignoring `level`. Otherwise it stores the score and the next level and loads `level`, or
// the end scene after the last one. Levels run through difficulty 1 to 4 before the piece type
// rises, so level 8 (4, type 2) is followed by level 9 (1, type 3). LevelNumber is left alone,
// since onStart() derives it after the load.
void UIController::ContinueGame(std::string level) {
    Game* board = GameManager.get();
    if (subLevelNumber == 1 || subLevelNumber == 2) {
        ++subLevelNumber;
        if (!board) {
            return;
        }
        setBoardEnabled(true);
        board->difficultyLevel = shellStoredDifficulty();
        // Gives the list three empty places, whatever its size was before.
        board->WrongKinos = std::vector<Ref<GameObject>>(3);
        board->ResetAllVariables();
        board->FillProteinNamesList();
        board->FillKinoNamesList();
        GameObject* line = board->scoreLine.get();
        if (!line) {
            // With no line there is no tween whose end could spawn the protein, so it is spawned
            // at once; otherwise the sub-level would begin without one.
            SpawnProteinAfterAnimation();
            return;
        }
        // Read before the line is moved by kScoreLineRise, because the tween needs the old height.
        const float y0 = line->transform().position().y;
        line->setActive(true);
        line->transform().setPosition(line->transform().position() + Vec3{0, kScoreLineRise, 0});
        if (board->ScoreLineAnimation) {
            // Faint while the line moves; SpawnProteinAfterAnimation() brings it back to full
            // alpha.
            setScoreLineAlpha(0.3f);
        }
        Tween::moveFromY(*line, y0, 1.0f, Ease::OutBack).onComplete(*this, "SpawnProteinAfterAnimation");
        return;
    }

    setStart(true);
    timer_start = true;
    // Without a board the score carried from the level before is kept instead of being lost.
    const int score = board ? board->protein_score : ScoreManager::PlayerScore;
    shellSetText(current_score, std::to_string(score));
    if (Game::isDemo && difficulty == 1 && LevelNumber == 1) {
        // The demo follows level 1 with level 5.
        subLevelNumber = 1;
        difficulty = 1;
        // Piece type 1 becomes 2, and with difficulty 1 the next scene derives 1 + 4 * 1 = 5.
        ++piecesType;
        PlayerPrefsManager::SetDifficulty(1.0f);
        PlayerPrefsManager::SetPiecesTypes(static_cast<float>(piecesType));
    } else if (difficulty < 4) {
        ++difficulty;
        PlayerPrefsManager::SetDifficulty(static_cast<float>(difficulty));
        restartLevelMusic();
    } else if (piecesType == 4) {
        // Difficulty 4 with piece type 4 is level 16, the last one, so the stored progress goes
        // back to level 1.
        subLevelNumber = 1;
        difficulty = 1;
        piecesType = 1;
        ScoreManager::PlayerScore = score;
        PlayerPrefsManager::SetTempScore(0.0f);
        PlayerPrefsManager::SetFinalScore(static_cast<float>(ScoreManager::PlayerScore));
        PlayerPrefsManager::SetDifficulty(1.0f);
        PlayerPrefsManager::SetPiecesTypes(1.0f);
        engine().loadScene(std::string(kEndScene));
        // Leaves before the shared ending below, which would store the finished run's score as the
        // temporary score again and load another level.
        return;
    } else {
        difficulty = 1;
        ++piecesType;
        subLevelNumber = 1;
        PlayerPrefsManager::SetDifficulty(1.0f);
        PlayerPrefsManager::SetPiecesTypes(static_cast<float>(piecesType));
    }
    ScoreManager::PlayerScore = score;
    // Must be stored before the load: a ScoreManager created with the next scene sets PlayerScore
    // from this value and would otherwise bring back an older score.
    PlayerPrefsManager::SetTempScore(static_cast<float>(score));
    loadLevel(std::move(level));
}

// Called by the tween when it completes, or directly by ContinueGame() when the board has no score
// line.
void UIController::SpawnProteinAfterAnimation() {
    Game* board = GameManager.get();
    if (!board) {
        return;
    }
    board->SpawnNextProtein();
    if (board->ScoreLineAnimation) {
        setScoreLineAlpha(1.0f);
    }
}

// Ends a level in one of three ways: a drug unlocked earlier goes straight to the quiz, no-science
// play goes through AcceptAndContinue(), and a new drug gets its card first.
void UIController::Continue() {
    if (Game* board = GameManager.get()) {
        shellShow(board->sparkEffect, false);
    }
    logInfo("Inside Continue");
    if (PlayerPrefsManager::GetUnlockedLigand(LevelNumber)) {
        hideScoreLine();
        shellShow(FadePanel, true);
        setStart(false);
        shellShow(start_game, false);
        shellShow(end_game, false);
        shellShow(QuestionMenu, true);
        shellSetText(continue_level_score, currentScoreText());
    } else if (Game::isNoScience) {
        AcceptAndContinue();
    } else {
        UnlockAndContinue(LevelNumber);
    }
    // Runs whichever way was taken, and leaves the board disabled behind the panels. The protein
    // parent is kept.
    cleanUpBoard(false);
}

void UIController::UnlockAndContinue(int levelNumber) {
    logInfo("Unlocking drug");
    // Stored before the card is looked up, so the unlock counts even when the level has no card.
    PlayerPrefsManager::SetUnlockedLigand(levelNumber);
    logInfo("Unlocked Drug Number: " + std::to_string(levelNumber));
    hideScoreLine();
    logInfo("Inside Unlock & continue");
    shellShow(FadePanel, true);
    setStart(false);
    shellShow(start_game, false);
    shellShow(end_game, false);
    shellShow(continue_game, false);
    if (!Game::isDemoTamrix) {
        GameObject* card = drugCard(levelNumber - 1);
        if (!card) {
            logError("BLOCKS: [UIController] no drug card for level " + std::to_string(levelNumber) +
                     "; on to the quiz");
            // Without a card there is nothing to accept, so the step that follows acceptance is
            // taken directly and the player still reaches the quiz.
            AcceptAndContinue();
            return;
        }
        card->setActive(true);
        shellShow(buttonOkNormal, true);
        return;
    }
    GameObject* card = drugCard(levelNumber + DemoDrugOffset);
    if (card) {
        card->setActive(true);
    } else {
        logError("BLOCKS: [UIController] no drug card at " +
                 std::to_string(levelNumber + DemoDrugOffset + 1) + " for the partner demo's level " +
                 std::to_string(levelNumber));
    }
    // Shown even when the card is missing, so the player still has a button to go on with.
    shellShow(buttonOkDemo, true);
    hideScoreLine();
    shellShow(FadePanel, true);
    setStart(false);
    shellShow(start_game, false);
    shellShow(end_game, false);
    shellShow(buttonOkDemo, true);
    logInfo("Inside demo tamrix");
    shellSetText(continue_level_score, currentScoreText());
    logInfo("Level Number: " + std::to_string(LevelNumber));
}

// Closes the card that UnlockAndContinue() opened, so both must use the same index: DemoDrugOffset
// + LevelNumber in the partner demo, LevelNumber - 1 in ordinary play. Changing one of them alone
// would leave the card on screen.
void UIController::ButtonDrugs() {
    if (Game::isDemoTamrix) {
        shellShow(buttonOkDemo, false);
        if (GameObject* card = drugCard(DemoDrugOffset + LevelNumber)) {
            card->setActive(false);
        }
        switch (LevelNumber) {
        case 7:
            shellShow(endDemoScreen, true);
            break;
        case 6:
            shellShow(QuestionMenu, true);
            break;
        case 5:
            shellShow(demoScreenQuestion, true);
            break;
        default:
            shellShow(continue_game, true);
            break;
        }
        return;
    }
    shellShow(buttonOkNormal, false);
    shellShow(QuestionMenu, true);
    if (GameObject* card = drugCard(LevelNumber - 1)) {
        card->setActive(false);
    }
}

// A bonus that is already unlocked is left alone, so replaying a level brings no second notice.
void UIController::unlockBonusWithNotice(Bonus bonus, bool notice) {
    if (PlayerPrefsManager::IsBonusUnlocked(bonus)) {
        return;
    }
    PlayerPrefsManager::UnlockBonus(bonus, 1);
    if (!notice) {
        return;
    }
    shellShow(bonusUnlock, true);
    const int index = widgets(bonus).lockIndex;
    // The notice panel opens even when the list has no entry for this bonus; only the entry is
    // skipped.
    if (static_cast<size_t>(index) < bonusUnlockTypes.size()) {
        shellShow(bonusUnlockTypes[static_cast<size_t>(index)], true);
    }
}

// Reached with or without an open card, since Continue() and UnlockAndContinue() also call it
// directly. Hiding a card or button that is not showing changes nothing.
void UIController::AcceptAndContinue() {
    if (Game::isNoScience) {
        setScoreLineActive(false);
    }
    shellShow(FadePanel, true);
    setStart(false);
    shellShow(start_game, false);
    shellShow(end_game, false);
    shellShow(buttonOkNormal, false);
    if (GameObject* card = drugCard(LevelNumber - 1)) {
        card->setActive(false);
    }
    logInfo("Inside Accept and continue");
    shellShow(QuestionMenu, true);
    shellSetText(continue_level_score, currentScoreText());
    // Debug play stops here, so finishing a level unlocks no bonus.
    if (Game::isDebug) {
        return;
    }
    const bool demo = Game::isDemo || Game::isDemoTamrix;
    switch (LevelNumber) {
    case 1:
        unlockBonusWithNotice(Bonus::slow, true);
        break;
    case 2:
        unlockBonusWithNotice(Bonus::noLine, true);
        break;
    case 3:
        unlockBonusWithNotice(Bonus::easier, true);
        break;
    case 4:
        // The one unlock in ordinary play that comes without a notice.
        unlockBonusWithNotice(Bonus::autodock, false);
        break;
    case 5:
        // With isDemo set, ContinueGame() goes from level 1 to level 5, skipping levels 2 to 4.
        // Levels 5 to 7 therefore hand out noLine, easier and autodock in their place.
        if (demo) {
            unlockBonusWithNotice(Bonus::noLine, true);
        }
        break;
    case 6:
        if (demo) {
            unlockBonusWithNotice(Bonus::easier, true);
        }
        break;
    case 7:
        if (demo) {
            unlockBonusWithNotice(Bonus::autodock, true);
        }
        break;
    default:
        break;
    }
}

// Swaps the two panels and nothing else; judging the answer is the work of QuizManager.
void UIController::SubmitAnswer() {
    shellShow(QuestionMenu, false);
    shellShow(AnswerMenu, true);
}

void UIController::AnswerAnotherQuestion() {
    if (QuizManager* quiz = quizManager.get()) {
        // The new question is put in place before its panel is shown, so the old one does not
        // flash up.
        quiz->takeAnotherQuestion();
    }
    shellShow(QuestionMenu, true);
    shellShow(AnswerMenu, false);
}

// Leads to the continue page; no level is loaded until ContinueGame() is called.
void UIController::BackToGame() {
    shellShow(AnswerMenu, false);
    shellShow(continue_game, true);
}

void UIController::GameOver() {
    hideScoreLine();
    shellShow(FadePanel, true);
    setStart(false);
    shellShow(start_game, false);
    shellShow(continue_game, false);
    shellShow(end_game, true);
    shellSetText(end_level_score, currentScoreText());
    // Unlike the end of a sub-level, this also destroys the protein parent. Play does not go on
    // with this board: RestartGame() loads the scene afresh.
    cleanUpBoard(true);
}

void UIController::RestartGame() {
    difficulty = 1;
    piecesType = 1;
    subLevelNumber = 1;
    // The stored score and the one in memory are both reset, because ScoreManager takes its value
    // from the store whenever one is created.
    PlayerPrefsManager::SetTempScore(0.0f);
    ScoreManager::PlayerScore = static_cast<int>(PlayerPrefsManager::GetTempScore());
    PlayerPrefsManager::SetDifficulty(1.0f);
    PlayerPrefsManager::SetPiecesTypes(1.0f);
    // A demo forgets the unlocked drugs, the bonus unlocks and the stocks as well. In other play
    // these are kept, and a restart clears just the level and the score.
    if (PlayerPrefsManager::GetDemo() == 1) {
        Game::isDemo = true;
        PlayerPrefsManager::ReSetUnlockedLigand();
        for (Bonus bonus : {Bonus::autodock, Bonus::noLine, Bonus::slow, Bonus::easier}) {
            PlayerPrefsManager::UnlockBonus(bonus, 0);
        }
        for (Bonus bonus : {Bonus::slow, Bonus::noLine, Bonus::easier, Bonus::autodock}) {
            PlayerPrefsManager::SetBonusAmount(bonus, 0);
        }
    }
    engine().loadScene(std::string(kLevelScene));
    restartLevelMusic();
}

void UIController::restartLevelMusic() {
    if (MusicManager* music = musicManager.get()) {
        music->PlayLevelMusic();
    }
}

void UIController::loadLevel(std::string name) {
    // The level manager is optional: without it the engine loads the scene directly.
    if (LevelManager* levels = levelManager.get()) {
        levels->LoadLevel(std::move(name));
    } else {
        engine().loadScene(std::move(name));
    }
}

// --- Texts -----------------------------------------------------------------------------------------

void UIController::SetMaxScore(std::string text) { shellSetText(max_score, std::move(text)); }

void UIController::SetLevelDescription(std::string text) { shellSetText(level_description, std::move(text)); }

void UIController::SetLevelName(std::string text) {
    // The first text gets a copy and the second takes the string itself. Moving it first would
    // leave nothing certain for the other text.
    shellSetText(level_name_start, text);
    shellSetText(level_name_info, std::move(text));
}

// The displayed text is itself the counter: "41" becomes "42". A text such as "12a" is logged and
// left unchanged.
void UIController::DockingComplete() {
    const std::string shown = currentScoreText();
    char* end = nullptr;
    const long value = std::strtol(shown.c_str(), &end, 10);
    // The empty case needs its own test: strtol stops at the terminator of an empty string, so the
    // end check alone would accept it as 0. The end check catches characters left after the
    // digits.
    if (shown.empty() || end == nullptr || *end != '\0') {
        logWarning("BLOCKS: [UIController] current_score '" + shown + "' is not a whole number");
        return;
    }
    shellSetText(current_score, std::to_string(value + 1));
}

// Gives an empty string when the score text is not set, so the end pages then show a blank score.
std::string UIController::currentScoreText() const {
    const ui::Text* t = current_score.get();
    return t ? t->text() : std::string();
}

// --- Board and score line --------------------------------------------------------------------------

void UIController::setStart(bool playing) {
    // Changes the animator's flag only; the board is started and stopped separately, by
    // setBoardEnabled() and cleanUpBoard().
    if (Animator* animator = start_level.get()) {
        animator->setBool("Start", playing);
    }
}

void UIController::setBoardEnabled(bool enabled) {
    if (Game* board = GameManager.get()) {
        board->setEnabled(enabled);
    }
}

void UIController::setScoreLineActive(bool active) {
    if (Game* board = GameManager.get()) {
        shellShow(board->scoreLine, active);
    }
}

void UIController::setScoreLineAlpha(float alpha) {
    Game* board = GameManager.get();
    GameObject* line = board ? board->scoreLine.get() : nullptr;
    if (!line) {
        return;
    }
    if (auto* sprite = line->getComponent<SpriteRenderer>()) {
        // Replaces the whole colour with white at this alpha, so a tint given to the sprite would
        // be lost.
        sprite->setColor(Color{1, 1, 1, alpha});
    }
}

// With ScoreLineAnimation set, the line is both transparent and inactive afterwards. Showing it
// again takes two steps, activating it and raising its alpha, as StartLevel() and ContinueGame()
// do.
void UIController::hideScoreLine() {
    if (const Game* board = GameManager.get(); board && board->ScoreLineAnimation) {
        setScoreLineAlpha(0.0f);
    }
    setScoreLineActive(false);
}

// Removes the pieces in both slot lists and the objects with the two tags, then stops the board.
// Whoever wants to play on must enable the board again, as ContinueGame() does.
void UIController::cleanUpBoard(bool removeProteinParent) {
    Game* board = GameManager.get();
    if (!board) {
        return;
    }
    auto removePiece = [&](Ref<GameObject>& slot) {
        if (GameObject* piece = slot.get()) {
            if (Tetromino* kino = piece->getComponent<Tetromino>()) {
                // The piece gives up its grid cells before it is destroyed, because ClearGrid()
                // needs the live component to work from.
                board->ClearGrid(*kino);
            }
            engine().destroy(piece);
        }
        // Emptied even when it held no live piece, so later loops over the slots skip it.
        slot = Ref<GameObject>();
    };
    for (Ref<GameObject>& slot : board->AllKinos) {
        removePiece(slot);
    }
    for (Ref<GameObject>& slot : board->WrongKinos) {
        removePiece(slot);
    }
    for (const char* tag : {"CurrentProtein", "template"}) {
        for (GameObject* object : engine().findObjectsWithTag(tag)) {
            engine().destroy(object);
        }
    }
    if (removeProteinParent) {
        if (GameObject* parent = board->proteinParent.get()) {
            engine().destroy(parent);
        }
    }
    board->setEnabled(false);
}

} // namespace qv::blocks
