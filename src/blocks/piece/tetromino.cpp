/*
 * Runs a single piece from its start to its removal. onStart looks up the collaborators, and the
 * fourth piece to start links the whole drop. From then on update() commits, drops and lands the
 * piece, and the last landing hands the drop to Game::DeleteDocked. Pointer events run beside this
 * and share the selection on the board (isFirstClick, FirstKino, SecondKino, Pos1, Pos2), while
 * Rotating and the board's isSwapActive hold back steps that must not overlap with a turn or a
 * swap. After the verdict the board calls ClearWrongKinos, whose flight ends in Destroyer.
 */
#include "blocks/piece/tetromino.h"

#include "blocks/board/game.h"
#include "blocks/shell/bonus_manager.h"
#include "blocks/shell/player_prefs_manager.h"
#include "blocks/shell/swipe_gestures.h"
#include "blocks/shell/ui_controller.h"
#include "platform/audio/sound_player.h"
#include "platform/core/log.h"
#include "platform/input/input_service.h"
#include "platform/physics/collider2d.h"
#include "platform/physics/physics_service.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/tween/tween.h"

#include <cmath>

namespace qv::blocks {

QV_REGISTER_COMPONENT(Tetromino);

namespace {

/// How far from a whole turn a tweened angle may be and still count as exactly upright.
constexpr float kPieceTurnTolerance = 0.01f;
/// A tap turns the piece when it lifts within this time after it went down.
constexpr float kPieceTapWindow = 0.3f;
/// Taps right after a swap are ignored for this long.
constexpr float kPieceAfterSwap = 0.2f;

/// Charge glyphs ("Charge" children of the minos) are kept upright so that a turned "−" never
/// reads as a bar.
void pieceStraightenCharges(GameObject& piece) {
    // The glyphs sit two levels down, below the minos. Their world rotation is set, not the local
    // one, so they stand upright whatever angle the piece has.
    for (Transform* mino : piece.transform().children()) {
        for (Transform* glyph : mino->children()) {
            if (glyph->gameObject().name() == "Charge") {
                glyph->setRotation(0.0f);
            }
        }
    }
}

// Looks at direct children and returns the first match, or null; callers store the result in a Ref
// that may stay empty.
GameObject* pieceChildNamed(GameObject& piece, const char* name) {
    for (Transform* child : piece.transform().children()) {
        if (child->gameObject().name() == name) {
            return &child->gameObject();
        }
    }
    return nullptr;
}

} // namespace

// Tweens name their completion handler by string, as with "Destroyer" and
// "CheckRotationwithTween", so renaming one of these ops means changing the matching onComplete
// call as well.
void Tetromino::reflect(ComponentBuilder<Tetromino>& b) {
    b.field("allowRotation", &Tetromino::allowRotation)
        .field("limitRotation", &Tetromino::limitRotation)
        .field("au_rotate", &Tetromino::au_rotate)
        .op("CheckRotationwithTween", &Tetromino::CheckRotationwithTween)
        .op("Destroyer", &Tetromino::Destroyer)
        .op("FindNeighbors", &Tetromino::FindNeighbors)
        .op("SwapSpritesForConnection", &Tetromino::SwapSpritesForConnection);
}

int Tetromino::subLevel() const {
    const UIController* flow = uiController.get();
    // The fallback of 1 lies in the range 1 to 3, so a scene without a level flow still gets the
    // fast fall after a commit.
    return flow ? flow->subLevelNumber : 1;
}

// Brings the rotation into one turn, so -90 reads as 270, and then cuts off the fraction. The cut
// matters near a whole turn: 359.9 becomes 359, which orientation() calls sideways and
// Game::DeleteDocked rejects.
int Tetromino::angle() const {
    float a = std::fmod(transform().rotation(), 360.0f);
    if (a < 0.0f) {
        a += 360.0f;
    }
    // fmod of a value a hair below 0 can come back as 360 after the shift.
    if (a >= 360.0f) {
        a -= 360.0f;
    }
    return static_cast<int>(a);
}

int Tetromino::orientation() const {
    const int a = angle();
    if (a == 0) {
        return 0;
    }
    // Anything other than exactly 0 or 180 counts as sideways, including angles passed through
    // during a turn.
    return a == 180 ? 1 : 2;
}

bool Tetromino::isEmptyPiece() const { return gameObject().name() == "Empty(Clone)"; }

void Tetromino::setAlpha(float alpha) {
    for (SpriteRenderer* sprite : gameObject().getComponentsInChildren<SpriteRenderer>(true)) {
        Color c = sprite->color();
        c.a = alpha;
        sprite->setColor(c);
    }
}

// The piece in slot 0 does the work that a drop needs once, on the shared target text and score
// line.
bool Tetromino::isSlotZero() const {
    const Game* board = GameManager.get();
    return board && board->AllKinos[0].get() == &gameObject();
}

void Tetromino::onStart() {
    Engine& e = engine();
    if (GameObject* board = e.findWithTag("GameController")) {
        GameManager = board->getComponent<Game>();
    }
    _doubleTapTimeD = e.clock().time();
    if (GameObject* swipe = e.findWithTag("SwipeController")) {
        swipeController = swipe->getComponent<SwipeGestures>();
    }
    if (GameObject* flow = e.findWithTag("UIController")) {
        uiController = flow->getComponent<UIController>();
    }
    position1 = e.findWithTag("Bin");

    fallSpeed = 1.0f;
    fallingSpeed = PlayerPrefsManager::GetSpeed();
    Game* board = GameManager.get();
    // A running slow-down overrides the saved speed for newly started pieces too.
    if (board && board->bonusManager && board->bonusManager->isSlowedDown) {
        fallingSpeed = 0.5f;
    }
    neighborLeft.reset();
    neighborRight.reset();
    // Pieces that cannot turn leave these four refs empty, and ActivateConnection then passes over
    // them.
    if (allowRotation) {
        leftRound = pieceChildNamed(gameObject(), "11_Alt");
        leftConnect = pieceChildNamed(gameObject(), "11");
        rightRound = pieceChildNamed(gameObject(), "15_Alt");
        rightConnect = pieceChildNamed(gameObject(), "15");
    }
    pieceStraightenCharges(gameObject());
    // Pointer events that arrive before this point are ignored by onPointerOver, as the
    // collaborators are not known yet.
    m_started = true;

    if (!board) {
        return;
    }
    board->kinoInitializationCounter += 1;
    // Linking waits for the fourth piece because joining ends also switches sprites on the
    // neighbours, and those look up their end sprites in their own onStart. The board resets the
    // counter for a new drop.
    if (board->kinoInitializationCounter == 4 && static_cast<int>(PlayerPrefsManager::GetDifficulty()) > 1) {
        for (int i = 0; i < 4; ++i) {
            Tetromino* kino = board->kinoAt(i);
            const GameObject* piece = board->AllKinos[static_cast<size_t>(i)].get();
            logInfo(gameObject().tag() + " Kino has null?: " + (piece ? piece->name() : std::string("null")));
            if (kino) {
                kino->FindNeighbors();
            }
        }
        for (int i = 0; i < 4; ++i) {
            if (Tetromino* kino = board->kinoAt(i)) {
                kino->SwapSpritesForConnection();
            }
        }
    }
}

// The shared part of a keyboard commit: it ends two-finger swapping, stops the pulse of the target
// text at normal size and hides the score line. Pieces outside slot 0 change nothing here.
void Tetromino::commitAtSlotZero() {
    Game* board = GameManager.get();
    if (!board || !isSlotZero()) {
        return;
    }
    board->isTwoFingersSwap = false;
    if (GameObject* text = board->targetScoreText.get()) {
        text->transform().setLocalScale(Vec2{1.0f, 1.0f});
    }
    if (GameObject* line = board->scoreLine.get()) {
        line->setActive(false);
        if (auto* sprite = line->getComponent<SpriteRenderer>()) {
            sprite->setColor(Color{1.0f, 1.0f, 1.0f, 0.0f});
        }
    }
}

void Tetromino::update() {
    Game* board = GameManager.get();
    if (!board) {
        return;
    }
    Engine& e = engine();
    Transform& tf = transform();

    // 1. Commit at the decision line.
    if (tf.position().y <= Game::kDecisionLine && !playerHasDecided) {
        playerHasDecided = true;
        const int sub = subLevel();
        if (sub >= 1 && sub <= 3) {
            fallingSpeed = Game::kCommittedSpeed;
        }
        if (isSlotZero()) {
            board->isTwoFingersSwap = false;
            if (GameObject* text = board->targetScoreText.get()) {
                text->transform().setLocalScale(Vec2{1.0f, 1.0f});
            }
            if (GameObject* line = board->scoreLine.get()) {
                line->setActive(false);
                if (board->ScoreLineAnimation) {
                    if (auto* sprite = line->getComponent<SpriteRenderer>()) {
                        sprite->setColor(Color{1.0f, 1.0f, 1.0f, 0.0f});
                    }
                }
            }
        }
    }

    // 2. Fall; below the decision line every step is checked and registered, or the piece lands.
    if (CanMove && board->isSwapActive) {
        const Vec3 p = tf.position();
        // At the committed speed of 18, a frame of 0.02 seconds moves the piece 0.36 cells.
        tf.setPosition(Vec3{p.x, p.y - fallingSpeed * e.clock().deltaTime(), p.z});
        // While a turn is being animated the minos stand between cells, so neither the landing
        // test nor the grid update runs until it ends.
        if (!Rotating && tf.position().y <= Game::kDecisionLine) {
            if (CheckIsValidPosition()) {
                board->UpdateGrid(*this);
            } else {
                const Vec3 at = tf.position();
                const Vec2 cell = Game::Round(Vec2{at.x, at.y});
                // The step has already gone too far, so the piece is set one row up: blocked at
                // cell y = 1, it comes to rest at y = 2. Rounding also puts it back on whole
                // cells.
                tf.setPosition(Vec3{cell.x, cell.y + 1.0f, 0.0f});
                CanMove = false;
                // A key marks the drop as touched, while another piece lowers the wrong count. The
                // total goes down for both, and the checks above 0 keep the counters from turning
                // negative.
                if (isCorrect) {
                    board->CorrectTouched = true;
                } else if (board->NumWrongKinos > 0) {
                    board->NumWrongKinos -= 1;
                }
                if (board->NumAllKinos > 0) {
                    board->NumAllKinos -= 1;
                }
                // The piece stands in its landed cells now, not one step below them.
                board->UpdateGrid(*this);
                // Holds for the last piece to land. It must follow UpdateGrid, because
                // DeleteDocked reads this piece's cells from the grid.
                if (board->NumWrongKinos == 0 && board->CorrectTouched && board->NumAllKinos == 0) {
                    board->DeleteDocked();
                }
                // Ends the per-frame work of a landed piece; the board still calls its methods,
                // such as angle() and ClearWrongKinos().
                setEnabled(false);
                return;
            }
        }
    }

    // 3. Keyboard commit.
    CheckUserInput();

    // 4. A release away from every piece ends the selection.
    if (const InputService* input = e.service<InputService>()) {
        // Pos1 at 0 is taken as no selection, which works because the lanes start at x = 2.
        if (input->buttonWentUp(PointerButton::Primary) && !isInside && board->Pos1 != 0.0f) {
            board->ResetSwapSelection();
        }
    }
}

// Stops at the first mino that is outside or blocked. Without a board every position passes.
bool Tetromino::CheckIsValidPosition() {
    Game* board = GameManager.get();
    if (!board) {
        return true;
    }
    for (Transform* mino : transform().children()) {
        const Vec3 p = mino->position();
        const Vec2 cell = Game::Round(Vec2{p.x, p.y});
        if (!board->CheckIsInsideGrid(cell)) {
            return false;
        }
        if (GameObject* held = board->GetTransfromAtGridPosition(cell)) {
            // The grid still holds this piece's cells from its last step, so a mino with the same
            // parent must not count as an obstacle; otherwise the piece would block itself.
            if (held->transform().parent() != &transform()) {
                return false;
            }
        }
    }
    return true;
}

void Tetromino::CheckUserInput() {
    if (!fall_down) {
        return;
    }
    Game* board = GameManager.get();
    // The request stays set while a swap runs and is carried out on the first frame after it.
    if (!board || !board->isSwapActive) {
        return;
    }
    playerHasDecided = true;
    commitAtSlotZero();
    const int sub = subLevel();
    if (sub >= 1 && sub <= 3) {
        fallingSpeed = Game::kCommittedSpeed;
    }
    // The piece may have been picked and be half transparent at this moment.
    setAlpha(1.0f);
    fall_down = false;
}

void Tetromino::FindNeighbors() {
    Game* board = GameManager.get();
    if (!board) {
        return;
    }
    // Lanes are 5 apart and x is truncated to a whole number. A piece at 7 links to those at 2 and
    // 12, while one in motion at 8.4 counts as 8 and matches neither.
    const int own = static_cast<int>(transform().position().x);
    for (int i = 0; i < 4; ++i) {
        Tetromino* other = board->kinoAt(i);
        if (!other) {
            continue;
        }
        const int x = static_cast<int>(other->transform().position().x);
        if (own - 5 == x) {
            neighborLeft = other;
        } else if (own + 5 == x) {
            neighborRight = other;
        }
    }
    // A piece moved into an outer lane may still hold a link from its former lane, and the loop
    // does not clear it.
    if (own == 2) {
        neighborLeft.reset();
    }
    if (own == 17) {
        neighborRight.reset();
    }
}

// Left and right are the piece's own sides, not the board's. Codes 1, 2, 4 and 5 change one end
// and leave the other as it was, so a piece can be updated from both neighbours in turn.
void Tetromino::ActivateConnection(int typeOfConnection) {
    // Exactly one of the two sprites of an end is shown; a missing one is skipped.
    const auto setEnd = [](const Ref<GameObject>& round, const Ref<GameObject>& join, bool joined) {
        if (GameObject* r = round.get()) {
            r->setActive(!joined);
        }
        if (GameObject* j = join.get()) {
            j->setActive(joined);
        }
    };
    switch (typeOfConnection) {
    case 0:
        setEnd(leftRound, leftConnect, false);
        setEnd(rightRound, rightConnect, false);
        break;
    case 1:
        setEnd(rightRound, rightConnect, true);
        break;
    case 2:
        setEnd(leftRound, leftConnect, true);
        break;
    case 3:
        setEnd(leftRound, leftConnect, true);
        setEnd(rightRound, rightConnect, true);
        break;
    case 4:
        setEnd(rightRound, rightConnect, false);
        break;
    case 5:
        setEnd(leftRound, leftConnect, false);
        break;
    default:
        break;
    }
}

// Settles both this piece's ends and the neighbours' ends that face it. It is run for all four
// slots, so a case passed over here is settled by the neighbour's own call.
void Tetromino::SwapSpritesForConnection() {
    if (static_cast<int>(PlayerPrefsManager::GetDifficulty()) <= 1) {
        return;
    }
    Tetromino* right = neighborRight.get();
    Tetromino* left = neighborLeft.get();
    const bool rightCounts = right && !right->isEmptyPiece();
    const bool leftCounts = left && !left->isEmptyPiece();

    if (isEmptyPiece() || orientation() == 2) {
        if (!isEmptyPiece()) {
            ActivateConnection(0);
        }
        if (rightCounts) {
            // The right neighbour shows us its own left end when upright and its right end when
            // flipped, so codes 5 and 4 round the end that faces us. The left neighbour below is
            // the mirror case.
            if (right->orientation() == 0) {
                right->ActivateConnection(5);
            } else if (right->orientation() == 1) {
                right->ActivateConnection(4);
            }
        }
        if (leftCounts) {
            if (left->orientation() == 0) {
                left->ActivateConnection(4);
            } else if (left->orientation() == 1) {
                left->ActivateConnection(5);
            }
        }
        return;
    }

    const bool upright = orientation() == 0;
    // The piece's own right side faces the board's right when upright, its left when flipped.
    if (rightCounts) {
        // A sideways neighbour matches neither branch; its own call rounds the end facing it. For
        // a flipped piece beside an upright one, both get code 2: this piece's left end and the
        // neighbour's left end meet.
        if (right->orientation() == 0) {
            ActivateConnection(upright ? 1 : 2);
            right->ActivateConnection(2);
        } else if (right->orientation() == 1) {
            ActivateConnection(upright ? 1 : 2);
            right->ActivateConnection(1);
        }
    } else if (!right) {
        ActivateConnection(upright ? 4 : 5);
    }
    if (leftCounts) {
        if (left->orientation() == 0) {
            ActivateConnection(upright ? 2 : 1);
            left->ActivateConnection(1);
        } else if (left->orientation() == 1) {
            ActivateConnection(upright ? 2 : 1);
            left->ActivateConnection(2);
        }
    } else if (!left) {
        ActivateConnection(upright ? 5 : 4);
    }
}

void Tetromino::onPointerOver() {
    if (!m_started) {
        return;
    }
    isInside = true;
    selectionSteps();
}

void Tetromino::onPointerExit() { isInside = false; }

void Tetromino::selectionSteps() {
    Game* board = GameManager.get();
    const InputService* input = engine().service<InputService>();
    if (!board || !input) {
        return;
    }
    if (!board->isSwapActive || board->isTwoFingersSwap || Rotating) {
        return;
    }
    const Vec2 cell = board->mouse_pos;
    // Picking is limited to rows 8 to 29 and columns 0 to 19, on pieces not yet committed.
    if (input->buttonHeld(PointerButton::Primary) && cell.y >= 8.0f && cell.y < 30.0f && cell.x >= 0.0f &&
        cell.x < 20.0f && !playerHasDecided) {
        // A swap has to begin on a key, but it may end on any piece.
        if (board->isFirstClick && gameObject().compareTag("CorrectKino")) {
            board->Pos1 = transform().position().x;
            board->FirstKino = this;
            setAlpha(0.5f);
            board->isFirstClick = false;
        } else if (!board->isFirstClick) {
            board->Pos2 = transform().position().x;
            board->SecondKino = this;
            // Reached on each frame the button stays down after the first pick, so SwapKinos can
            // also be called with the first piece as the second.
            board->SwapKinos();
        }
    }
    // Must not return here: the same release can also be the end of a tap, which RotationFunction
    // checks next.
    if (input->buttonWentUp(PointerButton::Primary)) {
        board->ResetSwapSelection();
    }
    if (!Rotating && transform().position().y >= Game::kDecisionLine && !playerHasDecided &&
        board->isSwapActive) {
        RotationFunction();
    }
}

void Tetromino::RotationFunction() {
    Game* board = GameManager.get();
    Engine& e = engine();
    const InputService* input = e.service<InputService>();
    if (!board || !input) {
        return;
    }
    const SwipeGestures* swipe = swipeController.get();
    const bool keyboard = swipe && swipe->Control == SwipeGestures::Keyboard;
    const float now = e.clock().time();
    if (!keyboard) {
        // front() needs at least one touch.
        if (input->touchCount() == 0) {
            return;
        }
        const Touch& touch = input->touches().front();
        if (touch.phase == TouchPhase::Began) {
            if (PhysicsService* physics = e.service<PhysicsService>()) {
                // The tap timer starts when any collider lies under the touch; that the pointer is
                // over this piece follows from the caller.
                if (physics->overlapPoint(input->screenToWorld(touch.position))) {
                    _doubleTapTimeD = now;
                }
            }
        } else if (touch.phase == TouchPhase::Ended) {
            // Both limits are strict. A touch that began at 5.0 turns the piece when it lifts at
            // 5.25 but not at 5.3; after a swap at 5.1, the lift at 5.25 is ignored as well.
            if (now < _doubleTapTimeD + kPieceTapWindow && now > board->timeSinceSwapped + kPieceAfterSwap &&
                allowRotation) {
                turn();
            }
        }
    } else {
        if (input->buttonWentDown(PointerButton::Secondary) && allowRotation) {
            turn();
        }
        isRotating = false;
    }
}

void Tetromino::turn() {
    SoundPlayer* sound = getComponent<SoundPlayer>();
    const auto playRotate = [&] {
        if (sound && !au_rotate.empty()) {
            sound->setClip(au_rotate);
            sound->play();
        }
    };
    // The limited piece goes from 0 to 90 and back, with the sound on the way out. Rotating stays
    // false on this path and no completion handler runs.
    if (limitRotation) {
        if (angle() >= 90) {
            Tween::rotateBy(gameObject(), -90.0f, 0.1f, Ease::Linear);
        } else {
            playRotate();
            Tween::rotateBy(gameObject(), 90.0f, 0.1f, Ease::Linear);
        }
        return;
    }
    playRotate();
    // Set before the tween so that landing and selection are held off from this frame on;
    // CheckRotationwithTween clears it. Free turns pass through 270, 180 and 90 back to 0.
    Rotating = true;
    Tween::rotateBy(gameObject(), -90.0f, 0.1f, Ease::Linear).onComplete(*this, "CheckRotationwithTween");
}

void Tetromino::CheckRotationwithTween() {
    const float a = transform().localRotation();
    // Snaps to exactly 0 when the tween ends a hair off a whole turn. Left at 359.995, the angle
    // would truncate to 359 and the piece would count as sideways, both for its ends and in the
    // docking verdict.
    if (std::fabs(a - 360.0f) < kPieceTurnTolerance || std::fabs(a) < kPieceTurnTolerance ||
        std::fabs(a + 360.0f) < kPieceTurnTolerance) {
        transform().setLocalRotation(0.0f);
    }
    pieceStraightenCharges(gameObject());
    if (Game* board = GameManager.get()) {
        // The turn changes the facing of this piece's ends, so the links and sprites of the whole
        // drop are worked out again, after the angle has been snapped.
        for (int i = 0; i < 4; ++i) {
            if (Tetromino* kino = board->kinoAt(i)) {
                kino->FindNeighbors();
            }
        }
        for (int i = 0; i < 4; ++i) {
            if (Tetromino* kino = board->kinoAt(i)) {
                kino->SwapSpritesForConnection();
            }
        }
    }
    Rotating = false;
}

void Tetromino::standUpright() {
    Tween::cancelAll(gameObject());
    transform().setLocalRotation(0.0f);
    pieceStraightenCharges(gameObject());
    // Cleared here without relying on the cancelled turn's completion handler; if Rotating stayed
    // set, update() would not test for landing.
    Rotating = false;
    isRotating = false;
}

// The tween runs from a given x to where the piece stands. The current position is therefore saved
// first, the piece is moved to the bin's x, and the flight starts from the saved x at unchanged
// height. From x = 7 to a bin at x = 43 is 36 cells, or 2 seconds at 18 cells per second. Without
// a bin, start and end are the same.
void Tetromino::ClearWrongKinos() {
    const Vec3 own = transform().position();
    // The flight starts where the piece stands (its start point was never set before).
    previousPosition = own;
    const GameObject* bin = position1.get();
    const Vec3 binAt = bin ? bin->transform().position() : own;
    target = Vec3{binAt.x, binAt.y, own.z};
    transform().setPosition(Vec3{binAt.x, own.y, own.z});
    AnimateFromPreviousPosition(0);
}

void Tetromino::AnimateFromPreviousPosition(int i) {
    if (i == 0) {
        Tween::moveFromXAtSpeed(gameObject(), previousPosition.x, fallSpeed * Game::kCommittedSpeed,
                                Ease::Linear)
            .onComplete(*this, "Destroyer");
    } else {
        Tween::moveFromYAtSpeed(gameObject(), previousPosition.y, fallSpeed, Ease::Linear);
    }
}

void Tetromino::Destroyer() { engine().destroy(&gameObject()); }

} // namespace qv::blocks
