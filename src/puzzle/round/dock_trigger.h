#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

class DockingLogicPuzzle;

/// One charge site of a dock: a trigger collider below the dock object that reports colliders
/// entering and leaving it to its dock.
class DockTrigger : public Component {
public:
    /// Index of this site in the dock's `dockCharges`; authored as "siteId" (scene files keep
    /// "id" for references to the component).
    int id = 0;
    /// The dock it reports to; authored, else the nearest `DockingLogicPuzzle` among its parents.
    Ref<DockingLogicPuzzle> parent;

    static void reflect(ComponentBuilder<DockTrigger>& b);
    void onStart() override;
    void onTriggerEnter(Collider2D& other) override;
    void onTriggerExit(Collider2D& other) override;

private:
    [[nodiscard]] DockingLogicPuzzle* dock();
};

} // namespace qv::puzzle
