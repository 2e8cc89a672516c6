#pragma once

namespace qv::blocks {
class Game;
}

/// The keyboard commands of the falling-block board, as small command objects that
/// `InputHandler` runs when their key goes down.
namespace qv::blocks::CommandPatternInput {

/// A command: does nothing unless a subclass says otherwise.
class Command {
public:
    virtual ~Command() = default;
    float fallingSpeed = 1.0f;
    virtual void Execute() {}
    virtual void Move() {}
};

/// Commits the whole drop: every piece of the board's drop gets its commit request, carried out
/// in the piece's next frame.
class MoveDown : public Command {
public:
    Game* gameManager = nullptr;
    void Execute() override;
};

/// Marks every piece of the drop as asked to turn (the piece clears the mark; nothing else reads
/// it).
class Rotate : public Command {
public:
    Game* gameManager = nullptr;
    void Execute() override;
};

} // namespace qv::blocks::CommandPatternInput
