#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <vector>

namespace qv::ui {

class Toggle;

/// Keeps at most one of its toggles on (radio buttons). Toggles join by naming it in their "group"
/// field and take part while they are switched on (enabled and active).
///
/// Authored fields: "allowSwitchOff" (false: a click on the toggle that is on leaves it on).
/// Operations for data: "SetAllTogglesOff" (notifying each toggle switched off).
class ToggleGroup : public Component {
public:
    [[nodiscard]] bool allowSwitchOff() const { return m_allowSwitchOff; }
    void setAllowSwitchOff(bool allow) { m_allowSwitchOff = allow; }

    /// The toggle that is on, or nullptr.
    [[nodiscard]] Toggle* activeToggle() const;
    [[nodiscard]] bool anyTogglesOn() const { return activeToggle() != nullptr; }
    void setAllTogglesOff();
    /// The toggles taking part now, in the order they joined.
    [[nodiscard]] std::vector<Toggle*> toggles() const;

    static void reflect(ComponentBuilder<ToggleGroup>& b);

private:
    friend class Toggle;
    void join(Toggle& toggle);
    void leave(const Toggle& toggle);
    /// `toggle` went on: the others go off, notifying when `notify`.
    void toggledOn(const Toggle& toggle, bool notify);

    bool m_allowSwitchOff = false;
    std::vector<Ref<Toggle>> m_toggles;
};

} // namespace qv::ui
