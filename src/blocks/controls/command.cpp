/*
 * Each Execute finds the board anew, through the object tagged GameController, and only sets a
 * flag on its pieces, which act on it themselves. Without a current engine or a board it does
 * nothing.
 */
#include "blocks/controls/command.h"

#include "blocks/board/game.h"
#include "blocks/piece/tetromino.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::blocks::CommandPatternInput {

namespace {

Game* commandBoard() {
    if (!Engine::hasCurrent()) {
        return nullptr;
    }
    GameObject* board = Engine::current().findWithTag("GameController");
    return board ? board->getComponent<Game>() : nullptr;
}

} // namespace

void MoveDown::Execute() {
    gameManager = commandBoard();
    if (!gameManager) {
        return;
    }
    // The four slots are checked one by one, because kinoAt can return null.
    for (int i = 0; i < 4; ++i) {
        if (Tetromino* kino = gameManager->kinoAt(i)) {
            kino->fall_down = true;
        }
    }
}

void Rotate::Execute() {
    gameManager = commandBoard();
    if (!gameManager) {
        return;
    }
    for (int i = 0; i < 4; ++i) {
        if (Tetromino* kino = gameManager->kinoAt(i)) {
            kino->isRotating = true;
        }
    }
}

} // namespace qv::blocks::CommandPatternInput
