/*
 * Runs a timed loop that places randomly chosen templates in a rectangle around this object.
 * StartSpawningEnemy clears the stop flag and starts the coroutine, which draws candidates, has
 * PreventSpawnOverlap judge them and records what it spawned in EnemiesSpawned. StopSpawningEnemy
 * only raises the flag, which the coroutine reads between pauses. DestroyAllEnemies empties the
 * list but leaves a running coroutine going.
 */
#include "puzzle/round/enemy_spawner.h"

#include "platform/core/log.h"
#include "platform/data/scene_loader.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <algorithm>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(EnemySpawner);

void EnemySpawner::reflect(ComponentBuilder<EnemySpawner>& b) {
    b.field("enemies", &EnemySpawner::enemies)
        .field("UppeLeftBound", &EnemySpawner::UppeLeftBound)
        .field("LowerRightBound", &EnemySpawner::LowerRightBound)
        .field("spawnMostWait", &EnemySpawner::spawnMostWait)
        .field("spawnLeastWait", &EnemySpawner::spawnLeastWait)
        .field("startWait", &EnemySpawner::startWait)
        .field("radius", &EnemySpawner::radius)
        .op("StartSpawningEnemy", &EnemySpawner::StartSpawningEnemy)
        .op("StopSpawningEnemy", &EnemySpawner::StopSpawningEnemy)
        .op("DestroyAllEnemies", &EnemySpawner::DestroyAllEnemies);
}

void EnemySpawner::StartSpawningEnemy() {
    stop = false;
    // The previous round's routine may still be in a pause: a correct dock sets `stop`, but the
    // next round clears it again before that routine looks. Left running it would spawn beside
    // the new one, and obstacles would multiply round after round.
    if (m_spawning.valid()) {
        stopRoutine(m_spawning);
    }
    m_spawning = startRoutine(waitSpawner());
}

void EnemySpawner::StopSpawningEnemy() { stop = true; }

void EnemySpawner::DestroyAllEnemies() {
    for (const Ref<GameObject>& enemy : EnemiesSpawned) {
        // The reference reads as none when the obstacle has already gone, so only live ones are
        // destroyed.
        if (GameObject* object = enemy.get()) {
            engine().destroy(object);
        }
    }
    EnemiesSpawned.clear();
}

bool EnemySpawner::isSpawning() const {
    // The handle alone is not enough, since it is cleared only when waitSpawner runs to its own
    // end.
    return m_spawning.valid() && engine().routines().isRunning(m_spawning);
}

bool EnemySpawner::PreventSpawnOverlap(Vec3 candidate) const {
    const Vec2 centre = transform().position().xy();
    for (const Collider2D* collider : Physics2D::overlapCircleAll(centre, radius)) {
        if (collider->bounds().contains(candidate.xy())) {
            return false;
        }
    }
    return true;
}

Routine EnemySpawner::waitSpawner() {
    co_await wait(static_cast<float>(startWait));
    // The flag is first read after the opening wait, so a stop during that wait means no obstacle
    // at all.
    while (!stop) {
        if (enemies.empty()) {
            logError("PUZZLE: [EnemySpawner] no obstacle templates; spawning stops");
            break;
        }
        Random& random = engine().random();
        randEnemy = random.range(0, static_cast<int>(enemies.size()));
        // Sorting both corners keeps each range low to high even when they were authored the other
        // way round.
        const float xLow = std::min(UppeLeftBound.x, LowerRightBound.x);
        const float xHigh = std::max(UppeLeftBound.x, LowerRightBound.x);
        const float yLow = std::min(LowerRightBound.y, UppeLeftBound.y);
        const float yHigh = std::max(LowerRightBound.y, UppeLeftBound.y);
        Vec3 candidate;
        // The loop has no condition of its own: it ends on a free place or on draw 11, whose
        // candidate is used even though it failed the test.
        for (int attempt = 1;; ++attempt) {
            candidate = Vec3{random.range(xLow, xHigh), random.range(yLow, yHigh), 0.0f};
            if (PreventSpawnOverlap(candidate)) {
                break;
            }
            if (attempt >= kMaxPlacementAttempts) {
                logInfo("Too many attempts");
                break;
            }
        }
        // Candidates are offsets from this object, so its position is added to get the world
        // place.
        const Vec3 place = candidate + Vec3{transform().position().xy(), 0.0f};
        if (GameObject* enemy = spawn(enemies[static_cast<size_t>(randEnemy)], place, 0.0f)) {
            EnemiesSpawned.emplace_back(enemy);
        }
        co_await wait(
            random.range(std::min(spawnLeastWait, spawnMostWait), std::max(spawnLeastWait, spawnMostWait)));
    }
    // Reached after a stop or an empty template list; isSpawning then reports false.
    m_spawning = {};
}

} // namespace qv::puzzle
