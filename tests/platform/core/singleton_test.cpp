// Objects that outlive scene loads: one class-level instance, later copies destroy themselves.

#include "core_test_support.h"

#include "platform/scene/singleton.h"

namespace qv::test {

/// A keeper like the game's session and music objects.
class TestKeeper : public SingletonComponent<TestKeeper> {
public:
    std::string label;
    int ticks = 0;

    // Lets a scene file set the label. onCreate() already writes it to the journal, so the loader
    // has to fill the fields in before it runs that hook.
    static void reflect(ComponentBuilder<TestKeeper>& b) { b.field("label", &TestKeeper::label); }

    void onCreate() override {
        // False means that another object holds the place. claimInstance() has then already
        // arranged for this copy to go, so onCreate() must return without setting anything up.
        if (!claimInstance()) {
            Journal::add(label + ".refused");
            return;
        }
        Journal::add(label + ".claimed");
    }
    void update() override { ++ticks; }
    // Runs for refused copies too, so the base call must leave instance() alone when another
    // object holds the place. The loop over the loads checks this.
    void onDestroy() override {
        Journal::add(label + ".onDestroy");
        SingletonComponent::onDestroy();
    }
};

// Makes the type known by name to scene files; First and Second each carry a copy of it.
QV_REGISTER_COMPONENT(TestKeeper);

namespace {

class SingletonTest : public EngineTest {
public:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(engine->loadBuildList(dataDir() / "scenes" / "build.json").ok());
    }
};

TEST_F(SingletonTest, FirstCopySurvivesLoadsLaterCopiesDestroyThemselves) {
    ASSERT_TRUE(engine->loadSceneNow("First").ok());
    TestKeeper* first = TestKeeper::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->label, "keeper.first");
    EXPECT_TRUE(first->gameObject().scene().isPersistent());
    Ref<TestKeeper> firstRef = first->ref<TestKeeper>();
    engine->frame(0.02f);

    // The return to First brings a copy with the same label as the survivor. The label cannot tell
    // them apart there, so the loop compares pointers as well.
    const struct {
        const char* scene;
        const char* copy;
    } loads[] = {{"Second", "keeper.second"}, {"First", "keeper.first"}, {"Second", "keeper.second"}};
    for (const auto& load : loads) {
        SCOPED_TRACE(load.scene);
        Journal::clear();
        engine->loadScene(load.scene);
        engine->frame(0.02f);
        EXPECT_EQ(engine->activeSceneName(), load.scene);
        EXPECT_TRUE(firstRef);
        EXPECT_EQ(TestKeeper::instance(), firstRef.get());
        EXPECT_EQ(Journal::startingWith("keeper."),
                  (std::vector<std::string>{std::string(load.copy) + ".refused"}));
        // The copy's object is already none; it is freed at the end of the next frame.
        EXPECT_EQ(engine->findObjectsOfType<TestKeeper>().size(), 1u);
        engine->frame(0.02f);
        EXPECT_EQ(engine->findObjectsOfType<TestKeeper>(true).size(), 1u);
        // The copy was created, so it is destroyed like any object; that leaves the instance be.
        EXPECT_EQ(Journal::startingWith("keeper."),
                  (std::vector<std::string>{std::string(load.copy) + ".refused",
                                            std::string(load.copy) + ".onDestroy"}));
        EXPECT_EQ(TestKeeper::instance(), firstRef.get());
    }
    // One frame before the loop and two in each of three loads make 7, so more than 5 leaves some
    // slack and still fails if the instance stopped at the first load.
    EXPECT_GT(firstRef->ticks, 5) << "the instance kept running across loads";

    // Once the instance goes, the next copy claims the place.
    engine->destroy(&firstRef->gameObject());
    // The place is free as soon as destroy() is called, before the frame that frees the object.
    EXPECT_EQ(TestKeeper::instance(), nullptr);
    engine->frame(0.02f);
    Journal::clear();
    ASSERT_TRUE(engine->loadSceneNow("First").ok());
    EXPECT_EQ(Journal::startingWith("keeper."), (std::vector<std::string>{"keeper.first.claimed"}));
    ASSERT_NE(TestKeeper::instance(), nullptr);
    EXPECT_NE(TestKeeper::instance(), firstRef.get());
}

TEST_F(SingletonTest, KeeperOnAChildKeepsItsWholeRoot) {
    GameObject* root = engine->createObject("Root");
    GameObject* child = engine->createObject("Child", &root->transform());
    // An inactive object holds back onCreate() when the component is added, so the label can be
    // set first. setActive(true) then runs the hook, and with it the claim.
    child->setActive(false);
    auto* keeper = child->addComponent<TestKeeper>();
    keeper->label = "keeper.child";
    child->setActive(true);
    EXPECT_EQ(TestKeeper::instance(), keeper);
    EXPECT_TRUE(root->scene().isPersistent());
    EXPECT_TRUE(child->scene().isPersistent());
    ASSERT_TRUE(engine->loadSceneNow("Empty").ok());
    EXPECT_EQ(TestKeeper::instance(), keeper);
    // The parent link survives the load because the whole root was kept; keeping the child alone
    // would have meant tearing it from its parent.
    EXPECT_EQ(child->transform().parent(), &root->transform());
}

} // namespace
} // namespace qv::test
