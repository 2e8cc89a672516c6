#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"
#include "platform/ui/graphic.h"
#include "platform/ui/pointer_handler.h"

#include <vector>

namespace qv::ui {

/// Base of the widgets the player presses: an `interactable` switch and the colour states of a
/// target graphic (normal, pressed while a finger holds it and is over it, disabled while not
/// interactable), applied as that graphic's tint. While not interactable, or switched off, a
/// control takes no presses but still stops them reaching what is behind it.
///
/// Authored fields every control shares: "interactable" (true), "targetGraphic" (a Graphic; none:
/// the first graphic on the control's own object), "normalColor" (white), "pressedColor" (light
/// grey), "disabledColor" (light grey, half transparent).
///
/// Operations for data: "SetInteractable" (bool).
class UIControl : public Component, public PointerHandler {
public:
    [[nodiscard]] bool interactable() const { return m_interactable; }
    void setInteractable(bool interactable);
    /// The graphic that shows the colour states: `targetGraphic`, or the first graphic on this
    /// object; nullptr when there is none.
    [[nodiscard]] Graphic* targetGraphic() const;
    void setTargetGraphic(Graphic* graphic);
    /// True when a target graphic was given (in data or by `setTargetGraphic`) and still lives.
    [[nodiscard]] bool hasTargetGraphic() const { return static_cast<bool>(m_targetGraphic); }
    [[nodiscard]] Color normalColor() const { return m_normalColor; }
    [[nodiscard]] Color pressedColor() const { return m_pressedColor; }
    [[nodiscard]] Color disabledColor() const { return m_disabledColor; }
    void setColors(Color normal, Color pressed, Color disabled);

    /// True while some finger that pressed this control holds it and is over it.
    [[nodiscard]] bool isPressed() const;

    // PointerHandler: tracks the fingers, then calls the hooks below while interactable.
    void pointerDown(const PointerEvent& event) final;
    void pointerDrag(const PointerEvent& event) final;
    void pointerUp(const PointerEvent& event) final;
    void pointerClick(const PointerEvent& event) final;

    void onEnable() override;
    void onDisable() override;

protected:
    virtual void onPress(const PointerEvent& /*event*/) {}
    virtual void onDrag(const PointerEvent& /*event*/) {}
    virtual void onRelease(const PointerEvent& /*event*/) {}
    virtual void onClick(const PointerEvent& /*event*/) {}
    /// Sets the target graphic's tint for the current state.
    void refreshTint();

    template <class T> static void reflectControl(ComponentBuilder<T>& b) {
        b.field("interactable", static_cast<bool T::*>(&UIControl::m_interactable))
            .field("targetGraphic", static_cast<Ref<Graphic> T::*>(&UIControl::m_targetGraphic))
            .field("normalColor", static_cast<Color T::*>(&UIControl::m_normalColor))
            .field("pressedColor", static_cast<Color T::*>(&UIControl::m_pressedColor))
            .field("disabledColor", static_cast<Color T::*>(&UIControl::m_disabledColor));
        b.op("SetInteractable", static_cast<void (T::*)(bool)>(&UIControl::setInteractable));
    }

private:
    struct Hold {
        int finger = 0;
        bool over = true;
    };

    bool m_interactable = true;
    Ref<Graphic> m_targetGraphic;
    Color m_normalColor = Color::white();
    Color m_pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    Color m_disabledColor{0.78f, 0.78f, 0.78f, 0.5f};
    std::vector<Hold> m_holds;
    int m_released = -1;   // the finger whose press this control let go last, until its click
    Ref<Graphic> m_tinted; // the graphic whose tint this control set last
};

} // namespace qv::ui
