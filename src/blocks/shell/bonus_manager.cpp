/*
 * Applies four helpers to the board's falling pieces and sells uses of them for quarks. A bonus
 * method checks the round flags, the in-memory stock and the state of the drop, then changes the
 * board and lets consumeUse take the use and refresh the bar. Each stock is held twice, in the
 * stored preferences and in a counter here; the guards read the counter, so whatever changes one
 * must change the other. onStart has to come first, since it finds the board and fills the
 * counters. The shop stops the engine's clock, and closing it or disabling the component restores
 * the saved time scale.
 */
#include "blocks/shell/bonus_manager.h"

#include "blocks/board/game.h"
#include "blocks/board/protein_base.h"
#include "blocks/piece/tetromino.h"
#include "blocks/shell/ui_controller.h"
#include "platform/core/log.h"
#include "platform/data/component_builder.h"
#include "platform/data/scene_loader.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/tween/tween.h"
#include "platform/ui/button.h"
#include "platform/ui/text.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(BonusManager);

using BonusKind = PlayerPrefsManager::bonusTypes;

void BonusManager::reflect(ComponentBuilder<BonusManager>& b) {
    b.field("uiController", &BonusManager::uiController)
        .field("shopPanel", &BonusManager::shopPanel)
        .field("shopMessage", &BonusManager::shopMessage)
        .field("shopQuarksText", &BonusManager::shopQuarksText)
        .field("shopBuyButtons", &BonusManager::shopBuyButtons)
        .field("shopLockedNotes", &BonusManager::shopLockedNotes)
        .op("Autodock", &BonusManager::Autodock)
        .op("GetRidOfLine", &BonusManager::GetRidOfLine)
        .op("ReduceComplexity", &BonusManager::ReduceComplexity)
        .op("SlowDown", &BonusManager::SlowDown)
        .op("DepleteQuarks", &BonusManager::DepleteQuarks)
        .op("giveDemoPowerUps", &BonusManager::giveDemoPowerUps)
        .op("OpenShop", &BonusManager::OpenShop)
        .op("CloseShop", &BonusManager::CloseShop);
}

namespace bonus_detail {

// The loops over all four bonuses use this list. It stands in the order of rowOf, but shop rows
// are indexed through rowOf, not by position here.
constexpr BonusKind kShopRows[] = {BonusKind::slow, BonusKind::noLine, BonusKind::easier,
                                   BonusKind::autodock};

int storedDifficulty() { return static_cast<int>(PlayerPrefsManager::GetDifficulty()); }

void setLineInvisible(GameObject& line) {
    line.setActive(false);
    // The sprite is made fully transparent as well, so activating the line again does not show it
    // until its colour is set back.
    if (auto* sprite = line.getComponent<SpriteRenderer>()) {
        sprite->setColor(Color{1.0f, 1.0f, 1.0f, 0.0f});
    }
}

} // namespace bonus_detail

// --- Tables ----------------------------------------------------------------------------------------

int BonusManager::codeOf(BonusKind bonus) {
    // Autodock shares the default branch here and in the three switches below, so a value outside
    // the four is treated as autodock in all of them. A new bonus needs a case in each.
    switch (bonus) {
    case BonusKind::slow:
        return kSlowCode;
    case BonusKind::noLine:
        return kNoLineCode;
    case BonusKind::easier:
        return kEasierCode;
    case BonusKind::autodock:
    default:
        return kAutodockCode;
    }
}

std::string BonusManager::displayName(BonusKind bonus) {
    switch (bonus) {
    case BonusKind::slow:
        return "Slow down";
    case BonusKind::noLine:
        return "No line";
    case BonusKind::easier:
        return "Easier";
    case BonusKind::autodock:
    default:
        return "Autodock";
    }
}

int BonusManager::rowOf(BonusKind bonus) {
    switch (bonus) {
    case BonusKind::slow:
        return 0;
    case BonusKind::noLine:
        return 1;
    case BonusKind::easier:
        return 2;
    case BonusKind::autodock:
    default:
        return 3;
    }
}

