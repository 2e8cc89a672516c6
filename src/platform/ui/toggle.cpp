/*
 * Holds an on/off state, shows it through a graphic's tint alpha and keeps it in step with an
 * optional group. Clicks, flips and both setters end in set(), which stores the state, updates the
 * graphic, lets the group switch the others off and only then notifies.
 */
#include "platform/ui/toggle.h"

#include "platform/ui/toggle_group.h"

namespace qv::ui {

void Toggle::set(bool on, bool notify) {
    if (on == m_isOn) {
        return;
    }
    m_isOn = on;
    refreshGraphic();
    // Listeners called by the group or the binding may destroy this toggle, so the handle is
    // tested before its members are used again.
    Ref<Toggle> self = ref<Toggle>();
    if (on) {
        if (ToggleGroup* g = m_group.get(); g != nullptr && isActiveAndEnabled()) {
            g->toggledOn(*this, notify);
        }
    }
    if (!notify || !self) {
        return;
    }
    // Invoking a local copy keeps the binding alive even if one of its calls destroys the toggle.
    const Binding calls = m_onValueChanged;
    calls.invoke(ArgValue{on});
    if (Toggle* alive = self.get()) {
        alive->valueChanged.raise(on);
    }
}

void Toggle::setIsOn(bool on) { set(on, true); }
void Toggle::setIsOnWithoutNotify(bool on) { set(on, false); }

void Toggle::flip() {
    const ToggleGroup* g = m_group.get();
    // This rule binds clicks and flips only; setIsOn(false) still switches the toggle off.
    if (m_isOn && g != nullptr && isActiveAndEnabled() && !g->allowSwitchOff()) {
        return;
    }
    setIsOn(!m_isOn);
}

void Toggle::onClick(const PointerEvent& /*event*/) { flip(); }

void Toggle::setGraphic(Graphic* graphic) {
    if (Graphic* old = m_graphic.get(); old != nullptr && old != graphic) {
        // The old graphic may have been hidden by a zero alpha, so it gets its full tint back.
        old->setTint(Color::white());
    }
    m_graphic = Ref<Graphic>(graphic);
    refreshGraphic();
}

void Toggle::setGroup(ToggleGroup* group) {
    if (ToggleGroup* old = m_group.get(); old != nullptr && old != group) {
        old->leave(*this);
    }
    m_group = Ref<ToggleGroup>(group);
    if (group != nullptr && isActiveAndEnabled()) {
        group->join(*this);
    }
}

void Toggle::refreshGraphic() {
    if (Graphic* g = m_graphic.get()) {
        Color tint = g->tint();
        tint.a = m_isOn ? 1.0f : 0.0f;
        g->setTint(tint);
    }
}

void Toggle::onEnable() {
    UIControl::onEnable();
    refreshGraphic();
    if (ToggleGroup* g = m_group.get()) {
        g->join(*this);
    }
}

void Toggle::onDisable() {
    if (ToggleGroup* g = m_group.get()) {
        g->leave(*this);
    }
    UIControl::onDisable();
}

void Toggle::reflect(ComponentBuilder<Toggle>& b) { reflectToggle(b, "graphic"); }

QV_REGISTER_COMPONENT(Toggle);

} // namespace qv::ui
