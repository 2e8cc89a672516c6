/*
 * Keeps the dock's matching flag in step with the key markers touching this sensor. Enter and stay
 * contacts share one handler that compares ids and writes the result, while exit only ever clears
 * the flag. The last key met is remembered so that exit can tell whether it has docked.
 */
#include "puzzle/round/check_point.h"

#include "platform/physics/collider2d.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/check_to_point.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/protein_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(CheckPoint);

void CheckPoint::reflect(ComponentBuilder<CheckPoint>& b) {
    b.field("proteinDockMatchingID", &CheckPoint::proteinDockMatchingID);
}

void CheckPoint::onStart() { dock = gameObject().getComponentInParent<DockingLogicPuzzle>(); }

DockingLogicPuzzle* CheckPoint::findDock() {
    // Looks again while the reference is empty, so a contact does not depend on the start hook
    // having found the dock.
    if (!dock) {
        dock = gameObject().getComponentInParent<DockingLogicPuzzle>();
    }
    return dock.get();
}

void CheckPoint::markerContact(Collider2D& other) {
    const CheckToPoint* marker = other.gameObject().getComponent<CheckToPoint>();
    if (!marker) {
        return;
    }
    lastKey = other.gameObject().getComponentInParent<ProteinPuzzle>();
    if (DockingLogicPuzzle* d = findDock()) {
        d->InsideTheCorrectMatchingKeyDockPair = proteinDockMatchingID == marker->proteinKeyMatchingID;
    }
}

void CheckPoint::onTriggerEnter(Collider2D& other) { markerContact(other); }

void CheckPoint::onTriggerStay(Collider2D& other) { markerContact(other); }

void CheckPoint::onTriggerExit(Collider2D& other) {
    const CheckToPoint* marker = other.gameObject().getComponent<CheckToPoint>();
    if (!marker || marker->proteinKeyMatchingID != proteinDockMatchingID) {
        return;
    }
    const ProteinPuzzle* key = lastKey.get();
    // A docked key keeps the flag set even when its marker leaves; with no remembered key the flag
    // is cleared.
    if (key && key->docked) {
        return;
    }
    if (DockingLogicPuzzle* d = findDock()) {
        d->InsideTheCorrectMatchingKeyDockPair = false;
    }
}

} // namespace qv::puzzle