int& BonusManager::counterOf(BonusKind bonus) {
    // Returns a reference so that callers can assign the new stock directly. The default branch
    // guarantees that it always refers to a member.
    switch (bonus) {
    case BonusKind::slow:
        return numSlow;
    case BonusKind::noLine:
        return numNoLine;
    case BonusKind::easier:
        return numEasier;
    case BonusKind::autodock:
    default:
        return numAutodock;
    }
}

// --- Lifetime --------------------------------------------------------------------------------------

void BonusManager::onStart() {
    // Without a tagged board the bonuses do nothing, because dropIsOpen then answers false, but
    // purchases still work on the stored values.
    if (GameObject* board = engine().findWithTag("GameController")) {
        gameManager = board->getComponent<Game>();
    }
    numProteinsDeleted = 0;
    // Counts down while numProteinsDeleted counts up: after two removals they stand at 1 and 2.
    deletedProteinIndex = 3;
    // The level screen tops the stocks up in developer mode when it starts, which may be after
    // this component read them: the same top-up here keeps the counters in step with the buttons.
    if (Game::isDebug) {
        // Only an empty stock is raised, to 1; a stock of 5 stays 5.
        for (BonusKind bonus : bonus_detail::kShopRows) {
            if (PlayerPrefsManager::GetBonusAmount(bonus) <= 0) {
                PlayerPrefsManager::SetBonusAmount(bonus, 1);
            }
        }
    }
    // Read after the top-up, otherwise a counter could stay at 0 while the store holds 1, and its
    // bonus would be refused.
    numSlow = PlayerPrefsManager::GetBonusAmount(BonusKind::slow);
    numNoLine = PlayerPrefsManager::GetBonusAmount(BonusKind::noLine);
    numEasier = PlayerPrefsManager::GetBonusAmount(BonusKind::easier);
    numAutodock = PlayerPrefsManager::GetBonusAmount(BonusKind::autodock);
}

void BonusManager::onDisable() {
    if (m_shopOpen) {
        engine().clock().setTimeScale(m_timeScaleBeforeShop);
        // Cleared with the restore, so that a later CloseShop does not set the clock a second
        // time.
        m_shopOpen = false;
    }
}

// --- Shared steps ------------------------------------------------------------------------------------

bool BonusManager::dropIsOpen() const {
    const Game* board = gameManager.get();
    // A missing board or an empty slot 0 counts as closed. GetRidOfLine relies on this and makes
    // no board check of its own.
    const Tetromino* first = board ? board->kinoAt(0) : nullptr;
    return first && !first->playerHasDecided;
}

void BonusManager::hideScoreLine() {
    Game* board = gameManager.get();
    if (!board) {
        return;
    }
    if (GameObject* line = board->scoreLine.get()) {
        bonus_detail::setLineInvisible(*line);
    }
    if (GameObject* text = board->targetScoreText.get()) {
        // The text goes back to its normal size together with the line, whatever scale it had at
        // that moment.
        text->transform().setLocalScale(Vec2{1.0f, 1.0f});
    }
}

void BonusManager::refreshBar(BonusKind bonus) {
    UIController* screen = uiController.get();
    if (!screen) {
        return;
    }
    screen->InitializeBonusButtons();
    // Passes on the in-memory counter, so the counter must already hold the new stock when this is
    // called.
    screen->AdjustButtonsAlpha(codeOf(bonus), counterOf(bonus));
}

void BonusManager::consumeUse(BonusKind bonus) {
    // The counters keep the value of at least 1 they got in onStart, so the guards go on passing
    // in developer mode.
    if (Game::isDebug) {
        return;
    }
    // Starts from the stored stock and writes the result to both places: a stored 3 becomes 2 in
    // the store and in the counter.
    const int left = PlayerPrefsManager::GetBonusAmount(bonus) - 1;
    PlayerPrefsManager::SetBonusAmount(bonus, left);
    counterOf(bonus) = left;
    refreshBar(bonus);
}

// --- Bonuses -----------------------------------------------------------------------------------------

