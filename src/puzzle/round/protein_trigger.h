#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

class ProteinPuzzle;

/// One charge point of a key: a small trigger collider three levels below the key root (its
/// parent's parent's parent is the root), so that it turns with the key.
class ProteinTrigger : public Component {
public:
    /// The charge: +1 or -1 in the game's templates; a site counts it when equal to its own.
    int charge = 0;

    static void reflect(ComponentBuilder<ProteinTrigger>& b);

    /// The key this point belongs to: the `ProteinPuzzle` on the object three levels up, or
    /// nullptr when the point is not placed so.
    [[nodiscard]] ProteinPuzzle* key() const;
};

} // namespace qv::puzzle
