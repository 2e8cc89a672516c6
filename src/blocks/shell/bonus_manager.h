#pragma once

#include "blocks/shell/player_prefs_manager.h"
#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <string>
#include <vector>

namespace qv {
class GameObject;
namespace ui {
class Button;
class Text;
} // namespace ui
} // namespace qv

namespace qv::blocks {

class Game;
class Tetromino;
class UIController;

/// The bonuses of the falling-block game, one per level scene beside the board. Four bonuses help
/// the player dock the current drop; each has a stored unlocked flag and a stored stock of uses,
/// and a use is bought with quarks at the bonus's price, which is also its code on the level
/// screen:
///
///   bonus      code  effect on the current round
///   slow        10   every piece of the drop falls at 0.5 cells per second
///   noLine      20   the score line goes: a piece below it no longer drains the target score
///   easier      30   protein k (k = removals so far) becomes a full filler base and its key an
///                    empty piece: one protein fewer to dock (at most L - 1 per round)
///   autodock    40   every piece stands upright over its own lane and drops fast, so it docks
///
/// Using a bonus (the bonus bar's buttons) applies it when its guard holds and takes one use from
/// the stock; in developer mode (`Game::isDebug`) nothing is taken. A guard that fails does nothing.
/// Slow-down, line removal and autodock act on one drop: a second press on the same drop does
/// nothing and costs nothing, and after a failed drop they are available again. Removals stay for
/// the rest of the round.
///
/// The board (`Game`) resets the round flags when it spawns a round (`numProteinsDeleted` 0,
/// `isSlowedDown`, `autoDockInProgress`, `isDeletedLine` false, `deletedProteinIndex` 3) and when a
/// failed drop is replaced (`isSlowedDown`, `isDeletedLine`, `autoDockInProgress` false; the
/// removals are kept). It reads `numProteinsDeleted` when it spawns a drop and to allow group
/// moves, `isDeletedLine` to stop the target score draining, `isSlowedDown` for new pieces.
///
/// The shop (`OpenShop`, `DepleteQuarks`, `CloseShop`): the game stands still while it is open.
/// Decisions beyond the bonuses themselves:
/// - A purchase with an amount that is no bonus's price takes nothing and says so on screen; so
///   does a purchase the balance cannot pay. Each purchase says what it did in `shopMessage`.
/// - After a purchase the bonus bar shows the new stock at once (a bonus that was out of stock
///   becomes usable), and the board's own quark count follows the store, so that the board's next
///   quark award does not write the spent quarks back.
/// - The shop offers only unlocked bonuses (developer mode: all); `DepleteQuarks` itself, as a
///   binding, does not look at the lock.
/// - An autodock during a swap or a quarter turn ends them where they stand: the pieces are put
///   upright in their lanes and can move again; an easier bonus waits until a swap has finished.
/// - `giveDemoPowerUps` refreshes all four stock texts and the bar, not only the quark text.
class BonusManager : public Component {
public:
    static void reflect(ComponentBuilder<BonusManager>& b);

    /// Price in quarks and code of each bonus.
    static constexpr int kSlowCode = 10;
    static constexpr int kNoLineCode = 20;
    static constexpr int kEasierCode = 30;
    static constexpr int kAutodockCode = 40;
    /// Fall speed of a slowed drop, cells per second.
    static constexpr float kSlowSpeed = 0.5f;

    // --- Authored --------------------------------------------------------------------------------
    /// The level screen whose bonus buttons are refreshed (scene reference).
    Ref<UIController> uiController;
    /// The shop: its panel, the line that says what a purchase did, the balance shown in it, and
    /// per bonus (index slow 0, noLine 1, easier 2, autodock 3) the buy button and a note shown on
    /// the row while the bonus is locked. All optional.
    Ref<GameObject> shopPanel;
    Ref<ui::Text> shopMessage;
    Ref<ui::Text> shopQuarksText;
    std::vector<Ref<ui::Button>> shopBuyButtons = std::vector<Ref<ui::Button>>(4);
    std::vector<Ref<GameObject>> shopLockedNotes = std::vector<Ref<GameObject>>(4);

    // --- Round flags -----------------------------------------------------------------------------
    /// The board on the object tagged "GameController", found on start.
    Ref<Game> gameManager;
    /// An autodock has been applied to the current drop.
    bool autoDockInProgress = false;
    /// The score line has been removed for the current drop.
    bool isDeletedLine = false;
    /// The current drop is slowed; pieces that start meanwhile start slowed too.
    bool isSlowedDown = false;
    /// Proteins removed from the current round (slots 0.. of the board's arrays).
    int numProteinsDeleted = 0;
    /// Removals still allowed in the current round.
    int deletedProteinIndex = 3;
    /// In-memory copies of the four stored stocks, read on start.
    int numAutodock = 0;
    int numEasier = 0;
    int numNoLine = 0;
    int numSlow = 0;

    /// Finds the board, resets the removal counters and reads the four stocks (in developer mode
    /// after topping each up to at least 1, as the level screen does).
    void onStart() override;
    /// Gives the game its time back when the scene goes while the shop is open.
    void onDisable() override;

    // --- Bonuses (bound to the bonus bar) -------------------------------------------------------
    void Autodock();
    void GetRidOfLine();
    void ReduceComplexity();
    void SlowDown();

    // --- Purchases ---------------------------------------------------------------------------------
    /// Buys one use of the bonus whose price is `QuarkAmount` when the stored quarks pay for it.
    void DepleteQuarks(int QuarkAmount);
    /// Every stock (stored and in memory) becomes 2.
    void giveDemoPowerUps();

    // --- Shop ------------------------------------------------------------------------------------
    /// Shows the shop, refreshed, and stops the game's clock until `CloseShop`.
    void OpenShop();
    void CloseShop();
    [[nodiscard]] bool isShopOpen() const { return m_shopOpen; }

    /// The price code of a bonus.
    [[nodiscard]] static int codeOf(PlayerPrefsManager::bonusTypes bonus);
    /// The bonus's name as the player reads it ("Slow down", "No line", "Easier", "Autodock").
    [[nodiscard]] static std::string displayName(PlayerPrefsManager::bonusTypes bonus);
    /// The row of a bonus in the shop and in the level screen's tables (slow 0 ... autodock 3).
    [[nodiscard]] static int rowOf(PlayerPrefsManager::bonusTypes bonus);

private:
    [[nodiscard]] int& counterOf(PlayerPrefsManager::bonusTypes bonus);
    /// The stock taken by one use (nothing in developer mode), and the bar refreshed.
    void consumeUse(PlayerPrefsManager::bonusTypes bonus);
    /// Slot 0 of the drop holds a piece that is not committed.
    [[nodiscard]] bool dropIsOpen() const;
    void hideScoreLine();
    void say(const std::string& text);
    void refreshShop();
    void refreshBar(PlayerPrefsManager::bonusTypes bonus);

    bool m_shopOpen = false;
    float m_timeScaleBeforeShop = 1.0f;
};

} // namespace qv::blocks
