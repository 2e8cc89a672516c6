/*
 * Shows a one-point or two-point picture when the session reports a docked position, then takes it
 * down after the spawner's delay. Starting up finds the clock, level and spawner by type and
 * subscribes to the session. Each report spawns a picture and starts the timed routine that
 * destroys it.
 */
#include "puzzle/round/spawn_points.h"

#include "platform/data/scene_loader.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/session/game_manager_puzzle.h"
#include "puzzle/session/level_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(SpawnPoints);

void SpawnPoints::reflect(ComponentBuilder<SpawnPoints>& b) {
    b.field("OnePoint", &SpawnPoints::OnePoint).field("TwoPoints", &SpawnPoints::TwoPoints);
}

void SpawnPoints::onStart() {
    Engine& e = engine();
    spawnManager = Ref<SpawnManager>(e.findObjectOfType<SpawnManager>());
    countDown = Ref<CountDown>(e.findObjectOfType<CountDown>());
    levelManagerPuzzle = Ref<LevelManagerPuzzle>(e.findObjectOfType<LevelManagerPuzzle>());
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("SpawnPoints")) {
        m_dockedToken = session->OnDockedPosition.add([this](Vec2 p) { Handle_OnDockedPosition(p); });
    }
}

void SpawnPoints::onDisable() {
    // Looks the session up without requiring it, so disabling still works when no session exists;
    // the token is cleared either way.
    if (GameManagerPuzzle* session = GameManagerPuzzle::Instance()) {
        session->OnDockedPosition.remove(m_dockedToken);
    }
    m_dockedToken = {};
}

void SpawnPoints::Handle_OnDockedPosition(Vec2 DockedPosition) {
    const CountDown* clock = countDown.get();
    const LevelManagerPuzzle* level = levelManagerPuzzle.get();
    // The comparison is strict: with a threshold of 10, a timer of 10.0 gives one point and 10.5
    // gives two. A missing clock or level also gives one point.
    const bool twoPoints =
        clock && level && clock->timer > static_cast<float>(level->CountDownThreshholdForMaxPoints);
    SpawnedPoints =
        Ref<GameObject>(spawn(twoPoints ? TwoPoints : OnePoint, Vec3{DockedPosition, -1.0f}, 0.0f));
    startRoutine(PointsStayOnScreeDelay());
}

Routine SpawnPoints::PointsStayOnScreeDelay() {
    const SpawnManager* spawner = spawnManager.get();
    // Without a spawner the wait is zero seconds.
    co_await wait(spawner ? spawner->timeDelayAfterSessionEnded : 0.0f);
    if (GameObject* popUp = SpawnedPoints.get()) {
        engine().destroy(popUp);
    }
}

} // namespace qv::puzzle
