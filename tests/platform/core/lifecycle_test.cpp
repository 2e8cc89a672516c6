// Lifecycle hooks and the order of a frame, as tables of recorded calls.

#include "core_test_support.h"

#include "platform/routine/routine.h"

#include <algorithm>

namespace qv::test {
namespace {

// Adds a frame marker, a sleeping probe and a filtered journal to the shared fixture. The members
// are public because the cases of HookTable are lambdas that receive the fixture and drive it from
// outside.
class LifecycleTest : public EngineTest {
public:
    /// One frame, marked "|" in the journal.
    void step(float dt = 0.02f) {
        // The mark is written before the frame runs, so the lines after a mark belong to that
        // frame or to what the test did between it and the next step.
        Journal::add("|");
        engine->frame(dt);
    }
    /// An object made inactive, with a probe that has not been created yet.
    Probe* asleep(const std::string& label, Transform* parent = nullptr) {
        GameObject* o = engine->createObject(label, parent);
        // The object has to be inactive before the probe is added. On an active object
        // addComponent would run onCreate and onEnable straight away.
        o->setActive(false);
        return o->addComponent<Probe>();
    }
    /// The journal without fixed and late updates or service lines.
    static std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (const auto& l : Journal::lines()) {
            // Frame marks, hooks, starts, updates and lines the test adds itself pass through, so
            // a case can compare whole sequences without listing each fixed and late update.
            if (!l.ends_with(".fixedUpdate") && !l.ends_with(".lateUpdate") && !l.starts_with("service.")) {
                out.push_back(l);
            }
        }
        return out;
    }
};

// One scripted scenario and the exact journal it must leave, as filtered by calls().
struct LifecycleCase {
    const char* name;
    std::function<void(LifecycleTest&)> run;
    std::vector<std::string> expected;
};

// Runs each scenario on a new engine and compares the complete sequence, so a missing, extra or
// misplaced hook fails the case.
TEST_F(LifecycleTest, HookTable) {
    const LifecycleCase cases[] = {
        {"created active",
         [](LifecycleTest& t) {
             t.probe("a");
             t.step();
             t.step();
         },
         {"a.onCreate", "a.onEnable", "|", "a.onStart", "a.update", "|", "a.update"}},
        {"created inactive, onCreate waits for the first activation",
         [](LifecycleTest& t) {
             Probe* p = t.asleep("b");
             t.step();
             p->gameObject().setActive(true);
             t.step();
             // Switching off and on without a frame in between still writes both hooks, because
             // they run inside setActive. onCreate and onStart do not repeat.
             p->gameObject().setActive(false);
             p->gameObject().setActive(true);
         },
         {"|", "b.onCreate", "b.onEnable", "|", "b.onStart", "b.update", "b.onDisable", "b.onEnable"}},
        {"disabled component on an active object: created, not enabled, started once enabled",
         [](LifecycleTest& t) {
             Probe* p = t.asleep("c");
             // Disabled while still asleep, so the activation that follows writes onCreate alone.
             // onEnable comes with setEnabled(true), and onStart waits for the frame after that.
             p->setEnabled(false);
             p->gameObject().setActive(true);
             t.step();
             p->setEnabled(true);
             t.step();
         },
         {"c.onCreate", "|", "c.onEnable", "|", "c.onStart", "c.update"}},
        {"deactivate and reactivate: disable/enable pairs, one start",
         [](LifecycleTest& t) {
             Probe* p = t.probe("d");
             t.step();
             p->gameObject().setActive(false);
             t.step();
             // The probe is still enabled at this point, so activation alone writes d.onEnable.
             // The two setEnabled calls then add one more disable and enable pair.
             p->gameObject().setActive(true);
             p->setEnabled(false);
             p->setEnabled(true);
             t.step();
         },
         {"d.onCreate", "d.onEnable", "|", "d.onStart", "d.update", "d.onDisable", "|", "d.onEnable",
          "d.onDisable", "d.onEnable", "|", "d.update"}},
        {"an inactive child wakes with its parent",
         [](LifecycleTest& t) {
             Probe* parent = t.asleep("p");
             // The child is active itself but has an inactive parent, so adding its probe runs no
             // hook. When the parent wakes, both of its hooks come before those of the child.
             t.probe("k", &parent->transform());
             t.step();
             parent->gameObject().setActive(true);
             t.step();
         },
         {"|", "p.onCreate", "p.onEnable", "k.onCreate", "k.onEnable", "|", "p.onStart", "k.onStart",
          "p.update", "k.update"}},
        {"destroy at end of frame: later updates skipped, hooks at the end",
         [](LifecycleTest& t) {
             Probe* a = t.probe("a");
             Probe* victim = t.probe("v");
             Ref<GameObject> target = victim->gameObject().ref();
             // Captures a Ref rather than the pointer: in the second frame the victim is gone, the
             // ref reads none and the branch is skipped. The victim was created after a, so its
             // update in the first frame is still ahead and gets dropped.
             a->updateFn = [target, &t](Probe&) {
                 if (target) {
                     t.engine->destroy(target.get());
                 }
             };
             t.step();
             t.step();
         },
         {"a.onCreate", "a.onEnable", "v.onCreate", "v.onEnable", "|", "a.onStart", "v.onStart", "a.update",
          "v.onDisable", "v.onDestroy", "|", "a.update"}},
        {"destroy now runs the hooks before returning",
         [](LifecycleTest& t) {
             Probe* a = t.probe("a");
             t.step();
             t.engine->destroyImmediate(&a->gameObject());
             // This line stands after a.onDisable and a.onDestroy in the expected list, which
             // proves that both ran inside the call.
             Journal::add("returned");
             t.step();
         },
         {"a.onCreate", "a.onEnable", "|", "a.onStart", "a.update", "a.onDisable", "a.onDestroy", "returned",
          "|"}},
        {"destroy after a delay: lives normally until due",
         [](LifecycleTest& t) {
             Probe* a = t.probe("a");
             t.engine->destroy(&a->gameObject(), 0.05f);
             t.step(); // 0.02
             t.step(); // 0.04
             t.step(); // 0.06: due in this frame's late work
             t.step();
         },
         {"a.onCreate", "a.onEnable", "|", "a.onStart", "a.update", "|", "a.update", "|", "a.update",
          "a.onDisable", "a.onDestroy", "|"}},
        {"destroying a parent takes its children",
         [](LifecycleTest& t) {
             Probe* p = t.probe("p");
             t.probe("k", &p->transform());
             t.step();
             // Requested between two frames, so the next frame updates neither p nor k, though
             // their hooks run only at its end. The parent finishes both of its hooks before the
             // child begins.
             t.engine->destroy(&p->gameObject());
             t.step();
         },
         {"p.onCreate", "p.onEnable", "k.onCreate", "k.onEnable", "|", "p.onStart", "k.onStart", "p.update",
          "k.update", "|", "p.onDisable", "p.onDestroy", "k.onDisable", "k.onDestroy"}},
        {"destroying one component leaves the object",
         [](LifecycleTest& t) {
             Probe* p = t.probe("p");
             Probe* second = p->gameObject().addComponent<Probe>();
             // The label is changed after addComponent has already run the first hooks. The second
             // probe therefore appears as p.onCreate and p.onEnable, and as q from onStart on.
             second->label = "q";
             t.step();
             t.engine->destroy(second);
             t.step();
         },
         {"p.onCreate", "p.onEnable", "p.onCreate", "p.onEnable", "|", "p.onStart", "q.onStart", "p.update",
          "q.update", "|", "p.update", "q.onDisable", "q.onDestroy"}},
        {"an object destroyed before it ever woke runs no hook",
         [](LifecycleTest& t) {
             Probe* p = t.asleep("z");
             // The probe never got onCreate, so it gets no onDisable or onDestroy either.
             t.engine->destroy(&p->gameObject());
             t.step();
         },
         {"|"}},
        {"a component added during update starts next frame, before its first update",
         [](LifecycleTest& t) {
             Probe* a = t.probe("a");
             a->updateFn = [&t](Probe& self) {
                 // The new probe's onCreate and onEnable run inside addComponent, in the middle of
                 // a's update. Its onStart and first update wait for the next frame.
                 if (!t.engine->find("n")) {
                     t.engine->createObject("n")->addComponent<Probe>();
                 }
                 self.updateFn = nullptr;
             };
             t.step();
             t.step();
         },
         {"a.onCreate", "a.onEnable", "|", "a.onStart", "a.update", "n.onCreate", "n.onEnable", "|",
          "n.onStart", "a.update", "n.update"}},
        {"a component added in onStart starts in the same pass",
         [](LifecycleTest& t) {
             Probe* a = t.probe("a");
             // The start pass also takes in components added while it runs, so s starts before any
             // update of this frame and is updated in it too.
             a->onStartFn = [&t](Probe&) { t.engine->createObject("s")->addComponent<Probe>(); };
             t.step();
         },
         {"a.onCreate", "a.onEnable", "|", "a.onStart", "s.onCreate", "s.onEnable", "s.onStart", "a.update",
          "s.update"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The new engine exists before the assignment destroys the old one. The journal is cleared
        // afterwards, so nothing written during that teardown reaches the case.
        engine = std::make_unique<Engine>();
        Journal::clear();
        c.run(*this);
        EXPECT_EQ(calls(), c.expected);
    }
}

// Writes one line per frame for as long as it is resumed. The co_await is what hands control back;
// without it the loop would never leave its first frame.
Routine journalEveryFrame() {
    for (;;) {
        Journal::add("routine");
        co_await nextFrame();
    }
}

TEST_F(LifecycleTest, FrameRunsInputFixedUpdateRoutinesLateRender) {
    engine->addService(std::make_unique<JournalService>());
    Probe* a = probe("a");
    a->onStartFn = [](Probe& self) { self.startRoutine(journalEveryFrame()); };
    Probe* doomed = probe("x");
    // Keeps the per-frame lines of x out of the expected lists, so it shows up only through its
    // destroy hooks.
    doomed->recordFrames = false;
    // A warm-up frame: it uses up onStart, which starts the routine, so the frames recorded below
    // show only the repeating work.
    engine->frame(0.02f);
    ASSERT_TRUE(engine->loadSceneNow(0).ok() == false) << "no build list yet";
    engine->setBuildList({"Empty"}, dataDir() / "scenes");

    Journal::clear();
    // Requested before the frame begins, yet the hooks land between service.lateUpdate and
    // service.render, where the end-of-frame destroys run.
    engine->destroy(&doomed->gameObject());
    engine->frame(0.02f);
    const std::vector<std::string> frame = {
        "service.beginFrame", "a.fixedUpdate",      "service.fixedStep", "a.update",    "routine",
        "a.lateUpdate",       "service.lateUpdate", "x.onDisable",       "x.onDestroy", "service.render"};
    EXPECT_EQ(Journal::lines(), frame);

    // A scene change comes last in the late work, after the destroys and before rendering.
    Journal::clear();
    // loadScene only asks for the change. The routine and the late updates of the old scene still
    // run in this frame before the service hears of the unloading.
    a->updateFn = [](Probe& self) { self.engine().loadScene("Empty"); };
    engine->frame(0.02f);
    const std::vector<std::string> change = {"service.beginFrame",
                                             "a.fixedUpdate",
                                             "service.fixedStep",
                                             "a.update",
                                             "routine",
                                             "a.lateUpdate",
                                             "service.lateUpdate",
                                             "service.unloading Untitled",
                                             "a.onDisable",
                                             "a.onDestroy",
                                             "service.loaded Empty",
                                             "service.render"};
    EXPECT_EQ(Journal::lines(), change);
}

// Services are called only at the frame points they have hooks for, and a service added through
// a base type that has none of its own is still called at its real type's hooks.
class LateOnlyService : public Service {
public:
    void lateUpdate(Engine&) override { Journal::add("late.lateUpdate"); }
};
class PlainService : public Service {};
class HooksBelowItsBase : public PlainService {
public:
    void beginFrame(Engine&) override { Journal::add("below.beginFrame"); }
    void render(Engine&) override { Journal::add("below.render"); }
};

TEST_F(LifecycleTest, ServicesAreCalledAtTheHooksTheyHave) {
    engine->addService(std::make_unique<LateOnlyService>());
    engine->addService(std::unique_ptr<PlainService>(std::make_unique<HooksBelowItsBase>()));
    // A service with no hooks may be added as well; it must leave no line in the journal.
    engine->addService(std::make_unique<PlainService>());
    Journal::clear();
    engine->frame(0.02f);
    // The order follows the points of the frame, not the order of adding: the late service was
    // added first but is called second.
    EXPECT_EQ(Journal::lines(),
              (std::vector<std::string>{"below.beginFrame", "late.lateUpdate", "below.render"}));
}

// Fixed steps depend on the game time that has passed, not on the number of frames, while update
// runs once per frame.
TEST_F(LifecycleTest, FixedStepsRunAtFiftyHertz) {
    struct Case {
        float dt;
        int frames;
        int steps;
    };
    // Steps are total time divided by 0.02 s: 60 frames of 1/60 s make 1 s and 50 steps. At 0.05 s
    // a frame holds 2.5 steps, so the remainder has to carry over: four frames give 10 steps,
    // where dropping it would give 8.
    const Case cases[] = {
        {1.0f / 60.0f, 60, 50}, {0.02f, 10, 10}, {0.01f, 10, 5}, {0.05f, 4, 10}, {0.1f, 3, 15}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "dt " << c.dt);
        engine = std::make_unique<Engine>();
        Journal::clear();
        probe("a");
        frames(c.frames, c.dt);
        EXPECT_EQ(std::count(Journal::lines().begin(), Journal::lines().end(), "a.fixedUpdate"), c.steps);
        EXPECT_EQ(std::count(Journal::lines().begin(), Journal::lines().end(), "a.update"), c.frames);
    }
}

TEST_F(LifecycleTest, TimeScaleZeroStopsFixedStepsAndGameTime) {
    probe("a");
    frames(5, 0.02f);
    engine->clock().setTimeScale(0.0f);
    // The clock is read after five normal frames, so the checks compare with times that are not
    // zero.
    const float gameTime = engine->clock().time();
    const float realTime = engine->clock().unscaledTime();
    Journal::clear();
    frames(10, 0.02f);
    EXPECT_EQ(std::count(Journal::lines().begin(), Journal::lines().end(), "a.fixedUpdate"), 0);
    // A scale of zero does not stop updates; they go on once per frame with a deltaTime of 0.
    EXPECT_EQ(std::count(Journal::lines().begin(), Journal::lines().end(), "a.update"), 10);
    EXPECT_FLOAT_EQ(engine->clock().time(), gameTime);
    EXPECT_FLOAT_EQ(engine->clock().deltaTime(), 0.0f);
    EXPECT_NEAR(engine->clock().unscaledTime(), realTime + 0.2f, 1e-5);
    EXPECT_FLOAT_EQ(engine->clock().unscaledDeltaTime(), 0.02f);

    engine->clock().setTimeScale(0.5f);
    Journal::clear();
    frames(4, 0.02f);
    // Four frames of 0.02 s at half speed are 0.04 s of game time, which is two fixed steps.
    EXPECT_EQ(std::count(Journal::lines().begin(), Journal::lines().end(), "a.fixedUpdate"), 2);
    EXPECT_NEAR(engine->clock().time(), gameTime + 0.04f, 1e-5);
    // A negative scale is raised to zero, so game time cannot run backwards.
    engine->clock().setTimeScale(-3.0f);
    EXPECT_EQ(engine->clock().timeScale(), 0.0f);
}

// The three probes differ in one respect each: one is kept across scenes, one is in the active
// scene and one is inactive.
TEST_F(LifecycleTest, FindByNameTagAndTypeSeesLiveActiveObjectsOfAllScenes) {
    Probe* kept = probe("Keeper");
    kept->gameObject().setTag("Player");
    engine->keepAcrossScenes(kept->gameObject());
    Probe* local = probe("Local");
    local->gameObject().setTag("Player");
    Probe* hidden = probe("Hidden");
    hidden->gameObject().setActive(false);

    EXPECT_EQ(engine->find("Keeper"), &kept->gameObject());
    EXPECT_EQ(engine->find("Local"), &local->gameObject());
    EXPECT_EQ(engine->find("Hidden"), nullptr);
    EXPECT_EQ(engine->findObjectsWithTag("Player").size(), 2u);
    EXPECT_EQ(engine->findWithTag("Player"), &kept->gameObject()) << "the persistent scene is searched first";
    EXPECT_EQ(engine->findObjectsOfType<Probe>().size(), 2u);
    // The argument true includes inactive objects, which adds the hidden probe to the two found
    // before.
    EXPECT_EQ(engine->findObjectsOfType<Probe>(true).size(), 3u);

    // No frame runs after this, so the lookups below must leave the object out from the request
    // on.
    engine->destroy(&local->gameObject());
    EXPECT_EQ(engine->find("Local"), nullptr) << "a doomed object is not found";
    EXPECT_EQ(engine->findObjectsWithTag("Player").size(), 1u);
    EXPECT_EQ(engine->findObjectsOfType<Probe>().size(), 1u);
}

} // namespace
} // namespace qv::test

