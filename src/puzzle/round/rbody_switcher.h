#pragma once

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {
class Rigidbody2D;
class Selectable;
struct Finger;
} // namespace qv

namespace qv::puzzle {

/// Makes a held key kinematic: it follows the finger and is pushed by nothing; released, it is
/// dynamic again and can fall or be pushed (gravity levels, repulsion). Sits on the key beside
/// the touch package's `Selectable` and the key's `Rigidbody2D`, which it finds when it starts.
class RBodySwitcher : public Component {
public:
    Ref<Selectable> selectable;
    Ref<Rigidbody2D> rigidbody;

    static void reflect(ComponentBuilder<RBodySwitcher>& b);
    void onStart() override;
    void onDisable() override;

    /// Handler of the selectable's selected event: the body becomes kinematic, at rest.
    void ListenerOnSelect(const Finger& finger);
    /// Handler of the selectable's deselected event: the body becomes dynamic.
    void ListenerOnDeselect();

private:
    void unsubscribe();

    EventToken m_selectedToken;
    EventToken m_deselectedToken;
};

} // namespace qv::puzzle
