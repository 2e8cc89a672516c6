// Scenes and templates from JSON: placement, activity, every kind of authored field, references
// by id, bindings, template instances with overrides, spawning, and text resources.

#include "core_test_support.h"
#include "data_components.h"

#include <cstdio>

namespace qv::test {
namespace {

class SceneDataTest : public EngineTest {
public:
    // Returns void because the ASSERT macros need it; each test that reads the Kinds scene calls
    // this first.
    void loadKinds() {
        Status s = engine->loadSceneNow((dataDir() / "scenes" / "extra" / "Kinds.json").string());
        ASSERT_TRUE(s.ok()) << s.error();
    }
    // Finds an object of the active scene by name. Objects already marked for destruction are
    // passed over, and the search runs through the whole list, so of several objects with one name
    // the last is returned.
    GameObject& object(const std::string& name) {
        GameObject* o = nullptr;
        for (const auto& p : engine->activeScene().objects()) {
            if (p->name() == name && !p->isDestroyRequested()) {
                o = p.get();
            }
        }
        EXPECT_NE(o, nullptr) << name;
        return *o;
    }
};

TEST_F(SceneDataTest, ObjectsGetPlacementTagsActivityAndChildren) {
    loadKinds();
    GameObject& root = object("Root");
    EXPECT_EQ(root.tag(), "Player");
    EXPECT_EQ(root.layer(), 3);
    EXPECT_EQ(root.transform().localPosition(), (Vec3{1, 2, 3}));
    EXPECT_FLOAT_EQ(root.transform().localRotation(), 45.0f);
    EXPECT_EQ(root.transform().localScale(), (Vec2{2, 3}));
    EXPECT_EQ(object("Other").transform().localScale(), (Vec2{0.5f, 0.5f}));
    EXPECT_EQ(object("Other").tag(), "Untagged");

    Transform* child = root.transform().find("Child");
    ASSERT_NE(child, nullptr);
    EXPECT_FALSE(child->gameObject().activeSelf());
    Transform* grandchild = root.transform().find("Child/Grandchild");
    ASSERT_NE(grandchild, nullptr);
    // The grandchild's own flag is still on; it is inactive only because its parent is.
    EXPECT_TRUE(grandchild->gameObject().activeSelf());
    EXPECT_FALSE(grandchild->gameObject().activeInHierarchy());
    // Placement composes: (1, 0) local under a parent scaled (2, 3) and turned 45 degrees.
    const Vec2 expected = Vec2{2, 0}.rotated(45) + Vec2{1, 2};
    EXPECT_NEAR(child->position().x, expected.x, 1e-4);
    EXPECT_NEAR(child->position().y, expected.y, 1e-4);

    // The inactive branch stays asleep; the disabled probe is created but not enabled.
    EXPECT_TRUE(Journal::startingWith("child.").empty());
    EXPECT_TRUE(Journal::startingWith("grandchild.").empty());
    // Being disabled holds back onEnable only; onCreate still runs because the object itself is
    // active.
    EXPECT_EQ(Journal::startingWith("disabled."), (std::vector<std::string>{"disabled.onCreate"}));
    // Switching on the child alone is enough to wake the grandchild, whose own flag was never off.
    // Create comes before enable.
    child->gameObject().setActive(true);
    EXPECT_EQ(Journal::startingWith("grandchild."),
              (std::vector<std::string>{"grandchild.onCreate", "grandchild.onEnable"}));
}

TEST_F(SceneDataTest, EveryFieldKindIsRead) {
    loadKinds();
    auto* p = object("Root").getComponent<DataProbe>();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->count, 7);
    EXPECT_FLOAT_EQ(p->speed, 2.5f);
    EXPECT_TRUE(p->flag);
    EXPECT_EQ(p->text, "hi");
    EXPECT_EQ(p->size, (Vec2{4, 5}));
    EXPECT_EQ(p->offset, (Vec3{1, 2, 0}));
    EXPECT_EQ(p->tint, Color::fromBytes(255, 128, 0));
    EXPECT_EQ(p->numbers, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(p->words, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(p->sound.name, "ding");
    EXPECT_FLOAT_EQ(p->sound.volume, 0.5f);
    EXPECT_FALSE(p->sound.loop) << "a record field left out keeps its default";
    // Stops the test here if the list is short, since indexing past the end of a vector is
    // undefined.
    ASSERT_EQ(p->sounds.size(), 2u);
    EXPECT_EQ(p->sounds[0].name, "a");
    EXPECT_FLOAT_EQ(p->sounds[0].volume, 1.0f);
    EXPECT_TRUE(p->sounds[1].loop);
    EXPECT_EQ(p->mood, Mood::Wild);
    EXPECT_EQ(p->target.get(), &object("Other")) << "a reference forwards in the file";
    GameObject& holder = object("SinkHolder");
    EXPECT_EQ(p->sink.get(), holder.getComponent<TestSink>()) << "an object id picks its component";
    EXPECT_EQ(p->prefab.path, "Prefabs/Ball");

    // Code defaults stand for fields the file leaves out.
    auto* ball = object("Ball").getComponent<DataProbe>();
    ASSERT_NE(ball, nullptr);
    EXPECT_FLOAT_EQ(ball->speed, 1.5f);
    EXPECT_TRUE(ball->words.empty());
    EXPECT_EQ(ball->sink, nullptr);

    // Fields write back to JSON with the same values (tools use this).
    const ComponentType* type = ComponentRegistry::instance().find("DataProbe");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->findField("count")->write(*p), nlohmann::json(7));
    EXPECT_EQ(type->findField("sound")->write(*p)["name"], "ding");
    EXPECT_EQ(type->findField("numbers")->write(*p), nlohmann::json::array({1, 2, 3}));
    // An enum goes out as its number, not its name.
    EXPECT_EQ(type->findField("mood")->write(*p), nlohmann::json(2));
    EXPECT_EQ(type->findField("prefab")->write(*p), nlohmann::json("Prefabs/Ball"));
}

TEST_F(SceneDataTest, BindingsCallOperationsWithAuthoredOrGivenArguments) {
    loadKinds();
    auto* p = object("Root").getComponent<DataProbe>();
    auto* sink = object("SinkHolder").getComponent<TestSink>();
    ASSERT_NE(p, nullptr);
    ASSERT_NE(sink, nullptr);
    // The same five calls are counted again at the end of the test, as warnings.
    ASSERT_EQ(p->onPress.calls().size(), 5u);
    p->onPress.invoke();
    EXPECT_EQ(sink->pings, 1);
    EXPECT_EQ(sink->lastInt, 5);
    EXPECT_EQ(sink->lastObject.get(), &object("Other"));
    EXPECT_EQ(sink->lastComponent.get(), sink);
    EXPECT_EQ(sink->lastText, "found") << "a \"find\" call looks the type up when it fires";

    // Without an authored argument the caller's value is passed, converted to the parameter.
    p->onValue.invoke(ArgValue{0.75f});
    EXPECT_FLOAT_EQ(sink->lastFloat, 0.75f);
    // A whole number is accepted for a float parameter and arrives as 2.0.
    p->onValue.invoke(ArgValue{2});
    EXPECT_FLOAT_EQ(sink->lastFloat, 2.0f);
    LogCapture log;
    // Text cannot become a float, so the call is dropped with one warning and the sink keeps the
    // 2.0 from before.
    p->onValue.invoke(ArgValue{std::string("x")});
    EXPECT_FLOAT_EQ(sink->lastFloat, 2.0f);
    EXPECT_EQ(log.count(LogLevel::Warning), 1);

    // A target that went is skipped with a warning, not a crash.
    engine->destroy(&object("SinkHolder"));
    // Drops the warning from the failed conversion, so that the count below covers this invoke
    // alone.
    log.clear();
    p->onPress.invoke();
    // One warning for each authored call: a missing target does not stop the calls after it.
    EXPECT_EQ(log.count(LogLevel::Warning), 5);
}

TEST_F(SceneDataTest, TemplateInstancesTakeOverridesAndKeepTheirOwnIds) {
    loadKinds();
    GameObject& big = object("BigBall");
    EXPECT_EQ(big.tag(), "Big");
    EXPECT_EQ(big.transform().localPosition(), (Vec3{5, 5, 0}));
    auto* bp = big.getComponent<DataProbe>();
    ASSERT_NE(bp, nullptr);
    EXPECT_EQ(bp->count, 99) << "override";
    EXPECT_EQ(bp->tint, (Color{0, 0, 1, 0.5f}));
    EXPECT_EQ(bp->text, "ball") << "the template's own value where not overridden";
    Transform* core = big.transform().find("Core");
    ASSERT_NE(core, nullptr);
    EXPECT_EQ(bp->target.get(), &core->gameObject()) << "ids inside a template refer to its own objects";

    GameObject& plain = object("Ball");
    EXPECT_EQ(plain.tag(), "Ball");
    auto* pp = plain.getComponent<DataProbe>();
    EXPECT_EQ(pp->count, 11);
    EXPECT_EQ(pp->target.get(), &plain.transform().find("Core")->gameObject());
    // Both balls come with a Core of the same name, so equal pointers here would mean that one
    // instance had been bound to the other's child.
    EXPECT_NE(pp->target.get(), bp->target.get());
    // A single entry shows that the overrides do not cause the component to be created a second
    // time.
    EXPECT_EQ(Journal::startingWith("BigBall.DataProbe."),
              (std::vector<std::string>{"BigBall.DataProbe.onCreate"}));
}

TEST_F(SceneDataTest, SpawningPlacesTheCopyAndWakesIt) {
    engine->createEmptyScene("Spawn");
    GameObject* holder = engine->createObject("Holder");
    // Moved and turned so that local and world placement differ; a spawn that mixed them up would
    // pass under an untouched parent.
    holder->transform().setPosition(Vec3{10, 0, 0});
    holder->transform().setLocalRotation(90);

    struct Case {
        const char* name;
        // Null stands for the scene root.
        Transform* parent;
        Vec3 at;
        float rotation;
    };
    // Position and rotation are given in world terms even with a parent. In the second case the
    // ball must end at (3, 4, 1) although the holder stands at (10, 0, 0), and its world turn of
    // 90 equals the holder's own, which leaves no turn between them.
    const Case cases[] = {{"at the root", nullptr, {3, 4, 0}, 30},
                          {"under a turned parent", &holder->transform(), {3, 4, 1}, 90}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects the lines of its own spawn only.
        Journal::clear();
        auto made = instantiate("Prefabs/Ball", c.at, c.rotation, c.parent);
        ASSERT_TRUE(made.ok()) << made.error();
        GameObject* ball = made.value();
        EXPECT_EQ(ball->transform().parent(), c.parent);
        EXPECT_NEAR(ball->transform().position().x, c.at.x, 1e-4);
        EXPECT_NEAR(ball->transform().position().y, c.at.y, 1e-4);
        EXPECT_NEAR(ball->transform().position().z, c.at.z, 1e-4);
        EXPECT_NEAR(ball->transform().rotation(), c.rotation, 1e-4);
        // The child follows: (0, 1) turned by the world rotation.
        const Vec2 core = c.at.xy() + Vec2{0, 1}.rotated(c.rotation);
        Transform* coreT = ball->transform().find("Core");
        ASSERT_NE(coreT, nullptr);
        EXPECT_NEAR(coreT->position().x, core.x, 1e-4);
        EXPECT_NEAR(coreT->position().y, core.y, 1e-4);
        EXPECT_EQ(Journal::lines(), (std::vector<std::string>{"Ball.DataProbe.onCreate"}));
        // The copy's reference leads to its own Core, not to that of the ball from the case
        // before.
        EXPECT_EQ(ball->getComponent<DataProbe>()->target.get(), &coreT->gameObject());
    }

    // A template of templates, kept at its own placement.
    auto nest = instantiate("Prefabs/Nest");
    ASSERT_TRUE(nest.ok()) << nest.error();
    Transform* egg = nest.value()->transform().find("Egg");
    ASSERT_NE(egg, nullptr);
    EXPECT_EQ(egg->localPosition(), (Vec3{2, 0, 0}));
    ASSERT_NE(egg->gameObject().getComponent<DataProbe>(), nullptr);

    // A template field spawns; bad references are logged, nothing is left.
    const size_t live = engine->liveComponentCount();
    LogCapture log;
    EXPECT_NE(spawn(TemplateRef{"Prefabs/Ball"}, Vec3{}, 0), nullptr);
    EXPECT_EQ(spawn(TemplateRef{}, Vec3{}, 0), nullptr);
    EXPECT_EQ(spawn(TemplateRef{"Prefabs/Nope"}, Vec3{}, 0), nullptr);
    // The empty and the unknown reference both return null and together account for the two
    // errors; the good spawn logs none.
    EXPECT_EQ(log.count(LogLevel::Error), 2);
    engine->frame(0.02f);
    // The one successful ball adds one component, and the failed attempts leave nothing behind.
    EXPECT_EQ(engine->liveComponentCount(), live + 1);
}

TEST_F(SceneDataTest, TemplatesNestUpToTheDepthLimit) {
    Status s = engine->loadSceneNow((dataDir() / "scenes" / "extra" / "Deep32.json").string());
    ASSERT_TRUE(s.ok()) << s.error();
    // Exactly one create and one enable, in that order: the component is neither lost nor made
    // twice on the way through the nested templates.
    EXPECT_EQ(Journal::startingWith("deep."), (std::vector<std::string>{"deep.onCreate", "deep.onEnable"}));
}

TEST_F(SceneDataTest, TextResourcesByName) {
    struct Case {
        const char* name;
        bool ok;
        // Has two meanings: the full content when the read should succeed, otherwise a piece that
        // the error message must contain.
        const char* text;
    };
    // Names carry no file extension, and a name that climbs out with ".." is refused like a
    // missing one, with the name repeated in the error.
    const Case cases[] = {{"Texts/Hello", true, "Hello, pupils.\nSecond line.\n"},
                          {"Tables/Quiz", true, "question,answer\n1,2\n"},
                          {"Texts/Missing", false, "Texts/Missing"},
                          {"../scenes/build", false, "../scenes/build"},
                          {"", false, "no text resource"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto r = readTextResource(c.name);
        ASSERT_EQ(r.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(r.value(), c.text);
        } else {
            // Searches for a part of the message, so the wording around it can change without
            // breaking the test.
            EXPECT_NE(r.error().find(c.text), std::string::npos) << r.error();
        }
    }
    EXPECT_TRUE(templateExists("Prefabs/Ball"));
    // Taken as a path, this leads to the same template as the line above, yet it is refused: a
    // name with ".." in it is not resolved first.
    EXPECT_FALSE(templateExists("Prefabs/../Prefabs/Ball"));
}

} // namespace
} // namespace qv::test
