#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

class DockingLogicPuzzle;
class ProteinPuzzle;

/// The dock's matching-id sensor: a trigger collider below the dock object. Every contact (begin
/// or stay) with a key's `CheckToPoint` marker writes the dock's
/// `InsideTheCorrectMatchingKeyDockPair` = (ids equal), so a wrong key's marker clears the flag
/// at each of its contacts and the right key's sets it again at its next one. When the right
/// marker leaves and its key has not docked, the flag goes false; a wrong marker leaving changes
/// nothing.
class CheckPoint : public Component {
public:
    int proteinDockMatchingID = 0;
    /// The nearest `DockingLogicPuzzle` among its parents, found when it starts.
    Ref<DockingLogicPuzzle> dock;
    /// The key whose marker it met last.
    Ref<ProteinPuzzle> lastKey;

    static void reflect(ComponentBuilder<CheckPoint>& b);
    void onStart() override;
    void onTriggerEnter(Collider2D& other) override;
    void onTriggerStay(Collider2D& other) override;
    void onTriggerExit(Collider2D& other) override;

private:
    void markerContact(Collider2D& other);
    [[nodiscard]] DockingLogicPuzzle* findDock();
};

} // namespace qv::puzzle
