/*
 * Raises docks frame by frame until one reaches its stop height. PositionDockToStartPosition
 * clears the flag, update then moves the docks, and MoveToStartLevelPosition sets the flag again,
 * which ends the work from the next frame.
 */
#include "puzzle/round/dock_to_start_position.h"

#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/mover.h"
#include "puzzle/session/level_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(DockToStartPosition);

void DockToStartPosition::reflect(ComponentBuilder<DockToStartPosition>& b) {
    b.field("positioned", &DockToStartPosition::positioned)
        .op("PositionDockToStartPosition", &DockToStartPosition::PositionDockToStartPosition);
}

void DockToStartPosition::onStart() {
    levelManagerPuzzle = Ref<LevelManagerPuzzle>(engine().findObjectOfType<LevelManagerPuzzle>());
}

void DockToStartPosition::update() {
    if (positioned) {
        return;
    }
    // With no dock in the scene the flag stays false, so the search repeats each frame until one
    // appears.
    engine().findObjectsOfType(m_docks);
    for (DockingLogicPuzzle* dock : m_docks) {
        MoveToStartLevelPosition(dock->gameObject());
    }
}

void DockToStartPosition::PositionDockToStartPosition() { positioned = false; }

void DockToStartPosition::MoveToStartLevelPosition(GameObject& dock) {
    GameObject* moved = &dock;
    float stopHeight = kDockStopHeight;
    // A moving dock rises with its mover, so that the shuttle's path stays relative to it.
    for (Transform* t = dock.transform().parent(); t; t = t->parent()) {
        if (t->gameObject().getComponent<Mover>()) {
            moved = &t->gameObject();
            stopHeight = kMoverStopHeight;
            break;
        }
    }
    const LevelManagerPuzzle* level = levelManagerPuzzle.get();
    // Without level settings the speed is 0 and nothing rises.
    const float speed = level ? level->proteinsSpeedToStartPosition : 0.0f;
    Transform& t = moved->transform();
    // Uses this object's up direction, not the dock's. At speed 3 and a 0.02 s frame the step is
    // 0.06 units long.
    const Vec2 step = transform().up() * (engine().clock().deltaTime() * speed);
    t.setPosition(t.position() + Vec3{step, 0.0f});
    if (t.position().y >= stopHeight) {
        positioned = true;
    }
}

} // namespace qv::puzzle
