// How the player rearranges a drop before it commits: select a key and slide onto the piece in the
// neighbouring lane to swap the two, or hold the secondary button (the two-finger move) and drag
// sideways to shift the keys of a two- or three-protein round together, lane by lane.

#include "blocks/board/game.h"
#include "blocks/piece/tetromino.h"
#include "blocks/shell/bonus_manager.h"
#include "platform/input/input_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/tween/tween.h"

#include <cmath>

namespace qv::blocks {

namespace {

// Also puts the piece at z 0, whatever depth it had.
void swapsMoveX(GameObject& piece, float dx) {
    const Vec3 p = piece.transform().position();
    piece.transform().setPosition(Vec3{p.x + dx, p.y, 0.0f});
}

// The match is exact, so a piece between two lanes matches neither; an unset reference matches
// nothing.
bool swapsAtX(const Ref<GameObject>& piece, float x) {
    const GameObject* o = piece.get();
    return o && o->transform().position().x == x;
}

} // namespace

// Only neighbouring lanes, exactly 5 units apart, can swap: 7 and 12 do, 2 and 12 do not. A
// refused swap leaves the selection as it was.
void Game::SwapKinos() {
    if (Pos1 == Pos2 || std::fabs(Pos1 - Pos2) != 5.0f) {
        return;
    }
    Tetromino* first = FirstKino.get();
    Tetromino* second = SecondKino.get();
    if (!first || !second) {
        return;
    }
    playSound(au_change);
    // Stays false until ActivateSwap runs at the end of the tween, which keeps a group move from
    // starting in the meantime.
    isSwapActive = false;
    const Vec3 firstPrevious = first->transform().position();
    const Vec3 secondPrevious = second->transform().position();
    // The pieces take their final lanes at once, each keeping its own height. The old positions
    // were read first because the animation slides in from them.
    first->transform().setPosition(Vec3{Pos2, firstPrevious.y, 0.0f});
    second->transform().setPosition(Vec3{Pos1, secondPrevious.y, 0.0f});
    first->setAlpha(1.0f);
    SwapKinosAnimation(*first, firstPrevious, *second, secondPrevious);
    isFirstClick = true;
}

// Both tweens last 0.05 s, so one callback, on the second, is enough to end the swap. It names
// ActivateSwap by string, so the two must be renamed together.
void Game::SwapKinosAnimation(Tetromino& first, Vec3 firstPrevious, Tetromino& second, Vec3 secondPrevious) {
    Tween::moveFromX(first.gameObject(), firstPrevious.x, 0.05f, Ease::Linear);
    Tween::moveFromX(second.gameObject(), secondPrevious.x, 0.05f, Ease::InOutQuint)
        .onComplete(*this, "ActivateSwap");
}

void Game::ActivateSwap() {
    isSwapActive = true;
    timeSinceSwapped = engine().clock().time();
    // Two passes, so that every piece has finished FindNeighbors before the first one runs
    // SwapSpritesForConnection.
    for (int i = 0; i < 4; ++i) {
        if (Tetromino* kino = kinoAt(i)) {
            kino->FindNeighbors();
        }
    }
    for (int i = 0; i < 4; ++i) {
        if (Tetromino* kino = kinoAt(i)) {
            kino->SwapSpritesForConnection();
        }
    }
}

// With both positions at 0, SwapKinos sees them as equal and returns until two new lanes have been
// chosen.
void Game::ResetSwapSelection() {
    Pos1 = 0.0f;
    Pos2 = 0.0f;
    isFirstClick = true;
    if (Tetromino* selected = FirstKino.get()) {
        selected->setAlpha(1.0f);
    }
}

// Pressing the secondary button arms the group move, releasing it ends the move, and every frame
// in between runs stepGroupMove. On the arming frame the drag is still zero, so nothing shifts
// yet.
void Game::HandleTwoFingersMovement() {
    const InputService* input = engine().service<InputService>();
    if (!input) {
        return;
    }
    const BonusManager* bonus = bonusManager.get();
    // The proteins left in the round: level 3 with one deleted gives 2, and the two-key rules
    // apply.
    const int A = difficultyLevel - (bonus ? bonus->numProteinsDeleted : 0);
    const Tetromino* first = kinoAt(0);

    if (input->buttonWentDown(PointerButton::Secondary) && !isTwoFingersSwap && first &&
        !first->playerHasDecided && isSwapActive) {
        size_t next2 = 0;
        size_t next3 = 0;
        for (int i = 0; i < 4; ++i) {
            Tetromino* kino = kinoAt(i);
            if (!kino) {
                continue;
            }
            // One piece already inside, or a round of 1 or 4, ends the whole call, before anything
            // is dimmed or armed.
            if (kino->isInside || A == 1 || A == 4) {
                return;
            }
            GameObject& piece = kino->gameObject();
            if (A == 2 && piece.compareTag("CorrectKino") && next2 < CorrectKinos2.size()) {
                CorrectKinos2[next2++] = &piece;
            } else if (A == 3 && piece.compareTag("CorrectKino") && next3 < CorrectKinos3.size()) {
                CorrectKinos3[next3++] = &piece;
            } else if (A == 3 && piece.compareTag("WrongKino")) {
                wrongKino3 = &piece;
            }
        }
        bool armed = false;
        if (A == 3) {
            // A wrong key in an outer lane means the other three lie side by side: wrong at 2
            // leaves 7, 12 and 17.
            armed = swapsAtX(wrongKino3, 2.0f) || swapsAtX(wrongKino3, 17.0f);
        } else if (A == 2 && CorrectKinos2[0] && CorrectKinos2[1]) {
            // The two keys must be in adjacent lanes, such as 7 and 12, to travel as a block.
            armed = std::fabs(CorrectKinos2[0]->transform().position().x -
                              CorrectKinos2[1]->transform().position().x) == 5.0f;
        }
        if (armed) {
            if (A == 2) {
                for (auto& key : CorrectKinos2) {
                    if (GameObject* o = key.get()) {
                        setKinoAlpha(*o, 0.5f);
                    }
                }
            } else {
                for (auto& key : CorrectKinos3) {
                    if (GameObject* o = key.get()) {
                        setKinoAlpha(*o, 0.5f);
                    }
                }
            }
            isTwoFingersSwap = true;
            mousePosOnTouch = mouse_pos;
        }
    } else if (input->buttonWentUp(PointerButton::Secondary)) {
        if (!isTwoFingersSwap) {
            return;
        }
        // Clears isTwoFingersSwap before the check below, so the release frame makes no further
        // step.
        endGroupMove(A);
    }
    if (isTwoFingersSwap) {
        stepGroupMove();
    }
}

void Game::endGroupMove(int A) {
    isTwoFingersSwap = false;
    mousePosOnTouch = Vec2{};
    if (A == 2) {
        for (auto& key : CorrectKinos2) {
            if (GameObject* o = key.get()) {
                setKinoAlpha(*o, 1.0f);
            }
        }
    } else if (A == 3) {
        for (auto& key : CorrectKinos3) {
            if (GameObject* o = key.get()) {
                setKinoAlpha(*o, 1.0f);
            }
        }
    }
}

// Turns a drag of 2 units or more, measured from the last step, into a shift of one whole lane, 5
// units.
void Game::stepGroupMove() {
    const BonusManager* bonus = bonusManager.get();
    const int A = difficultyLevel - (bonus ? bonus->numProteinsDeleted : 0);
    const float dx = mouse_pos.x - mousePosOnTouch.x;
    if (A == 2) {
        GameObject* a = CorrectKinos2[0].get();
        GameObject* b = CorrectKinos2[1].get();
        if (!a || !b) {
            return;
        }
        const float xa = a->transform().position().x;
        const float xb = b->transform().position().x;
        const float step = dx >= 2.0f ? 5.0f : (dx <= -2.0f ? -5.0f : 0.0f);
        if (step == 0.0f) {
            return;
        }
        // Both keys must have room, or neither moves; the lanes run from 2 to 17.
        if ((step > 0.0f && (xa >= 17.0f || xb >= 17.0f)) || (step < 0.0f && (xa <= 2.0f || xb <= 2.0f))) {
            return;
        }
        // A wrong key in the lane just entered jumps two lanes back, into the one the pair frees.
        // Keys at 7 and 12 moving right end at 12 and 17, and the wrong key at 17 goes to 7.
        for (GameObject* key : {a, b}) {
            swapsMoveX(*key, step);
            const float x = key->transform().position().x;
            if (WrongKinos.size() > 0 && swapsAtX(WrongKinos[0], x)) {
                swapsMoveX(*WrongKinos[0].get(), -2.0f * step);
            } else if (WrongKinos.size() > 1 && swapsAtX(WrongKinos[1], x)) {
                swapsMoveX(*WrongKinos[1].get(), -2.0f * step);
            }
        }
        // Restarts the measurement here, so the next lane needs another 2 units of drag.
        mousePosOnTouch = mouse_pos;
    } else if (A == 3) {
        GameObject* empty = wrongKino3.get();
        if (!empty) {
            return;
        }
        const float xe = empty->transform().position().x;
        float step = 0.0f;
        // The three keys can only move towards the wrong key's outer lane, the one place with room
        // for them.
        if (dx >= 2.0f && xe == 17.0f) {
            step = 5.0f;
        } else if (dx <= -2.0f && xe == 2.0f) {
            step = -5.0f;
        }
        if (step == 0.0f) {
            return;
        }
        for (auto& key : CorrectKinos3) {
            if (GameObject* o = key.get()) {
                swapsMoveX(*o, step);
            }
        }
        // The wrong key crosses to the far side: with step 5 it goes from 17 to 2, while the keys
        // go from 2, 7, 12 to 7, 12, 17.
        swapsMoveX(*empty, -3.0f * step);
        mousePosOnTouch = mouse_pos;
    }
}

} // namespace qv::blocks
