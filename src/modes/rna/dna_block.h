#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv {
class Rigidbody2D;
}

namespace qv::modes {

/// One block of the DNA strand (tagged "DNA", with a trigger collider and a kinematic body). The
/// strand's manager gives it its place in the strand; a correct dock on it sends it off.
class DNABlock : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Base type: the index the RNA block of the same type docks with.
    /// Authored as "baseType": in data a component's "type" names the component.
    int type = 0;
    Ref<Rigidbody2D> rBody;

    // --- State ---------------------------------------------------------------------------------
    /// Place in the strand; set when the strand is laid.
    int DNAIndex = 0;
    bool docking = false;

    static void reflect(ComponentBuilder<DNABlock>& b);
    void fixedUpdate() override;

    /// Every physics step while docking: 0.2 world units to the left.
    void MoveLeft();
    /// Docking starts; the block is destroyed 2 seconds later.
    void CorrectDock();
};

} // namespace qv::modes
