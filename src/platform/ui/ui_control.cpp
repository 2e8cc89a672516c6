/*
 * Tracks which fingers hold a control, and from that picks the tint of its target graphic and
 * calls the hooks that widgets override. A press adds a hold, a drag updates whether the finger is
 * over the control, and a release removes the hold but remembers the finger, because a click is
 * accepted only from the finger released last.
 */
#include "platform/ui/ui_control.h"

#include "platform/scene/game_object.h"

#include <algorithm>

namespace qv::ui {

void UIControl::setInteractable(bool interactable) {
    if (m_interactable == interactable) {
        return;
    }
    m_interactable = interactable;
    if (!interactable) {
        // A finger still down loses its hold for good: it causes no onDrag() or onRelease() even
        // if the control becomes interactable again before it lifts.
        m_holds.clear();
    }
    refreshTint();
}

Graphic* UIControl::targetGraphic() const {
    if (Graphic* g = m_targetGraphic.get()) {
        return g;
    }
    return gameObject().getComponent<Graphic>();
}

void UIControl::setTargetGraphic(Graphic* graphic) {
    if (Graphic* old = m_tinted.get(); old != nullptr && old != graphic) {
        old->setTint(Color::white());
    }
    m_tinted.reset();
    m_targetGraphic = Ref<Graphic>(graphic);
    refreshTint();
}

void UIControl::setColors(Color normal, Color pressed, Color disabled) {
    m_normalColor = normal;
    m_pressedColor = pressed;
    m_disabledColor = disabled;
    refreshTint();
}

bool UIControl::isPressed() const {
    return std::any_of(m_holds.begin(), m_holds.end(), [](const Hold& h) { return h.over; });
}

void UIControl::refreshTint() {
    Graphic* target = targetGraphic();
    // The target is looked up afresh on each call and may have changed; the previous graphic would
    // otherwise keep a pressed or disabled colour.
    if (Graphic* old = m_tinted.get(); old != nullptr && old != target) {
        old->setTint(Color::white());
    }
    m_tinted = Ref<Graphic>(target);
    if (target == nullptr) {
        return;
    }
    // The disabled colour takes precedence over the pressed one.
    target->setTint(!m_interactable ? m_disabledColor : isPressed() ? m_pressedColor : m_normalColor);
}

void UIControl::pointerDown(const PointerEvent& event) {
    if (!m_interactable || !isActiveAndEnabled()) {
        return;
    }
    // A repeated press by the same finger replaces its hold, so a finger never has two.
    std::erase_if(m_holds, [&](const Hold& h) { return h.finger == event.fingerIndex; });
    m_holds.push_back(Hold{event.fingerIndex, true});
    refreshTint();
    onPress(event);
}

void UIControl::pointerDrag(const PointerEvent& event) {
    auto hold = std::find_if(m_holds.begin(), m_holds.end(),
                             [&](const Hold& h) { return h.finger == event.fingerIndex; });
    if (hold == m_holds.end() || !m_interactable) {
        return;
    }
    // Sliding off ends the pressed look but not the hold, so onDrag() continues outside the
    // control.
    hold->over = event.over;
    refreshTint();
    onDrag(event);
}

void UIControl::pointerUp(const PointerEvent& event) {
    const auto removed = std::erase_if(m_holds, [&](const Hold& h) { return h.finger == event.fingerIndex; });
    m_released = removed > 0 ? event.fingerIndex : -1;
    refreshTint();
    if (removed > 0 && m_interactable) {
        // The hold is already gone here, so isPressed() no longer counts this finger.
        onRelease(event);
    }
}

void UIControl::pointerClick(const PointerEvent& event) {
    // Only a press this control took while interactable clicks it.
    const bool held = m_released == event.fingerIndex;
    // Forgetting the finger before onClick() lets one release give at most one click.
    m_released = -1;
    if (held && m_interactable && isActiveAndEnabled()) {
        onClick(event);
    }
}

void UIControl::onEnable() { refreshTint(); }

void UIControl::onDisable() {
    // A control switched off in mid-press must not come back looking pressed; onEnable() then
    // applies the tint afresh.
    m_holds.clear();
    if (Graphic* g = m_tinted.get()) {
        g->setTint(Color::white());
    }
    m_tinted.reset();
}

} // namespace qv::ui
