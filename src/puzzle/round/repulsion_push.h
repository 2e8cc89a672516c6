#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {
class Rigidbody2D;
}

namespace qv::puzzle {

/// The push on a repelled key: a force against the contact normal.
class RepulsionPush : public Component {
public:
    /// Stop a pushed key dead `DelayToStopPushedProtein` seconds after each push.
    bool stopDelayRepulsion = false;
    /// Newtons; copied from the level's `RepulsionForce` when the component starts.
    float force = 0.0f;
    /// Seconds; copied from the level's `DelayToStopPushedProtein` when the component starts.
    float DelayToStopPushedProtein = 0.5f;

    static void reflect(ComponentBuilder<RepulsionPush>& b);
    void onStart() override;

    /// Applies the force n x (-`force`) to `body`, n the normal of the collision's first contact
    /// point (it points from the key into the dock, so the force pushes the key away); with
    /// `stopDelayRepulsion` starts `StopPushedProteinAfterDelay`.
    void TriggerPushOnProtein(const Collision2D& collision, Rigidbody2D& body);
    /// Timed routine: waits `DelayToStopPushedProtein` seconds, then sets the body's velocity to
    /// zero (if it still exists).
    Routine StopPushedProteinAfterDelay(Ref<Rigidbody2D> body);
};

} // namespace qv::puzzle
