#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/input/pointer_over.h"
#include "platform/scene/component.h"

#include <string>

namespace qv {
class GameObject;
class SoundPlayer;
} // namespace qv

namespace qv::blocks {

class Game;
class SwipeGestures;
class UIController;

/// A falling piece of the falling-block board, on every piece template: the keys, the decoy and
/// the empty piece. It falls straight down its lane, is committed at the decision line (y = 8) or
/// by the player, lands when its next step is blocked (one step late: it is put back one row
/// above the rounded position where it first overlapped), registers its minos in the board's
/// grid, turns by a quarter on a tap (touch) or the secondary button (keyboard), shows joined or
/// rounded ends towards its neighbours, and after a judgement flies to the bin.
///
/// Collaborators found on start: the board (tag "GameController"), the swipe component (tag
/// "SwipeController", its control scheme; without one, touch), the level flow (tag
/// "UIController"; without one, sub-level 1) and the bin (tag "Bin"). Pointer-over events come
/// from the engine (`PointerOverTarget`): the piece needs a collider covering its minos.
class Tetromino : public Component, public PointerOverTarget {
public:
    static void reflect(ComponentBuilder<Tetromino>& b);

    // --- Authored (template) --------------------------------------------------------------------
    /// The piece can be turned and has end sprites "11", "11_Alt", "15", "15_Alt".
    bool allowRotation = true;
    /// The piece only toggles between 0 and 90 degrees.
    bool limitRotation = false;
    /// Played when the piece turns (clip name, on the piece's `SoundPlayer`).
    std::string au_rotate;

    // --- State ----------------------------------------------------------------------------------
    Ref<SwipeGestures> swipeController;
    /// Game time at which the last touch began on a collider.
    float _doubleTapTimeD = 0.0f;
    /// Fall speed, cells per second ("speed"; 0.5 slowed; 18 once committed in sub-levels 1-3).
    float fallingSpeed = 1.0f;
    /// Factor of the flight to the bin (x 18 cells per second).
    float fallSpeed = 1.0f;
    /// The key of a protein (set at spawn); false for empty pieces and the decoy.
    bool isCorrect = false;
    /// The pointer is over the piece.
    bool isInside = false;
    /// Committed: no more selection, swap or turn.
    bool playerHasDecided = false;
    /// Set by the keyboard rotate command, cleared after a keyboard turn.
    bool isRotating = false;
    /// A free quarter turn is being animated.
    bool Rotating = false;
    /// Commit request of the keyboard.
    bool fall_down = false;
    /// Start point of the flight to the bin: the piece's own position when the flight starts.
    Vec3 previousPosition;
    /// The bin's position, taken when the flight starts.
    Vec3 target;
    /// The object tagged "Bin".
    Ref<GameObject> position1;
    Ref<UIController> uiController;
    Ref<Game> GameManager;
    /// The piece still falls.
    bool CanMove = true;
    Ref<GameObject> leftRound;
    Ref<GameObject> leftConnect;
    Ref<GameObject> rightRound;
    Ref<GameObject> rightConnect;
    Ref<Tetromino> neighborLeft;
    Ref<Tetromino> neighborRight;

    // --- Engine moments -------------------------------------------------------------------------
    void onStart() override;
    /// Commit at the decision line, fall and landing, keyboard commit, release away from pieces.
    void update() override;
    /// Every frame while the pointer is over the piece: selection and swap, then the turn trigger.
    void onPointerOver() override;
    void onPointerExit() override;

    // --- Operations -----------------------------------------------------------------------------
    /// True while no mino is outside the board or on a cell held by another piece or a protein.
    [[nodiscard]] bool CheckIsValidPosition();
    /// The keyboard commit (`fall_down`), waiting while a swap runs.
    void CheckUserInput();
    /// Finds the pieces of the drop in the lanes left and right (none at the board's edges).
    void FindNeighbors();
    /// Joins the ends that face an upright or flipped non-empty neighbour; rounds the others.
    void SwapSpritesForConnection();
    /// 0 both round, 1 right joined, 2 left joined, 3 both joined, 4 right round, 5 left round.
    void ActivateConnection(int typeOfConnection);
    /// The turn trigger (tap or secondary button).
    void RotationFunction();
    /// End of a free quarter turn.
    void CheckRotationwithTween();
    /// Sends the piece to the bin (after a judgement).
    void ClearWrongKinos();
    void AnimateFromPreviousPosition(int i);
    /// End of the flight to the bin: the piece goes.
    void Destroyer();

    /// Rotation about z in [0, 360), truncated.
    [[nodiscard]] int angle() const;
    /// 0 upright, 1 flipped, 2 sideways.
    [[nodiscard]] int orientation() const;
    /// The piece's object is the empty filler ("Empty(Clone)").
    [[nodiscard]] bool isEmptyPiece() const;
    /// Every child sprite of the piece takes this opacity (colours kept).
    void setAlpha(float alpha);
    /// Ends whatever motion the piece is in (a quarter turn, a swap) and stands it upright:
    /// rotation 0, its charge glyphs upright, free to turn again.
    void standUpright();

private:
    [[nodiscard]] int subLevel() const;
    void commitAtSlotZero();
    void turn();
    [[nodiscard]] bool isSlotZero() const;
    void selectionSteps();

    bool m_started = false;
};

} // namespace qv::blocks
