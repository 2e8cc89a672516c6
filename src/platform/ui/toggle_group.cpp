/*
 * Keeps the toggles that joined and, when one goes on, switches the others off. Toggle::set() and
 * join() lead to toggledOn(), which calls set(false) on the rest; switching off does not call
 * toggledOn() again, so the exchange ends there.
 */
#include "platform/ui/toggle_group.h"

#include "platform/ui/toggle.h"

#include <algorithm>

namespace qv::ui {

std::vector<Toggle*> ToggleGroup::toggles() const {
    std::vector<Toggle*> out;
    for (const Ref<Toggle>& t : m_toggles) {
        // Handles of destroyed toggles stay in the list until the next join() or leave() prunes
        // them, so they are skipped here.
        if (Toggle* toggle = t.get(); toggle != nullptr && toggle->isActiveAndEnabled()) {
            out.push_back(toggle);
        }
    }
    return out;
}

Toggle* ToggleGroup::activeToggle() const {
    for (Toggle* t : toggles()) {
        if (t->isOn()) {
            return t;
        }
    }
    return nullptr;
}

void ToggleGroup::setAllTogglesOff() {
    // Switching off must work even for a group that does not allow it by a click.
    for (Toggle* t : toggles()) {
        t->set(false, true);
    }
}

void ToggleGroup::join(Toggle& toggle) {
    std::erase_if(m_toggles, [](const Ref<Toggle>& t) { return !t; });
    // Joining again, as when setGroup() is given the same group, keeps the toggle's single entry
    // and its place.
    if (std::find(m_toggles.begin(), m_toggles.end(), &toggle) == m_toggles.end()) {
        m_toggles.emplace_back(&toggle);
    }
    if (toggle.isOn()) {
        // The newcomer wins: if A is on and B joins while on, A goes off silently.
        toggledOn(toggle, false);
    }
}

void ToggleGroup::leave(const Toggle& toggle) {
    std::erase_if(m_toggles, [&](const Ref<Toggle>& t) { return !t || t.get() == &toggle; });
}

void ToggleGroup::toggledOn(const Toggle& toggle, bool notify) {
    for (Toggle* t : toggles()) {
        if (t != &toggle && t->isOn()) {
            t->set(false, notify);
        }
    }
}

void ToggleGroup::reflect(ComponentBuilder<ToggleGroup>& b) {
    b.field("allowSwitchOff", &ToggleGroup::m_allowSwitchOff);
    b.op("SetAllTogglesOff", &ToggleGroup::setAllTogglesOff);
}

QV_REGISTER_COMPONENT(ToggleGroup);

} // namespace qv::ui
