#pragma once

#include "platform/core/event.h"
#include "platform/data/binding.h"
#include "platform/ui/ui_control.h"

namespace qv::ui {

/// A push button: a press that starts on it and lifts on it (mouse or finger) clicks it once,
/// calling `onClick` (the authored operations) and then `clicked`. A press that starts elsewhere,
/// or slides off and lifts elsewhere, does not click; holding does not repeat.
///
/// Authored fields: those of `UIControl`, and "onClick" (a binding).
/// Operations for data: "Press" (clicks it as if pressed, when interactable), "SetInteractable".
class Button : public UIControl {
public:
    /// Raised after the binding's calls on each click.
    Event<> clicked;

    /// Clicks the button from code: the same calls as a press, when it is interactable and active.
    void press();
    [[nodiscard]] const Binding& onClickBinding() const { return m_onClick; }
    [[nodiscard]] Binding& onClickBinding() { return m_onClick; }

    static void reflect(ComponentBuilder<Button>& b);

protected:
    void onClick(const PointerEvent& event) override;

private:
    void fire();

    Binding m_onClick;
};

} // namespace qv::ui