void BonusManager::Autodock() {
    Game* board = gameManager.get();
    if (!board || !dropIsOpen() || numAutodock <= 0 || autoDockInProgress) {
        return;
    }
    // Blocks the other three bonuses and a second autodock until the flag is reset.
    autoDockInProgress = true;
    consumeUse(BonusKind::autodock);

    // A swap or a turn still moving would carry its piece off again: they end here, and the
    // pieces may move again once they stand in their lanes.
    for (int i = 0; i < 4; ++i) {
        if (Tetromino* piece = board->kinoAt(i)) {
            piece->standUpright();
            Transform& tf = piece->transform();
            // Slot i belongs to lane i. Only x is corrected and the height is kept, so a piece
            // goes on falling from where it was.
            const float lane = static_cast<float>(board->proteinPositions[static_cast<size_t>(i)]);
            if (tf.position().x != lane) {
                tf.setPosition(Vec3{lane, tf.position().y, 0.0f});
            }
        }
    }
    // Despite its name, true means that no swap is moving and a new one may start;
    // ReduceComplexity reads it the same way.
    board->isSwapActive = true;
    board->ResetSwapSelection();

    hideScoreLine();
    board->isTwoFingersSwap = false;

    const UIController* screen = uiController.get();
    // The level screen's number comes first; the board's own is the fallback when no screen is
    // assigned.
    const int sub = screen ? screen->subLevelNumber : board->subLevel();
    for (int i = 0; i < 4; ++i) {
        Tetromino* piece = board->kinoAt(i);
        if (!piece) {
            continue;
        }
        // Commits the piece. This runs after the loop above, so all four already stand in their
        // lanes when neighbours are looked up. With slot 0 committed, dropIsOpen turns false for
        // the rest of this drop.
        piece->playerHasDecided = true;
        piece->FindNeighbors();
        piece->SwapSpritesForConnection();
        // Outside sub-levels 1 to 3 the pieces are committed too, but keep the falling speed they
        // had.
        if (sub >= 1 && sub <= 3) {
            piece->fallingSpeed = Game::kCommittedSpeed;
        }
        piece->setAlpha(1.0f);
    }
    logInfo("Autodock Done");
}

void BonusManager::GetRidOfLine() {
    // Only an open drop can drain the score: on a committed drop, or between rounds, the line
    // already costs nothing, and a use spent there would buy nothing.
    if (isDeletedLine || autoDockInProgress || numNoLine <= 0 || !dropIsOpen()) {
        return;
    }
    // Makes a second press on the same drop return at the guard above, before another use is
    // taken.
    isDeletedLine = true;
    consumeUse(BonusKind::noLine);
    hideScoreLine();
    logInfo("Line Deleted");
}

