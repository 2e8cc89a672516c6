/*
 * Finds how a key must be turned and placed to dock, using collider geometry alone and moving
 * nothing. It gathers the key's charge points and the dock's charge sites, then tries the four
 * quarter turns in order and returns the first placement that meets every gathered site.
 */
#include "puzzle/round/dock_fit.h"

#include "platform/physics/collider2d.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/dock_trigger.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/protein_puzzle.h"
#include "puzzle/round/protein_trigger.h"

#include <algorithm>
#include <vector>

namespace qv::puzzle {

namespace {

// For a key's point, centre is stored as an offset from the key's root; for a dock's site it stays
// a world position.
struct ChargeSpot {
    Vec2 centre;
    float radius = 0.0f;
    int charge = 0;
};

/// The centre and reach of the trigger collider on `object`; false without one.
bool triggerOf(GameObject& object, Vec2& centre, float& radius) {
    for (Collider2D* c : object.getComponents<Collider2D>()) {
        if (c->isTrigger()) {
            const Bounds2D b = c->bounds();
            centre = b.center;
            radius = std::min(b.extents.x, b.extents.y);
            return true;
        }
    }
    return false;
}

} // namespace

std::optional<KeyFit> findKeyFit(const ProteinPuzzle& key, const DockingLogicPuzzle& dock) {
    GameObject& keyObject = key.gameObject();
    const Vec2 root = keyObject.transform().position().xy();

    std::vector<ChargeSpot> points;
    for (ProteinTrigger* p : keyObject.getComponentsInChildren<ProteinTrigger>()) {
        ChargeSpot spot;
        if (p->key() == &key && triggerOf(p->gameObject(), spot.centre, spot.radius)) {
            // The offset already includes the key's present rotation, so the turns tried below
            // count from there.
            spot.centre = spot.centre - root;
            spot.charge = p->charge;
            points.push_back(spot);
        }
    }
    std::vector<ChargeSpot> sites;
    for (DockTrigger* t : dock.gameObject().getComponentsInChildren<DockTrigger>()) {
        ChargeSpot spot;
        // The range check guards the dockCharges index below. A site that fails it, or has no
        // trigger collider, is left out and need not be met.
        if (t->id >= 0 && t->id < static_cast<int>(dock.dockCharges.size()) &&
            triggerOf(t->gameObject(), spot.centre, spot.radius)) {
            spot.charge = dock.dockCharges[static_cast<size_t>(t->id)];
            sites.push_back(spot);
        }
    }
    // This also protects the sites.front() calls in the search.
    if (points.empty() || sites.empty()) {
        return std::nullopt;
    }

    // Try every alignment of a point with the first site; a fit meets each site with a point of
    // its charge, centres within half the reach (the aligned placement is exact for a true fit).
    for (int turns = 0; turns < 4; ++turns) {
        const float degrees = 90.0f * static_cast<float>(turns);
        for (const ChargeSpot& anchor : points) {
            if (anchor.charge != sites.front().charge) {
                continue;
            }
            // Puts the root where the turned anchor lands exactly on the first site. With the site
            // at (2, 0), an anchor offset of (1, 0) and one counter-clockwise turn, the offset
            // becomes (0, 1) and the root goes to (2, -1).
            const Vec2 place = sites.front().centre - anchor.centre.rotated(degrees);
            bool all = true;
            for (const ChargeSpot& site : sites) {
                bool met = false;
                for (const ChargeSpot& point : points) {
                    // This is the mean of the two radii: 0.4 and 0.6 give a reach of 0.5.
                    const float reach = 0.5f * (site.radius + point.radius);
                    if (point.charge == site.charge &&
                        Vec2::distance(place + point.centre.rotated(degrees), site.centre) < reach) {
                        met = true;
                        break;
                    }
                }
                if (!met) {
                    all = false;
                    break;
                }
            }
            if (all) {
                return KeyFit{turns, place};
            }
        }
    }
    return std::nullopt;
}

} // namespace qv::puzzle
