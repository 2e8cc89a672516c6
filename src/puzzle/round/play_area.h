#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/physics/physics_types.h"
#include "platform/scene/component.h"

#include <vector>

namespace qv {
class Draggable;
class PolygonCollider2D;
class Rigidbody2D;
} // namespace qv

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

    /// A key's parts that the frame needs, found once per key (again when one goes; the body only
    /// when the key is put back).
    struct KeyParts {
        Handle key;
        Ref<Draggable> drag;
        Ref<PolygonCollider2D> outline;
        Ref<Rigidbody2D> body;
        // Where the key stood when it was last found inside (or put back), and what that was
        // worked out from: while none of it changes, the key is still inside and its drag limits
        // still hold.
        bool settled = false;
        uint64_t placedVersion = 0;
        uint32_t shapeVersion = 0;
        Handle settledOutline;
        Handle settledDrag;
        Vec2 areaMin;
        Vec2 areaMax;
    };
    [[nodiscard]] bool stillSettled(const KeyParts& parts, const Transform& t,
                                    const PolygonCollider2D* outline, const Draggable* drag) const;
    void settle(KeyParts& parts, const Transform& t, const PolygonCollider2D* outline, const Draggable* drag);
    KeyParts& partsOf(size_t index, ProteinPuzzle& key);

    std::vector<ProteinPuzzle*> m_keys;
    std::vector<KeyParts> m_parts; // in the order of m_keys
};

} // namespace qv::puzzle
