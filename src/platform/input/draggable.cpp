#include "platform/input/draggable.h"

#include "platform/physics/rigidbody2d.h"
#include "platform/scene/game_object.h"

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
    const Vec2 target = finger.worldPosition + m_offset;
    if (auto* body = getComponent<Rigidbody2D>(); body && body->isActiveAndEnabled()) {
        body->movePosition(target);
        return;
    }
    transform().setPosition(target);
}

} // namespace qv
