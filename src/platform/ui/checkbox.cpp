/*
 * Exposes the tick box to data: the toggle's fields, with "tick" as graphic, and three switching
 * operations.
 */
#include "platform/ui/checkbox.h"

namespace qv::ui {

void Checkbox::reflect(ComponentBuilder<Checkbox>& b) {
    reflectToggle(b, "tick");
    b.op("SwitchOn", &Checkbox::switchOn)
        .op("SwitchOff", &Checkbox::switchOff)
        .op("SwitchOffWithoutNotify", &Checkbox::switchOffWithoutNotify);
}

QV_REGISTER_COMPONENT(Checkbox);

} // namespace qv::ui
