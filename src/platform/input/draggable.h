#pragma once

#include "platform/data/component_builder.h"
#include "platform/input/finger.h"
#include "platform/scene/component.h"

namespace qv {

/// Moves its object with the finger that selected it (a `Selectable` on the same object), keeping
/// the offset between the finger and the object's position from the moment of the grab. With a
/// `Rigidbody2D` on the object the body is moved by its move-position (so physics sweeps it and it
/// pushes what it meets; make it kinematic while held), otherwise the transform is set. The
/// object's z stays.
class Draggable : public Component {
public:
    static void reflect(ComponentBuilder<Draggable>& b);

    [[nodiscard]] bool isDragging() const { return m_dragging; }
    /// Object position minus finger world position at the grab.
    [[nodiscard]] Vec2 grabOffset() const { return m_offset; }
    /// Keeps the dragged position within `lo`..`hi` (world units, per axis) until cleared: a drag
    /// past the edge stops there while the finger goes on.
    void setLimits(Vec2 lo, Vec2 hi) {
        m_limited = true;
        m_lo = lo;
        m_hi = hi;
    }
    void clearLimits() { m_limited = false; }
    [[nodiscard]] bool hasLimits() const { return m_limited; }

    void onDisable() override { m_dragging = false; }

private:
    friend class FingerManager;
    friend class Selectable;

    /// From the manager: the grab, each frame the finger is down, the release.
    void beginDrag(const Finger& finger);
    void drag(const Finger& finger);
    void endDrag() { m_dragging = false; }

    bool m_dragging = false;
    Vec2 m_offset;
    bool m_limited = false;
    Vec2 m_lo;
    Vec2 m_hi;
};

} // namespace qv
