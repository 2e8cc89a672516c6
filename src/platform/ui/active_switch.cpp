/*
 * Sets the active flag of one object on request from data or code. Show, hide and toggle each
 * fetch the object through targetObject, which first settles an unset target to the component's
 * own object. The handle is looked up on each call, so a target that is gone gives a logged
 * warning and no change.
 */
#include "platform/ui/active_switch.h"

#include "platform/core/log.h"
#include "platform/scene/game_object.h"

namespace qv::ui {

void ActiveSwitch::resolve() {
    if (!m_resolved) {
        m_resolved = true;
        if (!m_target) {
            m_target = gameObject().ref();
        }
    }
}

void ActiveSwitch::onCreate() { resolve(); }

void ActiveSwitch::setTarget(GameObject* target) {
    m_resolved = true;
    m_target = Ref<GameObject>(target != nullptr ? target : &gameObject());
}

GameObject* ActiveSwitch::targetObject() const {
    // Settles here as well, since a call may come before onCreate; later calls leave the target
    // alone.
    const_cast<ActiveSwitch*>(this)->resolve();
    return m_target.get();
}

void ActiveSwitch::show() {
    if (GameObject* o = targetObject()) {
        o->setActive(true);
    } else {
        logWarning("UI: [" + gameObject().name() + "] ActiveSwitch target is gone");
    }
}

void ActiveSwitch::hide() {
    if (GameObject* o = targetObject()) {
        o->setActive(false);
    } else {
        logWarning("UI: [" + gameObject().name() + "] ActiveSwitch target is gone");
    }
}

void ActiveSwitch::toggle() {
    if (GameObject* o = targetObject()) {
        o->setActive(!o->activeSelf());
    } else {
        logWarning("UI: [" + gameObject().name() + "] ActiveSwitch target is gone");
    }
}

void ActiveSwitch::reflect(ComponentBuilder<ActiveSwitch>& b) {
    b.field("target", &ActiveSwitch::m_target);
    b.op("Show", &ActiveSwitch::show).op("Hide", &ActiveSwitch::hide).op("Toggle", &ActiveSwitch::toggle);
}

QV_REGISTER_COMPONENT(ActiveSwitch);

} // namespace qv::ui
