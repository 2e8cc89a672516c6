/*
 * Plays the bounce sound when a collision begins with an object that belongs to a key.
 */
#include "puzzle/round/bounce_all_collision.h"

#include "platform/physics/collider2d.h"
#include "platform/physics/rigidbody2d.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/keys_sound.h"
#include "puzzle/round/protein_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(BounceAllCollision);

void BounceAllCollision::onCollisionEnter(const Collision2D& collision) {
    const bool onKeyCollider = collision.collider->gameObject().getComponent<ProteinPuzzle>() != nullptr;
    // The body is checked as well because the collider may sit on a different object from the key
    // component; a collider without a body is allowed.
    const bool onKeyBody =
        collision.rigidbody && collision.rigidbody->gameObject().getComponent<ProteinPuzzle>();
    if (onKeyCollider || onKeyBody) {
        keys::playSound("BounceProteinSound");
    }
}

} // namespace qv::puzzle
