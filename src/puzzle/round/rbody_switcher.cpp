#include "puzzle/round/rbody_switcher.h"

#include "platform/input/selectable.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/scene/game_object.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(RBodySwitcher);

void RBodySwitcher::reflect(ComponentBuilder<RBodySwitcher>& b) {
    b.field("selectable", &RBodySwitcher::selectable).field("rigidbody", &RBodySwitcher::rigidbody);
}

void RBodySwitcher::onStart() {
    if (!selectable) {
        selectable = getComponent<Selectable>();
    }
    if (!rigidbody) {
        rigidbody = getComponent<Rigidbody2D>();
    }
    unsubscribe();
    if (Selectable* s = selectable.get()) {
        m_selectedToken = s->selected.add([this](const Finger& finger) { ListenerOnSelect(finger); });
        m_deselectedToken = s->deselected.add([this](const Finger&) { ListenerOnDeselect(); });
    }
}

void RBodySwitcher::onDisable() { unsubscribe(); }

void RBodySwitcher::unsubscribe() {
    if (Selectable* s = selectable.get()) {
        s->selected.remove(m_selectedToken);
        s->deselected.remove(m_deselectedToken);
    }
    m_selectedToken = {};
    m_deselectedToken = {};
}

void RBodySwitcher::ListenerOnSelect(const Finger& /*finger*/) {
    if (Rigidbody2D* body = rigidbody.get()) {
        body->setKinematic(true);
        // A kinematic body keeps the velocity it had: at rest it goes exactly where the finger
        // drags it, also in fixed steps of frames in which the finger did not move.
        body->setVelocity(Vec2{});
        body->setAngularVelocity(0.0f);
    }
}

void RBodySwitcher::ListenerOnDeselect() {
    if (Rigidbody2D* body = rigidbody.get()) {
        body->setKinematic(false);
    }
}

} // namespace qv::puzzle
