/*
 * Gives the session tests an engine over the test scenes and helpers that play steps of the level
 * flow on the live session. SetUp swaps the process-wide assets root, then adds the preference
 * store and the build list; TearDown undoes this after each test. The play helpers go through
 * session(), so a boot scene must have been entered first.
 */
#include "puzzle_test_support.h"

#include "platform/data/assets.h"
#include "platform/data/registry.h"
#include "platform/prefs/prefs_service.h"
#include "puzzle/session/web_links.h"

#include <cstdlib>

namespace qv::puzzle::test {

std::filesystem::path dataDir() { return std::filesystem::path(QV_PUZZLE_TEST_DATA); }

void PuzzleTest::SetUp() {
    m_previousRoot = assetsRoot();
    setAssetsRoot(dataDir());
    engine = std::make_unique<Engine>();
    auto store = PrefsStore::openInMemory();
    ASSERT_TRUE(store.ok());
    engine->addService(std::make_unique<PrefsService>(std::move(store.value())));
    Status list = engine->loadBuildList(dataDir() / "scenes" / "build.json");
    ASSERT_TRUE(list.ok()) << list.error();
}

void PuzzleTest::TearDown() {
    // The engine goes first, while the assets root it ran with is still set.
    engine.reset();
    WebLinks::setOpener({});
    setAssetsRoot(m_previousRoot);
}

void PuzzleTest::enter(const std::string& scene) {
    Status loaded = engine->loadSceneNow(scene);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    frames(1);
}

GameManagerPuzzle& PuzzleTest::session() {
    GameManagerPuzzle* live = GameManagerPuzzle::Instance();
    if (!live) {
        // ADD_FAILURE does not stop the function, and there is no object to return a reference to.
        ADD_FAILURE() << "no session is alive";
        std::abort();
    }
    return *live;
}

void PuzzleTest::call(Component& component, const std::string& operation, const ArgValue& arg) {
    const OperationInfo* op = component.type() ? component.type()->findOperation(operation) : nullptr;
    // A failed assertion returns from this helper only; the calling test goes on.
    ASSERT_NE(op, nullptr) << component.typeName() << " has no bindable operation " << operation;
    op->call(component, arg);
}

void PuzzleTest::dockRound(float timeLeft, int points) {
    GameManagerPuzzle& s = session();
    s.TimeStoppedForWinningDock(timeLeft);
    s.UpdatedAttemptsDone();
    // Attempts is read after UpdatedAttemptsDone has run, so the list gets the count as that call
    // left it.
    s.PopulateListOfAttempts(s.Attempts);
    s.UpdateRoundsCompleted();
    s.IncreasePlayerScore(points);
}

void PuzzleTest::passLevelCompletedScreen(int bonus) {
    GameManagerPuzzle& s = session();
    s.SetCurrentLevelNumber();
    s.UpdateScoreWithBonusPoints(bonus);
    // Copied after the bonus is added, so it includes the bonus.
    s.CurrentPlayerHighScore = s.ScorePlayerTotal;
    s.ClearListOfAttempts();
}

float PuzzleTest::secondsUntilScene(const std::string& scene, float seconds) {
    float elapsed = 0.0f;
    // Half a frame of slack absorbs rounding in the sum. With seconds = 1 the loop starts its last
    // frame at 1.0, so an arrival at 1.25 still counts; a scene that is already active returns
    // 0.25.
    while (elapsed < seconds + kFrame / 2) {
        engine->frame(kFrame);
        elapsed += kFrame;
        if (engine->activeSceneName() == scene) {
            return elapsed;
        }
    }
    return -1.0f;
}

} // namespace qv::puzzle::test
