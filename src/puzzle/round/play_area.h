#pragma once

#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/physics/physics_types.h"
#include "platform/scene/component.h"

#include <vector>

namespace qv::puzzle {

class ProteinPuzzle;

/// Keeps the round's keys where a finger can reach them: the world rectangle from `min` to `max`
/// is the part of the play area that no HUD widget covers on any screen shape (scene-authored).
/// A key in play (arrived, not docked, not leaving) keeps its solid outline inside it: a drag
/// towards the outside stops at the edge, and a key pushed out (by a repelling dock, another key,
/// an obstacle) is put back on the edge with its outward speed taken away. Keys still sliding in
/// from above and keys leaving after a dock are left alone.
class PlayArea : public Component {
public:
    /// Corners of the rectangle the keys' outlines stay in, world units.
    Vec2 min{-4.45f, -5.1f};
    Vec2 max{4.45f, 5.3f};

    static void reflect(ComponentBuilder<PlayArea>& b);
    /// Puts back keys that physics or a script moved out this frame, and sets each key's drag
    /// limits for the coming frames.
    void lateUpdate() override;

    /// The range of positions of a key's origin that keep `outline` (its world box, taken with the
    /// key at `position`) inside the rectangle; a key wider than the rectangle is centred on it.
    void originRange(Vec2 position, const Bounds2D& outline, Vec2& lo, Vec2& hi) const;

private:
    [[nodiscard]] static bool inPlay(const ProteinPuzzle& key);

    std::vector<ProteinPuzzle*> m_keys;
};

} // namespace qv::puzzle
