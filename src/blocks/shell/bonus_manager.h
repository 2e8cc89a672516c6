#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::blocks {

class Game;
class UIController;

/// The bonuses of the falling-block game, one per level scene beside the board. This holds the
/// round flags the board reads and resets: the flags say which bonus acts on the current drop or
/// round. Nothing here sets them yet (buying and applying bonuses comes later), so in play every
/// flag stays off and `numProteinsDeleted` stays 0.
///
/// The board (`Game`) resets the flags when it spawns a round (`numProteinsDeleted` 0,
/// `isSlowedDown`, `autoDockInProgress`, `isDeletedLine` false, `deletedProteinIndex` 3) and when
/// a failed drop is replaced (`isSlowedDown`, `isDeletedLine`, `autoDockInProgress` false; the
/// removals are kept). It reads `numProteinsDeleted` when it spawns a drop and to allow group
/// moves, `isDeletedLine` to stop the target score draining, `isSlowedDown` for new pieces.
class BonusManager : public Component {
public:
    static void reflect(ComponentBuilder<BonusManager>& b);

    // --- Authored --------------------------------------------------------------------------------
    /// The level screen whose bonus buttons are refreshed (scene reference).
    Ref<UIController> uiController;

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

    /// Finds the board, resets the removal counters and reads the four stocks.
    void onStart() override;
};

} // namespace qv::blocks
