#pragma once

#include "platform/ui/toggle.h"

namespace qv::ui {

/// A tick box: a `Toggle` whose graphic is its tick. Besides the toggle's calls it can be switched
/// on, off, or off without notifying its listeners (a quiz clearing its answers for the next
/// question).
///
/// Authored fields: those of `Toggle`, with the graphic named "tick".
/// Operations for data: "SwitchOn", "SwitchOff", "SwitchOffWithoutNotify", and the toggle's.
class Checkbox : public Toggle {
public:
    void switchOn() { setIsOn(true); }
    void switchOff() { setIsOn(false); }
    void switchOffWithoutNotify() { setIsOnWithoutNotify(false); }
    [[nodiscard]] Graphic* tick() const { return graphic(); }

    static void reflect(ComponentBuilder<Checkbox>& b);
};

} // namespace qv::ui
