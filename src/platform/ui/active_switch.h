#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::ui {

/// Shows and hides an object from data: a button's binding opens a page, closes a dialog.
///
/// Authored fields: "target" (an object; none: this component's own object).
/// Operations for data: "Show", "Hide", "Toggle".
class ActiveSwitch : public Component {
public:
    void show();
    void hide();
    void toggle();
    /// The object switched: `target`, or the own object; nullptr when the target is gone.
    [[nodiscard]] GameObject* targetObject() const;
    /// nullptr switches the own object.
    void setTarget(GameObject* target);

    void onCreate() override;

    static void reflect(ComponentBuilder<ActiveSwitch>& b);

private:
    /// Settles "no target" to the own object once, so a target destroyed later reads as gone
    /// rather than falling back to this object.
    void resolve();

    Ref<GameObject> m_target;
    bool m_resolved = false;
};

} // namespace qv::ui
