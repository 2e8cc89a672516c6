#pragma once

#include "platform/core/math.h"

#include <optional>

namespace qv::puzzle {

class DockingLogicPuzzle;
class ProteinPuzzle;

/// Where a key fits a dock, worked out from the live colliders of its charge points and of the
/// dock's charge sites: what a player (or the puzzle bot) has to do to dock it.
struct KeyFit {
    /// Quarter turns (each one tap of the key's rotation, counter-clockwise) from the key's
    /// rotation now, 0..3.
    int quarterTurns = 0;
    /// World position of the key's root at which every site is met by a point of the charge it
    /// accepts, once the key has turned.
    Vec2 rootPosition;
};

/// The turn and place at which `key` meets all of `dock`'s charge sites, or nothing when no
/// quarter turn of the key does (a wrong key). Reads the transforms as they are now; a key in the
/// middle of a turn animation gives the turn counted from that in-between angle, so ask between
/// turns.
[[nodiscard]] std::optional<KeyFit> findKeyFit(const ProteinPuzzle& key, const DockingLogicPuzzle& dock);

} // namespace qv::puzzle
