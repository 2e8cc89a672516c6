/*
 * Rewrites or recolours menu labels when their bound operations are called. Creation and enabling
 * each take a reference to the object's own Text, and ToggleColor paints through one of the two.
 * Options in a group keep in step by writing directly into each other: a press recolours the
 * neighbours' Texts and clears the neighbours' flags.
 */
#include "util/toggle_text_changer.h"

#include "platform/core/log.h"
#include "platform/scene/game_object.h"

namespace qv {

QV_REGISTER_COMPONENT(ToggleTextChanger);

namespace {

// An empty reference is passed over, so a group with a neighbour left unset still works.
void paint(const Ref<ui::Text>& text, Color colour) {
    if (ui::Text* t = text.get()) {
        t->setColor(colour);
    }
}

} // namespace

void ToggleTextChanger::reflect(ComponentBuilder<ToggleTextChanger>& b) {
    b.field("otherOption1", &ToggleTextChanger::otherOption1)
        .field("otherOption2", &ToggleTextChanger::otherOption2)
        .field("normalColor", &ToggleTextChanger::normalColor)
        .field("selectedColor", &ToggleTextChanger::selectedColor)
        .field("toggle2", &ToggleTextChanger::toggle2)
        .field("toggle3", &ToggleTextChanger::toggle3)
        .field("onText", &ToggleTextChanger::onText)
        .field("offText", &ToggleTextChanger::offText)
        .field("colorChange", &ToggleTextChanger::colorChange)
        .op("ToggleText", &ToggleTextChanger::ToggleText)
        .op("ToggleColor", &ToggleTextChanger::ToggleColor);
}

void ToggleTextChanger::onCreate() {
    thisText = Ref<ui::Text>(getComponent<ui::Text>());
    if (!thisText) {
        logWarning("UTIL: [" + gameObject().name() + "] ToggleTextChanger needs a Text on its object");
    }
}

void ToggleTextChanger::onEnable() {
    if (!colorChange) {
        return;
    }
    richText = Ref<ui::Text>(getComponent<ui::Text>());
    isToggledEnabled = false;
    paint(richText, selectedColor);
}

void ToggleTextChanger::ToggleText(bool isToggledOn) {
    if (ui::Text* text = thisText.get()) {
        text->setText(isToggledOn ? onText : offText);
    }
}

void ToggleTextChanger::ToggleColor() {
    // The old flag steers everything below, because the member is flipped first: false paints this
    // label selectedColor, true paints it normalColor until the last block repaints it.
    const bool wasEnabled = isToggledEnabled;
    isToggledEnabled = !wasEnabled;
    const Ref<ui::Text>& own = richText ? richText : thisText;
    paint(own, wasEnabled ? normalColor : selectedColor);
    paint(otherOption1, normalColor);
    paint(otherOption2, normalColor);
    // Without this, a neighbour chosen earlier would keep its flag and treat its next press as
    // switching off.
    if (ToggleTextChanger* other = toggle2.get()) {
        other->isToggledEnabled = false;
    }
    if (ToggleTextChanger* other = toggle3.get()) {
        other->isToggledEnabled = false;
    }
    if (wasEnabled) {
        // Switching the chosen option off leaves no choice: every label lights up again.
        paint(own, selectedColor);
        paint(otherOption1, selectedColor);
        paint(otherOption2, selectedColor);
    }
}

} // namespace qv
