/*
 * Polls the keyboard each frame and runs a command object for a key that went down. The commands
 * find the board themselves, so the handler keeps no reference to it.
 */
#include "blocks/controls/input_handler.h"

#include "platform/input/input_service.h"
#include "platform/scene/engine.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(InputHandler);

void InputHandler::reflect(ComponentBuilder<InputHandler>& b) {
    b.field("MOVE_LEFT", &InputHandler::MOVE_LEFT)
        .field("MOVE_RIGHT", &InputHandler::MOVE_RIGHT)
        .field("MOVE_DOWN", &InputHandler::MOVE_DOWN)
        .field("ROTATE", &InputHandler::ROTATE);
}

void InputHandler::onStart() {
    moveDown = std::make_unique<CommandPatternInput::MoveDown>();
    rotate = std::make_unique<CommandPatternInput::Rotate>();
}

void InputHandler::update() {
    const InputService* input = engine().service<InputService>();
    if (!input) {
        return;
    }
    // The command is null until onStart has created it. Reacting to the key going down, not to its
    // being held, gives one run per press.
    if (moveDown && input->keyWentDown(MOVE_DOWN)) {
        moveDown->Execute();
    }
    if (rotate && input->keyWentDown(ROTATE)) {
        rotate->Execute();
    }
}

} // namespace qv::blocks