void BonusManager::ReduceComplexity() {
    Game* board = gameManager.get();
    const int d = bonus_detail::storedDifficulty();
    // Leaves at least one protein to dock. With d = 4, removals pass at counts 0, 1 and 2 and stop
    // at 3, since 3 >= 4 - 1; with d = 2 only one passes, and with d = 1 none. deletedProteinIndex
    // also caps the round at three.
    if (!board || !dropIsOpen() || numEasier < 1 || autoDockInProgress || d < 2 ||
        numProteinsDeleted >= d - 1 || deletedProteinIndex <= 0) {
        return;
    }
    // The key is replaced where it stands: not while a swap moves it or a group move holds it.
    if (!board->isSwapActive || board->isTwoFingersSwap) {
        return;
    }
    // Removals go through the slots from 0 upwards, so the count so far is also the index of the
    // next protein and its key.
    const int k = numProteinsDeleted;
    const auto slot = static_cast<size_t>(k);
    Engine& e = engine();

    // 1-2. The protein becomes a full filler base.
    if (GameObject* protein = board->ProteinPieces[slot].get()) {
        // The board has to clear its record of the base while the object still exists, so this
        // comes before destroy.
        if (auto* base = protein->getComponent<ProteinBase>()) {
            board->ClearProteinBase(*base);
        }
        e.destroy(protein);
    }
    const float lane = static_cast<float>(board->proteinPositions[slot]);
    if (auto filler = instantiate(Game::kProteinFull, Vec3{lane, Game::kProteinY, 0.0f}, 0.0f); filler.ok()) {
        GameObject* base = filler.value();
        base->setName(base->name() + "(Clone)");
        board->ProteinPieces[slot] = base;
        board->proteinTypes[slot] = 0;
        if (auto* protein = base->getComponent<ProteinBase>()) {
            board->UpdateProteinBase(*protein);
        }
        if (GameObject* parent = board->proteinParent.get()) {
            base->transform().setParent(&parent->transform());
        }
    } else {
        logError(filler.error());
    }

    // 3-4. Its key becomes an empty piece at the key's place.
    Vec3 at{lane, Game::kSpawnY, 0.0f};
    if (Tetromino* key = board->kinoAt(k)) {
        at = key->transform().position();
        // The key leaves the grid before it is destroyed, and its slot is emptied below, so a
        // failed spawn leaves no reference to the old key there.
        board->ClearGrid(*key);
        e.destroy(&key->gameObject());
    }
    board->AllKinos[slot].reset();
    if (auto spawned = instantiate(Game::kEmpty, Vec3{at.x, at.y, 0.0f}, 0.0f); spawned.ok()) {
        GameObject* empty = spawned.value();
        empty->setName("Empty(Clone)");
        empty->setTag("WrongKino");
        if (auto* piece = empty->getComponent<Tetromino>()) {
            board->UpdateGrid(*piece);
        }
        board->AllKinos[slot] = empty;
        // With d = 3 the first removal (k = 0) goes to index 1 and the second to index 2; with d =
        // 4 they go to 0 and 1. A d above 4 can make the index negative, and then nothing is
        // stored.
        const int wrongSlot = 4 - d + k;
        if (wrongSlot >= 0) {
            // Grows the list just far enough to hold the index; entries already in it stay.
            if (static_cast<size_t>(wrongSlot) >= board->WrongKinos.size()) {
                board->WrongKinos.resize(static_cast<size_t>(wrongSlot) + 1);
            }
            board->WrongKinos[static_cast<size_t>(wrongSlot)] = empty;
        }
    } else {
        logError(spawned.error());
    }
    // The neighbours of the new empty piece round their ends towards it.
    for (int i = 0; i < 4; ++i) {
        if (Tetromino* piece = board->kinoAt(i)) {
            piece->FindNeighbors();
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (Tetromino* piece = board->kinoAt(i)) {
            piece->SwapSpritesForConnection();
        }
    }

    // 5-6.
    numProteinsDeleted += 1;
    deletedProteinIndex -= 1;
    consumeUse(BonusKind::easier);
}

void BonusManager::SlowDown() {
    Game* board = gameManager.get();
    if (!board || !dropIsOpen() || numSlow <= 0 || autoDockInProgress || isSlowedDown) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (Tetromino* piece = board->kinoAt(i)) {
            // Reaches only the pieces that exist now; the flag set below covers pieces that start
            // later.
            piece->fallingSpeed = kSlowSpeed;
        }
    }
    consumeUse(BonusKind::slow);
    isSlowedDown = true;
}

// --- Purchases ---------------------------------------------------------------------------------------

