#pragma once

#include "platform/core/event.h"
#include "platform/data/binding.h"
#include "platform/data/component_builder.h"
#include "platform/input/finger.h"
#include "platform/scene/component.h"

namespace qv {

class FingerManager;

/// An object a finger can pick up: a finger that goes down on a collider of this object (or of a
/// child without a `Selectable` of its own) selects it until the finger lifts. Needs a collider and
/// a `FingerManager` in the scene; one finger holds at most one selectable and a selectable is held
/// by one finger at a time (a second finger on a held object selects nothing).
///
/// Switching it off (disable, deactivate, destroy) while held deselects it at once.
class Selectable : public Component {
public:
    /// Called with the finger index as argument (operations that take none ignore it).
    Binding onSelected;
    Binding onDeselected;
    /// Raised with the selecting finger / with the finger as it was last seen while holding.
    Event<const Finger&> selected;
    Event<const Finger&> deselected;

    static void reflect(ComponentBuilder<Selectable>& b);

    [[nodiscard]] bool isSelected() const { return m_selected; }
    /// Index of the finger holding it, or -1.
    [[nodiscard]] int selectingFinger() const { return m_selected ? m_finger.index : -1; }
    /// Drops the selection (deselected events) as if the finger had lifted; nothing when not held.
    void deselect();

    void onDisable() override;

private:
    friend class FingerManager;

    /// From the manager: the finger took it / the finger's latest state / the finger let go.
    void beginSelection(FingerManager& manager, const Finger& finger);
    void track(const Finger& finger) { m_finger = finger; }
    void endSelection(const Finger& finger);

    bool m_selected = false;
    Finger m_finger;
    Ref<FingerManager> m_manager;
};

} // namespace qv
