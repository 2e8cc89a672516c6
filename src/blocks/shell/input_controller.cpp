/*
 * Reads the one input source chosen by Control on each update and reports it through
 * OnInputAction. Released keys give -1, 0 or 1 per axis, and a mouse press gives a step left or
 * right. A new touch passes on its world x instead of a step, so listeners must expect a different
 * range in that mode. Only the keyboard path changes CurrentMove and DeltaMove after creation.
 */
#include "blocks/shell/input_controller.h"

#include "blocks/controls/game_controller.h"
#include "blocks/shell/ui.h"
#include "platform/input/input_service.h"

#include <cmath>
#include <cstdio>

namespace qv::blocks {

QV_REGISTER_COMPONENT(InputController);

void InputController::reflect(ComponentBuilder<InputController>& b) {
    b.field("Control", &InputController::Control).field("DeadZone", &InputController::DeadZone);
}

namespace {

const char* inputTouchPhaseName(TouchPhase phase) {
    switch (phase) {
    case TouchPhase::Began:
        return "Began";
    case TouchPhase::Moved:
        return "Moved";
    case TouchPhase::Stationary:
        return "Stationary";
    case TouchPhase::Ended:
        return "Ended";
    case TouchPhase::Canceled:
        return "Canceled";
    }
    return "?";
}

} // namespace

void InputController::onCreate() {
    // An instance whose claim fails stops here, leaving its moves and the gyroscope setting alone.
    if (!claimInstance()) {
        return;
    }
    PreviousMove = Vec3{1, 1, 0};
    CurrentMove = Vec3{0, 0, 0};
    if (InputService* input = engine().service<InputService>()) {
        input->setGyroscopeEnabled(true);
    }
}

float InputController::AdjustDeadZone(float vValue) const {
    // With a DeadZone of 0.2, an input of 0.2 gives 0, while -0.3 passes unchanged and is not
    // rescaled.
    return std::fabs(vValue) > DeadZone ? vValue : 0.0f;
}

void InputController::update() {
    PreviousMove = CurrentMove;
    switch (Control) {
    case Keyboard:
        readKeyboard();
        break;
    case Mouse:
        readMouse();
        break;
    case Touch:
        readTouches();
        break;
    }
}

void InputController::readKeyboard() {
    InputService* input = engine().service<InputService>();
    CurrentMove = Vec3{0, 0, 0};
    if (!input) {
        return;
    }
    bool any = false;
    // In this order, so a later key released in the same frame wins on its axis.
    if (input->keyWentUp("Left")) {
        CurrentMove.x = -1;
        any = true;
    }
    // Values are overwritten, not summed: Left and Right released together give x = 1, not 0.
    if (input->keyWentUp("Right")) {
        CurrentMove.x = 1;
        any = true;
    }
    if (input->keyWentUp("Up")) {
        CurrentMove.y = 1;
        any = true;
    }
    if (input->keyWentUp("Down")) {
        CurrentMove.y = -1;
        any = true;
    }
    // Releasing Left after an idle frame gives x = -1; the next idle frame gives +1, as the move
    // returns to 0.
    DeltaMove = CurrentMove - PreviousMove;
    if (any) {
        OnInputAction.raise(Vec2{CurrentMove.x, CurrentMove.y});
    }
}

void InputController::readMouse() {
    InputService* input = engine().service<InputService>();
    GameController* controller = GameController::GC();
    if (!input || !controller || !input->buttonWentDown(PointerButton::Primary)) {
        return;
    }
    const float x = input->screenToWorld(input->pointerPosition()).x;
    const float scale = controller->ScreenScaleX();
    // With a scale of 2.5, a press at 3 gives a step right, and one at -2 falls in the middle band
    // and raises nothing.
    if (x > scale) {
        OnInputAction.raise(Vec2{1, 0});
    } else if (x < -scale) {
        OnInputAction.raise(Vec2{-1, 0});
    }
}

void InputController::readTouches() {
    InputService* input = engine().service<InputService>();
    if (!input) {
        return;
    }
    std::string lines;
    bool began = false;
    float worldX = 0.0f;
    for (const qv::Touch& touch : input->touches()) {
        char line[96];
        std::snprintf(line, sizeof line, "Touch[%d] (%.1f,%.1f) %s\n", touch.fingerIndex,
                      static_cast<double>(touch.position.x), static_cast<double>(touch.position.y),
                      inputTouchPhaseName(touch.phase));
        lines += line;
        if (touch.phase == TouchPhase::Began) {
            began = true;
            // If several touches begin in the same frame, the last one in the list supplies the x,
            // and a single event is raised.
            worldX = input->screenToWorld(touch.position).x;
        }
    }
    m_touchDebug = lines;
    if (began) {
        OnInputAction.raise(Vec2{worldX, 0});
        if (UI* overlay = UI::mUI()) {
            overlay->TextDebug2(lines);
        }
    }
}

} // namespace qv::blocks
