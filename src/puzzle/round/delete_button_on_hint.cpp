/*
 * Answers a press by searching the scene afresh for the hint display, keeping it as a handle, and
 * asking it to delete its hint info only if the handle resolves.
 */
#include "puzzle/round/delete_button_on_hint.h"

#include "platform/scene/engine.h"
#include "puzzle/round/hints_display.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(DeleteButtonOnHint);

void DeleteButtonOnHint::reflect(ComponentBuilder<DeleteButtonOnHint>& b) {
    b.op("RunDeleteFromHintDisplay", &DeleteButtonOnHint::RunDeleteFromHintDisplay);
}

void DeleteButtonOnHint::RunDeleteFromHintDisplay() {
    hintsDisplay = Ref<HintsDisplay>(engine().findObjectOfType<HintsDisplay>());
    if (HintsDisplay* display = hintsDisplay.get()) {
        display->DeleteHintInfo();
    }
}

} // namespace qv::puzzle
