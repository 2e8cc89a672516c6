// The build list and scene changes: by index and name, at the end of the frame, one request per
// frame, survivors kept, unknown targets logged.

#include "core_test_support.h"

#include <fstream>

namespace qv::test {
namespace {

// Drives scene changes against a build list of three scenes, loaded afresh in SetUp for each test.
// Immediate loads return a Status; requested loads and reloads take effect at the end of the next
// frame, which is why those tests call frame() before looking at the result. The journal shows the
// order in which old objects leave and new ones arrive, and the log capture counts refused
// requests. Refused targets and refused lists must leave the active scene, the waiting request and
// the old list as they were.
class SceneListTest : public EngineTest {
public:
    void SetUp() override {
        EngineTest::SetUp();
        Status s = engine->loadBuildList(dataDir() / "scenes" / "build.json");
        ASSERT_TRUE(s.ok()) << s.error();
    }
    std::string scenes() const { return (dataDir() / "scenes").string(); }
};

TEST_F(SceneListTest, BuildListNamesIndicesAndActiveScene) {
    EXPECT_EQ(engine->sceneCountInBuild(), 3);
    EXPECT_EQ(engine->buildList(), (std::vector<std::string>{"Empty", "First", "Second"}));
    EXPECT_EQ(engine->buildIndexOf("Second"), 2);
    EXPECT_EQ(engine->buildIndexOf("Nope"), -1);
    // Loading the list loads no scene, so there is no active index yet.
    EXPECT_EQ(engine->activeSceneIndex(), -1);

    struct Case {
        std::string target;
        int index;
        std::string name;
    };
    // A path to a listed file still gets that file's index, while Loose.json is not in the list
    // and gives -1, though it loads all the same.
    const Case cases[] = {
        {"First", 1, "First"},
        {"2", 2, "Second"}, // a build index given as text
        {scenes() + "/First.json", 1, "First"},
        {scenes() + "/extra/Loose.json", -1, "Loose"},
        {"Empty", 0, "Empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        Status s = engine->loadSceneNow(c.target);
        ASSERT_TRUE(s.ok()) << s.error();
        EXPECT_EQ(engine->activeSceneIndex(), c.index);
        EXPECT_EQ(engine->activeSceneName(), c.name);
        EXPECT_EQ(engine->activeScene().name(), c.name);
    }
    ASSERT_TRUE(engine->loadSceneNow(1).ok());
    EXPECT_EQ(engine->activeSceneName(), "First");
}

TEST_F(SceneListTest, LoadRequestedInAFrameHappensAtItsEndAndTheLastRequestWins) {
    ASSERT_TRUE(engine->loadSceneNow("Empty").ok());
    Probe* asker = probe("asker");
    asker->recordFrames = false;
    std::string activeDuringUpdate;
    // Both requests are made in the middle of an update, and the name is read after them: it must
    // still be "Empty", as a request alone changes nothing until the frame ends.
    asker->updateFn = [&](Probe& self) {
        self.engine().loadScene(1);
        self.engine().loadScene("Second"); // replaces the first request
        activeDuringUpdate = self.engine().activeSceneName();
        EXPECT_TRUE(self.engine().hasPendingSceneLoad());
        self.updateFn = nullptr;
    };
    Journal::clear();
    engine->frame(0.02f);
    EXPECT_EQ(activeDuringUpdate, "Empty");
    EXPECT_EQ(engine->activeSceneName(), "Second");
    EXPECT_FALSE(engine->hasPendingSceneLoad());
    EXPECT_TRUE(Journal::startingWith("first.").empty()) << "the replaced request never loaded";
    // The old objects went first; the new ones are created now and started before their first update.
    EXPECT_EQ(Journal::startingWith("asker."),
              (std::vector<std::string>{"asker.onStart", "asker.onDisable", "asker.onDestroy"}));
    // No onStart yet: the scene came in after this frame's updates, so its objects start in the
    // next frame, as checked below.
    EXPECT_EQ(Journal::startingWith("second.b."),
              (std::vector<std::string>{"second.b.onCreate", "second.b.onEnable"}));
    Journal::clear();
    engine->frame(0.02f);
    const auto b = Journal::startingWith("second.b.");
    // Guards the index that follows and asks for something after onStart, so the start and the
    // first update fall in the same frame.
    ASSERT_GE(b.size(), 2u);
    EXPECT_EQ(b[0], "second.b.onStart");
}

TEST_F(SceneListTest, ReloadMakesFreshObjectsAndKeepsSurvivors) {
    ASSERT_TRUE(engine->loadSceneNow("First").ok());
    Probe* survivor = probe("survivor");
    survivor->recordFrames = false;
    engine->keepAcrossScenes(survivor->gameObject());
    GameObject* a = engine->find("A");
    ASSERT_NE(a, nullptr);
    Ref<GameObject> oldA = a->ref();
    Ref<Probe> kept = survivor->ref<Probe>();
    int loadedEvents = 0;
    // Starts at -2 because -1 is a real answer, the index of a scene outside the build list.
    int lastIndex = -2;
    auto token = engine->sceneLoaded.add([&](int index) {
        ++loadedEvents;
        lastIndex = index;
    });
    // Gets the starts of A and the survivor over with before the journal is cleared. Otherwise
    // their onStart entries would turn up in the exact lists compared below.
    engine->frame(0.02f);

    Journal::clear();
    engine->reloadActiveScene();
    engine->frame(0.02f);
    EXPECT_FALSE(oldA) << "the old scene's objects are gone";
    ASSERT_NE(engine->find("A"), nullptr);
    // The old and the new A write under the same label, so this one list proves the order: the old
    // object is fully gone before its replacement is created.
    EXPECT_EQ(Journal::startingWith("first.a."),
              (std::vector<std::string>{"first.a.onDisable", "first.a.onDestroy", "first.a.onCreate",
                                        "first.a.onEnable"}));
    EXPECT_TRUE(kept);
    EXPECT_TRUE(Journal::startingWith("survivor.").empty());
    EXPECT_EQ(engine->activeSceneName(), "First");
    EXPECT_EQ(loadedEvents, 1);
    EXPECT_EQ(lastIndex, 1);

    // A scene loaded by path reloads from that path.
    ASSERT_TRUE(engine->loadSceneNow(scenes() + "/extra/Loose.json").ok());
    Ref<GameObject> loose = engine->find("Loose")->ref();
    engine->reloadActiveScene();
    engine->frame(0.02f);
    EXPECT_FALSE(loose);
    EXPECT_NE(engine->find("Loose"), nullptr);
    EXPECT_EQ(engine->activeSceneName(), "Loose");
    EXPECT_TRUE(kept);
    EXPECT_EQ(engine->sceneLoaded.handlerCount(), 1u);
    // The handler holds references to this test's locals, and the engine outlives the test body,
    // so it has to be removed before they go.
    engine->sceneLoaded.remove(token);
}

TEST_F(SceneListTest, UnknownTargetsAreLoggedAndIgnored) {
    ASSERT_TRUE(engine->loadSceneNow("First").ok());
    LogCapture log;
    // The valid request comes first. Unlike a later valid one, the four bad ones after it must not
    // replace it, and each logs its error at the call, before the frame runs.
    engine->loadScene(2);
    engine->loadScene(7);
    engine->loadScene(-1);
    engine->loadScene("Nope");
    engine->loadScene(scenes() + "/missing.json");
    EXPECT_EQ(log.count(LogLevel::Error), 4);
    EXPECT_TRUE(log.contains("[7]"));
    EXPECT_TRUE(log.contains("[Nope]"));
    EXPECT_TRUE(log.contains("missing.json"));
    engine->frame(0.02f);
    EXPECT_EQ(engine->activeSceneName(), "Second") << "the valid request stands";

    const std::string before = engine->activeSceneName();
    Status s = engine->loadSceneNow("Nope");
    EXPECT_FALSE(s.ok());
    EXPECT_EQ(engine->activeSceneName(), before);
    // One past the end: three scenes have the indices 0 to 2.
    EXPECT_FALSE(engine->loadSceneNow(3).ok());
}

TEST_F(SceneListTest, ReloadOfAnEmptySceneDoesNotLoadAnEarlierFile) {
    ASSERT_TRUE(engine->loadSceneNow(scenes() + "/extra/Loose.json").ok());
    engine->createEmptyScene("Scratch");
    engine->createObject("mine");
    LogCapture log;
    engine->reloadActiveScene();
    engine->frame(0.02f);
    EXPECT_EQ(engine->activeSceneName(), "Scratch");
    EXPECT_EQ(engine->find("Loose"), nullptr);
    // An object made in code exists in no file, so finding it shows that the scene was left alone
    // and not emptied or rebuilt.
    EXPECT_NE(engine->find("mine"), nullptr);
    EXPECT_EQ(log.count(LogLevel::Error), 1) << "a scene made in code has no file to reload";
}

TEST_F(SceneListTest, ABadBuildListIsRefused) {
    // Not JSON at all, a list where an object belongs, "scenes" that is no list, and a list whose
    // second entry is no string. The last starts out well, so the old list may not be touched
    // until the whole new one has been read.
    const std::string texts[] = {"", "[1, 2]", "{\"scenes\": 3}", "{\"scenes\": [\"A\", 2]}"};
    const auto dir = std::filesystem::temp_directory_path() / "quarvel_core_buildlist";
    std::filesystem::create_directories(dir);
    for (const auto& t : texts) {
        SCOPED_TRACE(t);
        const auto file = dir / "build.json";
        { std::ofstream(file) << t; }
        // The temporary stream above is gone by now, which flushed and closed the file before it
        // is read here.
        Status s = engine->loadBuildList(file);
        EXPECT_FALSE(s.ok());
        EXPECT_NE(s.error().find("build.json"), std::string::npos);
        EXPECT_EQ(engine->sceneCountInBuild(), 3) << "the old list stays";
    }
    EXPECT_FALSE(engine->loadBuildList(dir / "none.json").ok());
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace qv::test
