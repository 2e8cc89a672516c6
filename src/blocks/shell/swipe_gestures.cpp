/*
 * Turns the first listed touch into a drop commit. update() remembers where and when a touch
 * began, measures it when it ends, and calls CommitDrop() if isCommitSwipe() and the board's swap
 * state both allow it. CommitDrop() then marks the pieces in the board's slots. The board and the
 * level screen are looked up once, in onStart().
 */
#include "blocks/shell/swipe_gestures.h"

#include "blocks/board/game.h"
#include "blocks/piece/tetromino.h"
#include "blocks/shell/ui_controller.h"
#include "platform/input/input_service.h"
#include "platform/render/sprite_renderer.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <cmath>

namespace qv::blocks {

QV_REGISTER_COMPONENT(SwipeGestures);

void SwipeGestures::reflect(ComponentBuilder<SwipeGestures>& b) {
    b.field("Control", &SwipeGestures::Control);
}

void SwipeGestures::onStart() {
    if (GameObject* board = engine().findWithTag("GameController")) {
        game = Ref<Game>(board->getComponent<Game>());
    }
    if (GameObject* screen = engine().findWithTag("UIController")) {
        m_uiController = Ref<UIController>(screen->getComponent<UIController>());
    }
}

// Example on a screen 800 pixels high: from (100, 500) to (120, 300) ends below 500 - 100 = 400,
// and its share is 20 / 201, about 0.1, so it passes if it took under 0.7 s. A touch that did not
// move has share 0 but fails the distance test.
bool SwipeGestures::isCommitSwipe(Vec2 from, Vec2 to, float seconds, int screenHeight) {
    const Vec2 delta = to - from;
    const float length = delta.length();
    const float share = length > 0.0f ? delta.x / length : 0.0f;
    return to.y < from.y - static_cast<float>(screenHeight / kScreenFraction) &&
           share > -kMaxHorizontalShare && share < kMaxHorizontalShare && seconds < kMaxSeconds;
}

void SwipeGestures::update() {
    InputService* input = engine().service<InputService>();
    Game* board = game.get();
    if (!input || !board || input->touches().empty()) {
        return;
    }
    const qv::Touch& touch = input->touches().front();
    if (touch.claimed) {
        return;
    }
    const float now = engine().clock().time();
    if (touch.phase == TouchPhase::Began) {
        firstPressPos = touch.position;
        firstPressTime = now;
    }
    if (touch.phase != TouchPhase::Ended) {
        return;
    }
    secondPressPos = touch.position;
    secondPressTime = now;
    const Vec2 delta = secondPressPos - firstPressPos;
    const float length = delta.length();
    currentSwipe = length > 0.0f ? delta * (1.0f / length) : Vec2{};
    timePassed = secondPressTime - firstPressTime;
    if (isCommitSwipe(firstPressPos, secondPressPos, timePassed, input->screenHeight()) &&
        board->isSwapActive && now > board->timeSinceSwapped + kSwapQuietSeconds) {
        CommitDrop();
    }
}

void SwipeGestures::CommitDrop() {
    Game* board = game.get();
    if (!board) {
        return;
    }
    if (GameObject* line = board->scoreLine.get()) {
        line->setActive(false);
        // The alpha goes to 0 as well, so activating the line again does not make it visible until
        // its alpha is raised.
        if (auto* sprite = line->getComponent<SpriteRenderer>()) {
            sprite->setColor(Color{1, 1, 1, 0});
        }
    }
    if (GameObject* target = board->targetScoreText.get()) {
        target->transform().setLocalScale(Vec2{1, 1});
    }
    board->isTwoFingersSwap = false;
    const UIController* screen = m_uiController.get();
    // Without a level screen the sub-level counts as 0, outside 1 to 3: the pieces are still
    // marked as decided but keep their falling speed.
    const int subLevel = screen ? screen->subLevelNumber : 0;
    for (int i = 0; i < 4; ++i) {
        GameObject* slot = board->AllKinos[static_cast<size_t>(i)].get();
        if (!slot) {
            continue;
        }
        if (Tetromino* piece = slot->getComponent<Tetromino>()) {
            piece->playerHasDecided = true;
            if (subLevel >= 1 && subLevel <= 3) {
                piece->fallingSpeed = Game::kCommittedSpeed;
            }
        }
        for (Transform* child : slot->transform().children()) {
            if (auto* sprite = child->gameObject().getComponent<SpriteRenderer>()) {
                Color c = sprite->color();
                c.a = 1.0f;
                sprite->setColor(c);
            }
        }
    }
}

} // namespace qv::blocks
