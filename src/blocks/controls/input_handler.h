#pragma once

#include "blocks/controls/command.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <memory>
#include <string>

namespace qv::blocks {

/// The keyboard commands of a level scene: the `MOVE_DOWN` key commits the whole drop, the
/// `ROTATE` key marks its pieces as asked to turn. `MOVE_LEFT` and `MOVE_RIGHT` are read from the
/// scene but not handled. Keys are authored by name ("Down", "Space", "S"; see
/// `InputService::keyWentDown`).
class InputHandler : public Component {
public:
    static void reflect(ComponentBuilder<InputHandler>& b);

    std::string MOVE_LEFT = "Left";
    std::string MOVE_RIGHT = "Right";
    std::string MOVE_DOWN = "Down";
    std::string ROTATE = "Up";

    std::unique_ptr<CommandPatternInput::Command> moveLeft;
    std::unique_ptr<CommandPatternInput::Command> moveRight;
    std::unique_ptr<CommandPatternInput::Command> moveDown;
    std::unique_ptr<CommandPatternInput::Command> rotate;

    void onStart() override;
    void update() override;
};

} // namespace qv::blocks