namespace qv::test {
namespace {

// Counts lines equal to the whole text; a line that merely contains it does not count.
int countOf(const std::string& line) {
    return static_cast<int>(std::count(Journal::lines().begin(), Journal::lines().end(), line));
}

// The first of four probes removes the second while the update pass is going through them. If the
// others simply moved up one place, c could be skipped or d updated twice, so each is counted.
TEST_F(LifecycleTest, DestroyNowFromAnUpdateKeepsTheFrameWhole) {
    Probe* a = probe("a");
    Probe* b = probe("b");
    probe("c");
    probe("d");
    Ref<GameObject> victim = b->gameObject().ref();
    // The ref guards the second step, in which a's update runs again but b no longer exists.
    a->updateFn = [victim](Probe& self) {
        if (victim) {
            self.engine().destroyImmediate(victim.get());
        }
    };
    step();
    EXPECT_EQ(countOf("a.update"), 1);
    EXPECT_EQ(countOf("b.update"), 0);
    EXPECT_EQ(countOf("c.update"), 1);
    EXPECT_EQ(countOf("d.update"), 1) << "no component updates twice when the list shrinks mid-frame";
    EXPECT_EQ(countOf("d.lateUpdate"), 1);
    Journal::clear();
    step();
    EXPECT_EQ(calls(), (std::vector<std::string>{"|", "a.update", "c.update", "d.update"}));
}

// loadSceneNow replaces the scene while one of its own components is still inside a hook. The rest
// of the old scene must then get no update, and the new probes must start once.
TEST_F(LifecycleTest, SceneLoadedNowFromInsideHooksStartsTheNewScene) {
    const std::string pair = (dataDir() / "scenes" / "extra" / "Pair.json").string();
    for (const char* where : {"update", "onStart"}) {
        SCOPED_TRACE(where);
        engine = std::make_unique<Engine>();
        Journal::clear();
        Probe* boot = probe("boot");
        // Stands after boot in the order, so its turn would come after the scene has been
        // replaced. It must be destroyed once and never updated.
        probe("later");
        auto load = [pair](Probe& self) {
            Status s = self.engine().loadSceneNow(pair);
            EXPECT_TRUE(s.ok());
        };
        (std::string(where) == "update" ? boot->updateFn : boot->onStartFn) = load;
        // The second step makes sure that onStart of the new scene's probes is not repeated in a
        // later frame.
        step();
        step();
        EXPECT_EQ(engine->activeSceneName(), "Pair");
        EXPECT_EQ(countOf("later.update"), 0);
        EXPECT_EQ(countOf("later.onDestroy"), 1);
        for (const char* p : {"pair.one", "pair.two"}) {
            SCOPED_TRACE(p);
            EXPECT_EQ(Journal::startingWith(p),
                      (std::vector<std::string>{std::string(p) + ".onCreate", std::string(p) + ".onEnable",
                                                std::string(p) + ".onStart"}));
        }
    }
}

TEST_F(LifecycleTest, ObjectsMadeWhileTheirSceneUnloadsGoWithIt) {
    engine->setBuildList({"Empty", "First", "Second"}, dataDir() / "scenes");
    Probe* spawner = probe("spawner");
    spawner->recordFrames = false;
    // Runs while the old scene is being unloaded, so both new objects are made in a scene that is
    // already on its way out.
    spawner->onDestroyFn = [](Probe& self) {
        // Effects left behind on destroy: one loose object, one under the dying object.
        self.engine().createObject("debris")->addComponent<Probe>()->recordFrames = false;
        self.engine().createObject("shard", &self.transform())->addComponent<Probe>()->recordFrames = false;
    };
    Journal::clear();
    ASSERT_TRUE(engine->loadSceneNow("Empty").ok());
    EXPECT_EQ(engine->find("debris"), nullptr);
    EXPECT_EQ(engine->find("shard"), nullptr);
    // One onDestroy each, checked before any frame has run: both were cleaned up before
    // loadSceneNow returned.
    EXPECT_EQ(countOf("debris.onDestroy"), 1);
    EXPECT_EQ(countOf("shard.onDestroy"), 1);
    EXPECT_EQ(engine->liveComponentCount(), 0u);
    // A few frames more show that nothing left over from the unload comes alive later.
    frames(3);
    EXPECT_EQ(engine->liveComponentCount(), 0u);
}

TEST_F(LifecycleTest, ADestroyRequestedByAnOnDestroyRunsItsHooksToo) {
    Probe* boss = probe("boss");
    Probe* minion = probe("minion");
    Probe* bystander = probe("bystander");
    Ref<GameObject> m = minion->gameObject().ref();
    // The request comes from inside the destroy work of another object. It must neither be lost
    // nor disturb the walk over what is being destroyed.
    boss->onDestroyFn = [m](Probe& self) { self.engine().destroy(m.get()); };
    step();
    engine->destroy(&boss->gameObject());
    // Cleared after the request, so the creation hooks and the first frame drop out and the two
    // steps below are compared alone.
    Journal::clear();
    step();
    step();
    EXPECT_EQ(Journal::hooksOnly(), (std::vector<std::string>{"boss.onDisable", "boss.onDestroy",
                                                              "minion.onDisable", "minion.onDestroy"}));
    EXPECT_EQ(countOf("bystander.update"), 2);
    EXPECT_EQ(engine->liveComponentCount(), 1u);
    EXPECT_EQ(engine->findObjectsOfType<Probe>(), (std::vector<Probe*>{bystander}));
}

TEST_F(LifecycleTest, AChildMadeUnderADoomedParentIsDestroyedToo) {
    Probe* parent = probe("parent");
    parent->recordFrames = false;
    parent->onDestroyFn = [](Probe& self) {
        // The child is made inside the parent's onDestroy, too late to be covered by the original
        // request. It still wakes, and then gets onDisable and onDestroy, so its hooks come in
        // complete pairs.
        self.engine().createObject("orphan", &self.transform())->addComponent<Probe>()->recordFrames = false;
    };
    engine->destroy(&parent->gameObject());
    Journal::clear();
    frames(2);
    EXPECT_EQ(Journal::hooksOnly(),
              (std::vector<std::string>{"parent.onDisable", "parent.onDestroy", "orphan.onCreate",
                                        "orphan.onEnable", "orphan.onDisable", "orphan.onDestroy"}));
    EXPECT_EQ(engine->find("orphan"), nullptr);
    EXPECT_EQ(engine->liveObjectCount(), 0u);
}

// The start pass must survive losing an entry, be it the one that is running or the one that comes
// next. In both variants c starts once and is updated in both frames.
TEST_F(LifecycleTest, DestroyNowInsideOnStartLeavesTheOthersToStart) {
    for (bool self : {false, true}) {
        SCOPED_TRACE(self ? "destroys itself" : "destroys the next one");
        engine = std::make_unique<Engine>();
        Journal::clear();
        Probe* a = probe("a");
        Probe* b = probe("b");
        probe("c");
        Ref<GameObject> victim = self ? a->gameObject().ref() : b->gameObject().ref();
        // No check of the ref is needed, since onStart runs once and the victim is still alive at
        // that time.
        a->onStartFn = [victim](Probe& p) { p.engine().destroyImmediate(victim.get()); };
        step();
        step();
        // When a destroys itself, b starts as usual. When b is the victim, it goes before its turn
        // and must not start.
        EXPECT_EQ(countOf("b.onStart"), self ? 1 : 0);
        EXPECT_EQ(countOf("c.onStart"), 1);
        EXPECT_EQ(countOf("c.update"), 2);
    }
}

// The engine made last is the current one, and destroying another engine must leave that choice
// alone.
TEST_F(LifecycleTest, EnginesMayBeReplacedInAnyOrder) {
    auto second = std::make_unique<Engine>();
    EXPECT_EQ(&Engine::current(), second.get());
    engine.reset(); // not the current one
    EXPECT_EQ(&Engine::current(), second.get());
    engine = std::make_unique<Engine>();
    // The older engine goes after its replacement has become current, so its teardown must not
    // clear the current pointer.
    second.reset();
    ASSERT_TRUE(Engine::hasCurrent());
    EXPECT_EQ(&Engine::current(), engine.get());
    engine->createObject("x")->addComponent<Probe>();
    step();
    // The last engine is gone here, so no current one may remain.
    engine.reset();
    EXPECT_FALSE(Engine::hasCurrent());
}

} // namespace
} // namespace qv::test
