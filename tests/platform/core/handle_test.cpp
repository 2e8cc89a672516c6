// Weak handles: none from the moment destruction is requested, stale after slot reuse, and a
// checked abort when a none handle is dereferenced.

#include "core_test_support.h"

#include "platform/core/handle.h"

namespace qv::test {
namespace {

using HandleTest = EngineTest;

// One way to destroy something. objectGone is false where only the component goes, and then the
// refs to the object and its child must stay valid.
struct DestroyWay {
    const char* name;
    std::function<void(Engine&, GameObject&, Probe&)> destroy;
    bool objectGone;
};

TEST_F(HandleTest, RefsReadNoneFromTheRequestOnNotTheFlush) {
    const DestroyWay ways[] = {
        {"object at end of frame", [](Engine& e, GameObject& o, Probe&) { e.destroy(&o); }, true},
        {"component at end of frame", [](Engine& e, GameObject&, Probe& p) { e.destroy(&p); }, false},
        {"object immediately", [](Engine& e, GameObject& o, Probe&) { e.destroyImmediate(&o); }, true},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Probe* p = probe("target");
        // The child hangs under the target to show that destroying an object also turns refs to
        // its descendants to none.
        GameObject* child = engine->createObject("child", &p->transform());
        Ref<GameObject> object = p->gameObject().ref();
        Ref<GameObject> childRef = child->ref();
        Ref<Probe> component = p->ref<Probe>();
        // A ref converted to the base type has to go none together with the one it was copied
        // from.
        Ref<Component> asBase = component;
        ASSERT_TRUE(object && childRef && component && asBase);

        way.destroy(*engine, p->gameObject(), *p);
        // Not one frame has run: the request alone makes them none.
        EXPECT_TRUE(component == nullptr);
        EXPECT_FALSE(asBase);
        EXPECT_TRUE(component.handle().isNone());
        EXPECT_EQ(object == nullptr, way.objectGone);
        EXPECT_EQ(childRef == nullptr, way.objectGone);
        if (!way.objectGone) {
            EXPECT_EQ(object->getComponent<Probe>(), nullptr) << "a doomed component is not found";
        }
        frames(1);
        EXPECT_TRUE(component == nullptr);
        EXPECT_EQ(object == nullptr, way.objectGone);
        // After the component case the object and its child are still alive, so they are removed
        // before the next round builds its own.
        if (object) {
            engine->destroyImmediate(object.get());
        }
    }
    EXPECT_EQ(engine->liveComponentCount(), 0u);
}

TEST_F(HandleTest, AComponentAddedToADoomedObjectIsNoneAtOnce) {
    GameObject* o = engine->createObject("doomed");
    engine->destroy(o);
    // addComponent still returns a usable pointer on a doomed object, but a ref made from it is
    // none from the start, and the component is never counted, found or woken.
    Ref<Probe> late = o->addComponent<Probe>()->ref<Probe>();
    EXPECT_TRUE(late == nullptr);
    EXPECT_EQ(engine->liveComponentCount(), 0u);
    EXPECT_TRUE(engine->findObjectsOfType<Probe>(true).empty());
    frames(1);
    EXPECT_TRUE(Journal::lines().empty()) << "it never woke";
}

TEST_F(HandleTest, DelayedDestroyKeepsTheHandleUntilDue) {
    Probe* p = probe("late");
    Ref<GameObject> object = p->gameObject().ref();
    engine->destroy(&p->gameObject(), 0.1f);
    frames(4, 0.02f); // 0.08 s
    EXPECT_TRUE(object);
    // The fifth frame brings the time to 0.10 s, the moment the delay runs out.
    frames(1, 0.02f);
    EXPECT_FALSE(object);
}

TEST_F(HandleTest, StaleHandleStaysNoneAfterItsSlotIsReused) {
    GameObject* first = engine->createObject("first");
    const Handle old = first->handle();
    Ref<GameObject> stale = first->ref();
    engine->destroyImmediate(first);

    // Created directly after the immediate destroy, with nothing in between that could take the
    // freed slot. The index check that follows is an ASSERT because the rest proves nothing unless
    // the slot was reused.
    GameObject* second = engine->createObject("second");
    // The freed slot is handed out again, under a new generation.
    ASSERT_EQ(second->handle().index, old.index);
    EXPECT_NE(second->handle().generation, old.generation);
    EXPECT_TRUE(stale == nullptr);
    // The slot is occupied again, but the old generation no longer matches, so the lookup gives
    // null instead of the second object.
    EXPECT_EQ(handleTable().get(old), nullptr);
    EXPECT_EQ(second->ref().get(), second);
    EXPECT_FALSE(stale == second->ref());

    const Handle packed = Handle::unpack(second->handle().packed());
    EXPECT_EQ(packed, second->handle());
}

TEST_F(HandleTest, NoneRefsCompareEqualAndResetForgets) {
    Ref<GameObject> a;
    Ref<GameObject> b(nullptr);
    EXPECT_TRUE(a == b);
    EXPECT_TRUE(a == nullptr);
    GameObject* o = engine->createObject("o");
    Ref<GameObject> c(o);
    EXPECT_TRUE(c == o);
    c.reset();
    EXPECT_TRUE(c == nullptr);
    // Resetting the ref only clears the ref. The object lives on and its handle keeps a nonzero
    // generation.
    EXPECT_NE(o->handle().generation, 0u);
}

using HandleDeathTest = EngineTest;

// A death test runs its statement in a fresh copy of the test program ("threadsafe"). Under a
// user-mode emulator the program cannot exec a program of its own architecture, so there the
// statement runs in a forked child instead.
#ifdef QUARVEL_TEST_EMULATED
constexpr const char* kHandleDeathTestStyle = "fast";
#else
constexpr const char* kHandleDeathTestStyle = "threadsafe";
#endif

TEST_F(HandleDeathTest, DereferencingNoneAborts) {
    GTEST_FLAG_SET(death_test_style, kHandleDeathTestStyle);
    GameObject* o = engine->createObject("gone");
    Ref<GameObject> object = o->ref();
    Ref<Probe> component = o->addComponent<Probe>()->ref<Probe>();
    // This is only a request and no frame follows, so the object has not been flushed yet.
    // Dereferencing must abort already at this point.
    engine->destroy(o);
    EXPECT_DEATH((void)object->name(), "dereferenced a handle to a destroyed object");
    EXPECT_DEATH((void)(*component).label, "dereferenced a handle to a destroyed object");
    // A ref that never pointed at an object aborts too. Only the common start of the message is
    // matched here.
    Ref<GameObject> never;
    EXPECT_DEATH((void)never->name(), "dereferenced a handle");
}

TEST_F(HandleDeathTest, ATypeNameRegisteredTwiceAborts) {
    GTEST_FLAG_SET(death_test_style, kHandleDeathTestStyle);
    // The test counts on "Probe" being registered already, which makes this the second
    // registration. It runs in a child process, so the registry of the test program itself is not
    // touched.
    EXPECT_DEATH(ComponentRegistration<Probe>("Probe"), "registered twice");
}

} // namespace
} // namespace qv::test