void BonusManager::DepleteQuarks(int QuarkAmount) {
    // The amount serves as both price and bonus code: 20 selects noLine and costs 20 quarks. A
    // negative result means that no bonus matches.
    const int which = UIController::bonusOfCode(QuarkAmount);
    const int balance = PlayerPrefsManager::GetQuarks();
    if (which < 0) {
        logWarning("BLOCKS: [BonusManager] DepleteQuarks with " + std::to_string(QuarkAmount) +
                   " quarks: no bonus has that price (10, 20, 30, 40); nothing bought, nothing taken");
        say("Nothing bought: no bonus costs " + std::to_string(QuarkAmount) + " quarks. Your " +
            std::to_string(balance) + " quarks are kept.");
        return;
    }
    const auto bonus = static_cast<BonusKind>(which);
    // A balance equal to the price is enough and leaves 0.
    if (balance < QuarkAmount) {
        say("Not enough quarks: " + displayName(bonus) + " costs " + std::to_string(QuarkAmount) +
            ", you have " + std::to_string(balance) + ". Dock proteins and answer questions to earn more.");
        return;
    }
    // With 45 quarks, buying noLine at 20 leaves 25, and a stock of 1 becomes 2. The store and the
    // counter are both written before the screen is refreshed.
    PlayerPrefsManager::SetQuarks(balance - QuarkAmount);
    const int stock = PlayerPrefsManager::GetBonusAmount(bonus) + 1;
    PlayerPrefsManager::SetBonusAmount(bonus, stock);
    counterOf(bonus) = stock;
    // The board counts its quarks in memory and stores that count at its next award.
    if (Game* board = gameManager.get()) {
        board->quarks = PlayerPrefsManager::GetQuarks();
    }
    if (UIController* screen = uiController.get()) {
        screen->UpdateBonusAmounts(QuarkAmount);
        screen->InitializeBonusButtons();
        screen->BonusActivationCheck();
    }
    say("You bought 1 " + displayName(bonus) + " for " + std::to_string(QuarkAmount) + " quarks. You have " +
        std::to_string(stock) + " now.");
    refreshShop();
}

void BonusManager::giveDemoPowerUps() {
    logInfo("Giving power ups");
    // Sets the stocks and does not add to them, so a stock of 5 drops to 2. No quarks are taken.
    numSlow = numNoLine = numEasier = numAutodock = 2;
    for (BonusKind bonus : bonus_detail::kShopRows) {
        PlayerPrefsManager::SetBonusAmount(bonus, 2);
    }
    if (UIController* screen = uiController.get()) {
        for (BonusKind bonus : bonus_detail::kShopRows) {
            screen->UpdateBonusAmounts(codeOf(bonus));
        }
        screen->InitializeBonusButtons();
    }
}

// --- Shop ----------------------------------------------------------------------------------------------

void BonusManager::say(const std::string& text) {
    if (ui::Text* message = shopMessage.get()) {
        message->setText(text);
    }
}

void BonusManager::refreshShop() {
    if (ui::Text* balance = shopQuarksText.get()) {
        balance->setText(std::to_string(PlayerPrefsManager::GetQuarks()));
    }
    if (UIController* screen = uiController.get()) {
        for (BonusKind bonus : bonus_detail::kShopRows) {
            screen->UpdateBonusAmounts(codeOf(bonus));
        }
    }
    for (BonusKind bonus : bonus_detail::kShopRows) {
        const auto row = static_cast<size_t>(rowOf(bonus));
        // The buy button and the locked note are opposites: a row shows one or the other.
        const bool offered = Game::isDebug || PlayerPrefsManager::IsBonusUnlocked(bonus);
        // The lists are authored and may be shorter than four; rows past the end are skipped.
        if (row < shopBuyButtons.size()) {
            if (ui::Button* buy = shopBuyButtons[row].get()) {
                buy->gameObject().setActive(offered);
            }
        }
        if (row < shopLockedNotes.size()) {
            if (GameObject* note = shopLockedNotes[row].get()) {
                note->setActive(!offered);
            }
        }
    }
}

void BonusManager::OpenShop() {
    refreshShop();
    say("Tap Buy to add one use of a bonus.");
    if (GameObject* panel = shopPanel.get()) {
        panel->setActive(true);
    }
    // A second open must not save the scale again. After opening at scale 1 the clock is at 0;
    // saving that 0 would make CloseShop leave the game standing still.
    if (!m_shopOpen) {
        m_timeScaleBeforeShop = engine().clock().timeScale();
        engine().clock().setTimeScale(0.0f);
        m_shopOpen = true;
    }
}

void BonusManager::CloseShop() {
    // The panel is hidden even if OpenShop never ran, while the clock is touched only when this
    // component stopped it.
    if (GameObject* panel = shopPanel.get()) {
        panel->setActive(false);
    }
    if (m_shopOpen) {
        engine().clock().setTimeScale(m_timeScaleBeforeShop);
        m_shopOpen = false;
    }
}

} // namespace qv::blocks
