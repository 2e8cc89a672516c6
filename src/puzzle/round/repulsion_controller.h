#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {
class PointEffector2D;
}

namespace qv::puzzle {

class BadScoreLogic;
class DockingLogicPuzzle;
class RepulsionPush;
class ShockwaveParticle;

/// The dock's repulsion decisions, on the dock object beside its solid collider. A key (a
/// collider whose object carries `ProteinPuzzle`) that begins touching the dock while the
/// session's docking percentage is exactly 0 is repelled: pushed, a shockwave at the contact,
/// the bad percentage for the docking bar, "RepulsionSound". Every beginning contact of a key
/// counts one attempt. While such a contact stays, and the right key is not inside the
/// matching-id sensor, the key is pushed again (with `RepulsionForceCustom`) and a shockwave
/// plays each physics step, without sound, percentage or attempt. The contact's end clears the
/// shockwaves. The bad percentage (10) is not 0, so one repulsion silences the next until the
/// percentage is 0 again.
///
/// Solid contacts need a dynamic body on one side: a held key is kinematic and meets the dock's
/// static collider only through its trigger sites; the repulsion acts once the key is let go.
class RepulsionController : public Component {
public:
    /// Switch a repelled key's selectable off.
    bool DisableTouchOnCollision = false;
    /// Keep pushing while the contact stays.
    bool RepulsionForceCustom = true;
    /// Enable the dock object's point-force field.
    bool UsePointEffector = true;

    Ref<PointEffector2D> pointEffector;
    Ref<RepulsionPush> repulsionPush;
    Ref<ShockwaveParticle> shockwaveParticle;
    Ref<DockingLogicPuzzle> dockingLogicPuzzle;
    Ref<BadScoreLogic> badScoreLogic;

    static void reflect(ComponentBuilder<RepulsionController>& b);
    void onCreate() override;
    void onStart() override;
    void onCollisionEnter(const Collision2D& collision) override;
    void onCollisionStay(const Collision2D& collision) override;
    void onCollisionExit(const Collision2D& collision) override;

    /// Switch the selectable on the other body's object off / on.
    void DisableKeyTouchWhileRepulsionOn(const Collision2D& collision);
    void EnableKeyTouchWhenRepulsionOutOfTrigger(const Collision2D& collision);

private:
    void findCollaborators();
};

} // namespace qv::puzzle
