// Obstacles during a round: cleared and restarted at every round start, stopped by a correct dock
// and, mended, never two spawning routines at once; a full rectangle still gets its obstacle.

#include "round_flow_support.h"

#include "platform/physics/box_collider2d.h"
#include "platform/scene/game_object.h"
#include "puzzle/round/docking_logic_puzzle.h"
#include "puzzle/round/enemy_spawner.h"
#include "puzzle/round/spawn_manager.h"

namespace qv::puzzle::test {
namespace {

class ObstacleTest : public RoundFlowTest {
protected:
    /// Loads the level with its obstacle spawner switched on, with fixed pauses.
    EnemySpawner& loadWithObstacles(float pause) {
        load("FlowLevel");
        GameObject* holder = engine->find("Obstacles");
        if (!holder) {
            for (GameObject* o : engine->activeScene().rootObjects()) {
                if (o->name() == "Obstacles") {
                    holder = o;
                }
            }
        }
        QV_CHECK(holder != nullptr, "the test level has an obstacle spawner");
        holder->setActive(true);
        auto* spawner = holder->getComponent<EnemySpawner>();
        spawner->spawnLeastWait = pause;
        spawner->spawnMostWait = pause;
        return *spawner;
    }
    int liveObstacles() {
        int n = 0;
        for (GameObject* o : engine->activeScene().rootObjects()) {
            n += o->name() == "Obstacle" && !o->isDestroyRequested() ? 1 : 0;
        }
        return n;
    }
};

TEST_F(ObstacleTest, ARoundStartingWhileTheLastRoundsSpawnerWaitsKeepsOneSpawner) {
    // startWait 3, pauses of 4 s: round one's spawner waits from its first obstacle (3 s) to 7 s;
    // a dock just after 3 s starts round two about 2.6 s later, inside that wait.
    EnemySpawner& obstacles = loadWithObstacles(4.0f);
    playUntilRoundReady();
    ASSERT_TRUE(runUntil([&] { return obstacles.EnemiesSpawned.size() == 1; }, 4.0f));
    dockRightKey();
    EXPECT_TRUE(obstacles.stop) << "a correct dock stops the spawning";
    const int firstRound = spawner().roundsSpawned();
    ASSERT_TRUE(runUntil([&] { return spawner().roundsSpawned() > firstRound; }, 5.0f));
    frames(1);
    EXPECT_EQ(liveObstacles(), 0) << "the last round's obstacles are cleared before new ones come";
    EXPECT_FALSE(obstacles.stop);
    // Round two began 0.5 s before its pieces (TimeDelayBeforeSpawning); over the next 9 s its one
    // spawner makes obstacles at 3 and 7 s. Round one's, had it carried on, would add three more.
    seconds(8.9f);
    EXPECT_EQ(liveObstacles(), 2);
    EXPECT_TRUE(obstacles.isSpawning());
}

TEST_F(ObstacleTest, ARectangleFullOfCollidersStillGetsItsObstacleAfterElevenDraws) {
    EnemySpawner& obstacles = loadWithObstacles(2.0f);
    obstacles.radius = 10.0f;
    // A trigger, so that it fills the rectangle without pushing the keys about.
    GameObject* cover = engine->createObject("Cover");
    auto* box = cover->addComponent<BoxCollider2D>();
    box->setSize(Vec2{20.0f, 20.0f});
    box->setTrigger(true);
    playUntilRoundReady();
    ASSERT_TRUE(runUntil([&] { return obstacles.EnemiesSpawned.size() == 1; }, 4.0f));
    EXPECT_TRUE(log.has(LogLevel::Plain, "Too many attempts"));
    EXPECT_EQ(liveObstacles(), 1);
    EXPECT_FALSE(obstacles.PreventSpawnOverlap(Vec3{0.0f, 0.0f, 0.0f}));
}

} // namespace
} // namespace qv::puzzle::test
