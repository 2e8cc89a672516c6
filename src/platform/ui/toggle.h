#pragma once

#include "platform/core/event.h"
#include "platform/data/binding.h"
#include "platform/ui/toggle_group.h"
#include "platform/ui/ui_control.h"

namespace qv::ui {

/// An on/off switch: a click flips `isOn`. Its graphic (a tick, an "on" picture) is shown while on
/// and hidden while off (through that graphic's tint alpha).
///
/// Each change (by a click or `setIsOn`) calls `onValueChanged` with the new state (a bool
/// argument), then raises `valueChanged`; `setIsOnWithoutNotify` changes it silently. In a
/// `ToggleGroup` at most one toggle is on: switching one on switches the others off (notifying
/// them, or not, as the one switched on was); a click on the one that is on does nothing unless the
/// group allows switching off.
///
/// Authored fields: those of `UIControl`, "isOn" (false), "graphic" (a Graphic), "group" (a
/// ToggleGroup), "onValueChanged" (a binding).
/// Operations for data: "SetIsOn" (bool), "SetIsOnWithoutNotify" (bool), "Flip", "SetInteractable".
class Toggle : public UIControl {
public:
    Event<bool> valueChanged;

    [[nodiscard]] bool isOn() const { return m_isOn; }
    void setIsOn(bool on);
    void setIsOnWithoutNotify(bool on);
    /// Flips the state as a click does (keeping a group's rule), notifying.
    void flip();

    [[nodiscard]] Graphic* graphic() const { return m_graphic.get(); }
    void setGraphic(Graphic* graphic);
    [[nodiscard]] ToggleGroup* group() const { return m_group.get(); }
    /// Moves the toggle to another group (nullptr: none). Joining with the toggle on switches the
    /// group's other toggles off without notifying.
    void setGroup(ToggleGroup* group);

    [[nodiscard]] const Binding& onValueChangedBinding() const { return m_onValueChanged; }
    [[nodiscard]] Binding& onValueChangedBinding() { return m_onValueChanged; }

    void onEnable() override;
    void onDisable() override;

    static void reflect(ComponentBuilder<Toggle>& b);

protected:
    void onClick(const PointerEvent& event) override;
    /// Shows or hides the graphic for the state.
    void refreshGraphic();

    template <class T> static void reflectToggle(ComponentBuilder<T>& b, const char* graphicField) {
        reflectControl(b);
        b.field("isOn", static_cast<bool T::*>(&Toggle::m_isOn))
            .field(graphicField, static_cast<Ref<Graphic> T::*>(&Toggle::m_graphic))
            .field("group", static_cast<Ref<ToggleGroup> T::*>(&Toggle::m_group))
            .field("onValueChanged", static_cast<Binding T::*>(&Toggle::m_onValueChanged));
        b.op("SetIsOn", static_cast<void (T::*)(bool)>(&Toggle::setIsOn))
            .op("SetIsOnWithoutNotify", static_cast<void (T::*)(bool)>(&Toggle::setIsOnWithoutNotify))
            .op("Flip", static_cast<void (T::*)()>(&Toggle::flip));
    }

private:
    friend class ToggleGroup;
    void set(bool on, bool notify);

    bool m_isOn = false;
    Ref<Graphic> m_graphic;
    Ref<ToggleGroup> m_group;
    Binding m_onValueChanged;
};

} // namespace qv::ui
