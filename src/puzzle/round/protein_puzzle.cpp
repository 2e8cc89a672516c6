#include "puzzle/round/protein_puzzle.h"

#include "platform/physics/rigidbody2d.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/session/level_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(ProteinPuzzle);

void ProteinPuzzle::reflect(ComponentBuilder<ProteinPuzzle>& b) {
    b.field("speed", &ProteinPuzzle::speed).op("DiscardProtein", &ProteinPuzzle::DiscardProtein);
}

void ProteinPuzzle::onStart() {
    rBody = getComponent<Rigidbody2D>();
    levelManagerPuzzle = engine().findObjectOfType<LevelManagerPuzzle>();
}

void ProteinPuzzle::update() {
    if (!positioned) {
        PositionProteinKeysToStartPosition();
    }
    if (moveright || moveleft) {
        const float direction = moveright ? 1.0f : -1.0f;
        transform().translate(Vec2{direction * engine().clock().deltaTime() * speed, 0.0f});
        // One destruction, due 1.5 s after the first frame of leaving: the same moment a request
        // renewed every frame would end at.
        if (!m_destroyScheduled) {
            m_destroyScheduled = true;
            engine().destroy(&gameObject(), kLeaveLifetime);
        }
    }
}

void ProteinPuzzle::DiscardProtein() {
    if (Rigidbody2D* body = rBody.get()) {
        body->setVelocity(Vec2{});
    }
    if (transform().position().x >= 0.0f) {
        moveright = true;
    } else {
        moveleft = true;
    }
}

void ProteinPuzzle::PositionProteinKeysToStartPosition() {
    LevelManagerPuzzle* level = levelManagerPuzzle.get();
    if (!level) {
        // Outside a level scene (a template viewer, a test bench) the key stays where it was put.
        positioned = true;
        return;
    }
    transform().translate(Vec2{0.0f, -1.0f} *
                          (engine().clock().deltaTime() * level->proteinsSpeedToStartPosition));
    if (transform().position().y <= kArrivalHeight) {
        positioned = true;
    }
}

} // namespace qv::puzzle
