#include "puzzle/round/dock_trigger.h"

#include "platform/scene/game_object.h"
#include "puzzle/round/docking_logic_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(DockTrigger);

void DockTrigger::reflect(ComponentBuilder<DockTrigger>& b) {
    // Scene files keep a component's "id" for references to it, so the site's index is authored
    // as "siteId".
    b.field("siteId", &DockTrigger::id).field("parent", &DockTrigger::parent);
}

void DockTrigger::onStart() {
    if (!parent) {
        parent = gameObject().getComponentInParent<DockingLogicPuzzle>();
    }
}

DockingLogicPuzzle* DockTrigger::dock() {
    // A contact can come before this site's first update (a key already overlapping a freshly
    // spawned dock), so the parent is looked up here too.
    if (!parent) {
        parent = gameObject().getComponentInParent<DockingLogicPuzzle>();
    }
    return parent.get();
}

void DockTrigger::onTriggerEnter(Collider2D& other) {
    if (DockingLogicPuzzle* d = dock()) {
        d->HandleTriggerCollisionEnter(other, *this);
    }
}

void DockTrigger::onTriggerExit(Collider2D& other) {
    if (DockingLogicPuzzle* d = dock()) {
        d->HandleTriggerExit(other, *this);
    }
}

} // namespace qv::puzzle
