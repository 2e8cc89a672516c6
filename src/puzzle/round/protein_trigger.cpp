/*
 * Climbs exactly three parents from a charge point to reach its key; a chain that ends sooner, or
 * a third ancestor without a `ProteinPuzzle`, gives nullptr.
 */
#include "puzzle/round/protein_trigger.h"

#include "platform/scene/game_object.h"
#include "puzzle/round/protein_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(ProteinTrigger);

void ProteinTrigger::reflect(ComponentBuilder<ProteinTrigger>& b) {
    b.field("charge", &ProteinTrigger::charge);
}

ProteinPuzzle* ProteinTrigger::key() const {
    Transform* t = &transform();
    for (int level = 0; level < 3 && t; ++level) {
        t = t->parent();
    }
    return t ? t->gameObject().getComponent<ProteinPuzzle>() : nullptr;
}

} // namespace qv::puzzle
