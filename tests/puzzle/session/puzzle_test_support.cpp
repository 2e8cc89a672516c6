#include "puzzle_test_support.h"

#include "platform/data/assets.h"
#include "platform/data/registry.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/game_object.h"
#include "puzzle/session/web_links.h"

#include <cstdlib>

namespace qv::puzzle::test {

QV_REGISTER_COMPONENT(TestSlider);
QV_REGISTER_COMPONENT(TestToggle);
QV_REGISTER_COMPONENT(TestText);
QV_REGISTER_COMPONENT(TestAnimator);
QV_REGISTER_COMPONENT(TestButton);

std::filesystem::path dataDir() { return std::filesystem::path(QV_PUZZLE_TEST_DATA); }

namespace {

/// The round's dock, as far as leaving a level reads it.
class StandInDock : public Component {
public:
    bool Play3Danimation = true;
    static void reflect(ComponentBuilder<StandInDock>& b) {
        b.field("Play3Danimation", &StandInDock::Play3Danimation);
    }
};

/// The round's spawner, as far as leaving a level reads it.
class StandInSpawner : public Component {
public:
    float timeDelayFor3DRevealing = 0.0f;
    float timeDelayFor3Danimation = 0.0f;
    static void reflect(ComponentBuilder<StandInSpawner>& b) {
        b.field("timeDelayFor3DRevealing", &StandInSpawner::timeDelayFor3DRevealing)
            .field("timeDelayFor3Danimation", &StandInSpawner::timeDelayFor3Danimation);
    }
};

/// The touch package's manager: its enabled flag is the switch.
class StandInTouchManager : public Component {};

template <class T> void registerUnlessLinked(const char* name) {
    if (!ComponentRegistry::instance().find(name)) {
        static const ComponentRegistration<T> registration(name);
    }
}

/// After static initialisation, so the real components, when linked in, are found first.
class CollaboratorEnvironment : public ::testing::Environment {
public:
    void SetUp() override { registerCollaboratorStandIns(); }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CollaboratorEnvironment);

} // namespace

void registerCollaboratorStandIns() {
    registerUnlessLinked<StandInDock>("DockingLogicPuzzle");
    registerUnlessLinked<StandInSpawner>("SpawnManager");
    registerUnlessLinked<StandInTouchManager>("FingerManager");
}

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
        ADD_FAILURE() << "no session is alive";
        std::abort();
    }
    return *live;
}

TestButton& PuzzleTest::button(const std::string& name) {
    GameObject* object = engine->find(name);
    TestButton* found = object ? object->getComponent<TestButton>() : nullptr;
    if (!found) {
        ADD_FAILURE() << "no button " << name;
        std::abort();
    }
    return *found;
}

void PuzzleTest::call(Component& component, const std::string& operation, const ArgValue& arg) {
    const OperationInfo* op = component.type() ? component.type()->findOperation(operation) : nullptr;
    ASSERT_NE(op, nullptr) << component.typeName() << " has no bindable operation " << operation;
    op->call(component, arg);
}

void PuzzleTest::dockRound(float timeLeft, int points) {
    GameManagerPuzzle& s = session();
    s.TimeStoppedForWinningDock(timeLeft);
    s.UpdatedAttemptsDone();
    s.PopulateListOfAttempts(s.Attempts);
    s.UpdateRoundsCompleted();
    s.IncreasePlayerScore(points);
}

void PuzzleTest::passLevelCompletedScreen(int bonus) {
    GameManagerPuzzle& s = session();
    s.SetCurrentLevelNumber();
    s.UpdateScoreWithBonusPoints(bonus);
    s.CurrentPlayerHighScore = s.ScorePlayerTotal;
    s.ClearListOfAttempts();
}

float PuzzleTest::secondsUntilScene(const std::string& scene, float seconds) {
    float elapsed = 0.0f;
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
