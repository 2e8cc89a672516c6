#pragma once

#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"
#include "platform/ui/text.h"

#include <string>

namespace qv {

/// A menu label that follows a toggle or takes part in a choice of three options.
///
/// As a toggle's label: bind the toggle's change to `ToggleText` and the label shows `onText`
/// while the toggle is on and `offText` while it is off.
///
/// As one of three option labels (each with `colorChange` set, each naming the two others as
/// `otherOption1`/`otherOption2` and their changers as `toggle2`/`toggle3`): bind each option's
/// press to its `ToggleColor`. All three start in `selectedColor`; pressing an option that is not
/// selected highlights it alone in `selectedColor` against the two others in `normalColor`;
/// pressing the selected option again returns all three to `selectedColor`.
///
/// `thisText` is the `Text` on the label's own object, taken at creation; `richText` is the same
/// `Text` (ours sets rich tags itself), taken when the label is switched on and only with
/// `colorChange`: it is then coloured `selectedColor` and `isToggledEnabled` cleared. `ToggleColor`
/// colours `richText`, or `thisText` on a label without `colorChange`.
///
/// Authored fields: "otherOption1", "otherOption2" (Texts), "normalColor", "selectedColor",
/// "toggle2", "toggle3" (ToggleTextChangers), "onText", "offText", "colorChange" (false).
/// Operations for data: "ToggleText" (bool), "ToggleColor".
class ToggleTextChanger : public Component {
public:
    Ref<ui::Text> thisText;
    Ref<ui::Text> richText;
    Ref<ui::Text> otherOption1;
    Ref<ui::Text> otherOption2;
    Color normalColor{0.5f, 0.5f, 0.5f, 1.0f};
    Color selectedColor{1.0f, 1.0f, 1.0f, 1.0f};
    bool isToggledEnabled = false;
    Ref<ToggleTextChanger> toggle2;
    Ref<ToggleTextChanger> toggle3;
    std::string onText;
    std::string offText;
    bool colorChange = false;

    /// Shows `onText` when `isToggledOn`, `offText` otherwise.
    void ToggleText(bool isToggledOn);
    /// The press of this option (see the class comment).
    void ToggleColor();

    void onCreate() override;
    void onEnable() override;

    static void reflect(ComponentBuilder<ToggleTextChanger>& b);
};

} // namespace qv
