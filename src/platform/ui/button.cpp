#include "platform/ui/button.h"

namespace qv::ui {

void Button::press() {
    if (interactable() && isActiveAndEnabled()) {
        fire();
    }
}

void Button::onClick(const PointerEvent& /*event*/) { fire(); }

void Button::fire() {
    // A copy, and a handle: a call may destroy this button (a menu closing itself).
    const Binding calls = m_onClick;
    Ref<Button> self = ref<Button>();
    calls.invoke();
    if (Button* alive = self.get()) {
        alive->clicked.raise();
    }
}

void Button::reflect(ComponentBuilder<Button>& b) {
    reflectControl(b);
    b.field("onClick", &Button::m_onClick);
    b.op("Press", &Button::press);
}

QV_REGISTER_COMPONENT(Button);

} // namespace qv::ui
