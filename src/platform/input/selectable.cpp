/*
 * Holds the selection state of one object and announces each change twice, first through the
 * event, then through the binding. The manager begins and ends a selection, while deselect ends it
 * from this side; both endings meet in endSelection.
 */
#include "platform/input/selectable.h"

#include "platform/input/draggable.h"
#include "platform/input/finger_manager.h"

namespace qv {

QV_REGISTER_COMPONENT(Selectable);

void Selectable::reflect(ComponentBuilder<Selectable>& b) {
    b.field("onSelected", &Selectable::onSelected)
        .field("onDeselected", &Selectable::onDeselected)
        .op("deselect", &Selectable::deselect);
}

void Selectable::beginSelection(FingerManager& manager, const Finger& finger) {
    m_selected = true;
    m_finger = finger;
    m_manager = Ref<FingerManager>(&manager);
    selected.raise(finger);
    onSelected.invoke(ArgValue{finger.index});
}

void Selectable::endSelection(const Finger& finger) {
    if (!m_selected) {
        return;
    }
    // Cleared before the handlers run, so a deselect call from inside one returns at once instead
    // of announcing the end again.
    m_selected = false;
    m_manager.reset();
    deselected.raise(finger);
    onDeselected.invoke(ArgValue{finger.index});
}

void Selectable::deselect() {
    if (!m_selected) {
        return;
    }
    if (FingerManager* manager = m_manager.get()) {
        manager->forget(*this);
    }
    if (auto* d = getComponent<Draggable>()) {
        d->endDrag();
    }
    endSelection(m_finger);
}

void Selectable::onDisable() { deselect(); }

} // namespace qv
