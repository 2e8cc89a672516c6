/*
 * Finds the overlay's canvas and debug texts once, when the instance is created, and writes later
 * values through those stored references.
 */
#include "blocks/shell/ui.h"

#include "platform/core/log.h"
#include "platform/ui/canvas.h"
#include "platform/ui/text.h"

namespace qv::blocks {

QV_REGISTER_COMPONENT(UI);

void UI::reflect(ComponentBuilder<UI>& b) {
    b.op("TextDebug1", &UI::TextDebug1).op("TextDebug2", &UI::TextDebug2);
}

namespace {

// The first text with the name wins. A missing one is logged here and gives an empty reference,
// which the setters skip.
Ref<ui::Text> debugTextNamed(GameObject& root, std::string_view name) {
    for (ui::Text* text : root.getComponentsInChildren<ui::Text>(true)) {
        if (text->gameObject().name() == name) {
            return Ref<ui::Text>(text);
        }
    }
    logWarning("BLOCKS: [UI] the debug overlay has no text named " + std::string(name));
    return {};
}

} // namespace

void UI::onCreate() {
    // A copy that fails to claim the instance leaves before the lookup, so its references stay
    // empty.
    if (!claimInstance()) {
        return;
    }
    mCanvas = Ref<ui::Canvas>(gameObject().getComponentInChildren<ui::Canvas>(true));
    mTextDebug1 = debugTextNamed(gameObject(), "Debug1");
    mTextDebug2 = debugTextNamed(gameObject(), "Debug2");
}

void UI::TextDebug1(std::string value) {
    if (ui::Text* t = mTextDebug1.get()) {
        t->setText(std::move(value));
    }
}

void UI::TextDebug2(std::string value) {
    if (ui::Text* t = mTextDebug2.get()) {
        t->setText(std::move(value));
    }
}

} // namespace qv::blocks
