#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// On the walls keys bounce off: plays "BounceProteinSound" when a key's solid collider (one on
/// an object carrying `ProteinPuzzle`, or on a key's body) begins to touch this object.
class BounceAllCollision : public Component {
public:
    void onCollisionEnter(const Collision2D& collision) override;
};

} // namespace qv::puzzle
