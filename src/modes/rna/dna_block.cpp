/*
 * Carries a matched block off to the left: docking sets a flag, and from then on each physics step
 * shifts the block.
 */
#include "modes/rna/dna_block.h"

#include "platform/physics/rigidbody2d.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::modes {

QV_REGISTER_COMPONENT(DNABlock);

void DNABlock::reflect(ComponentBuilder<DNABlock>& b) {
    b.field("baseType", &DNABlock::type)
        .field("rBody", &DNABlock::rBody)
        .field("DNAIndex", &DNABlock::DNAIndex)
        .op("MoveLeft", &DNABlock::MoveLeft)
        .op("CorrectDock", &DNABlock::CorrectDock);
}

void DNABlock::fixedUpdate() {
    if (docking) {
        MoveLeft();
    }
}

void DNABlock::MoveLeft() {
    if (Rigidbody2D* body = rBody.get()) {
        // The offset is per step and not scaled by time, so at 50 steps a second the block covers
        // 10 units a second.
        body->movePosition(body->position() - Vec2{0.2f, 0.0f});
    } else {
        transform().translate(Vec2{-0.2f, 0.0f});
    }
}

void DNABlock::CorrectDock() {
    docking = true;
    engine().destroy(&gameObject(), 2.0f);
}

} // namespace qv::modes
