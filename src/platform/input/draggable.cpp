/*
 * Keeps a held object at the distance from the finger recorded by beginDrag, so it does not jump
 * to the finger when grabbed.
 */
#include "platform/input/draggable.h"

#include "platform/physics/rigidbody2d.h"
#include "platform/scene/game_object.h"

#include <algorithm>

namespace qv {

QV_REGISTER_COMPONENT(Draggable);

void Draggable::reflect(ComponentBuilder<Draggable>& /*b*/) {}

void Draggable::beginDrag(const Finger& finger) {
    m_dragging = true;
    m_offset = transform().position().xy() - finger.worldPosition;
}

void Draggable::drag(const Finger& finger) {
    if (!m_dragging) {
        return;
    }
    Vec2 target = finger.worldPosition + m_offset;
    if (m_limited) {
        // Limits bound the object, not the finger: finger x 7 with offset -1 and a high limit of 5
        // gives 5.
        target = Vec2{std::clamp(target.x, m_lo.x, m_hi.x), std::clamp(target.y, m_lo.y, m_hi.y)};
    }
    if (auto* body = getComponent<Rigidbody2D>(); body && body->isActiveAndEnabled()) {
        body->movePosition(target);
        return;
    }
    transform().setPosition(target);
}

} // namespace qv
