#include "input_fixture.h"

#include "platform/data/component_builder.h"
#include "platform/input/draggable.h"
#include "platform/input/selectable.h"
#include "platform/input/tap_gesture.h"
#include "platform/physics/physics.h"

#include <filesystem>
#include <fstream>

namespace qv::test {

/// Records the finger indices a scene's selection bindings deliver.
class SelectionProbe : public Component {
public:
    std::vector<std::string> calls;
    void picked(int finger) { calls.push_back("picked " + std::to_string(finger)); }
    void dropped() { calls.push_back("dropped"); }
    static void reflect(ComponentBuilder<SelectionProbe>& b) {
        b.op("picked", &SelectionProbe::picked).op("dropped", &SelectionProbe::dropped);
    }
};
QV_REGISTER_COMPONENT(SelectionProbe);

namespace {

// Default camera on 540 x 960: 96 pixels per world unit, world origin at the screen's centre.
Vec2 screenOf(Vec2 world) { return Vec2{270.0f + world.x * 96.0f, 480.0f + world.y * 96.0f}; }

class SelectionTest : public InputTest {
protected:
    SelectionTest() {
        engine.addService(std::make_unique<PhysicsService>()).setGravity({0.0f, 0.0f});
        manager = engine.createObject("Touch")->addComponent<FingerManager>();
    }

    /// A one-unit square key at `at` that fingers can pick up and drag; it records its events.
    Selectable* key(const std::string& name, Vec2 at, bool withBody = false) {
        GameObject* o = engine.createObject(name);
        o->transform().setPosition(Vec3{at, 0.5f});
        if (withBody) {
            o->addComponent<Rigidbody2D>()->setBodyType(RigidbodyType2D::Dynamic);
        }
        o->addComponent<BoxCollider2D>();
        auto* s = o->addComponent<Selectable>();
        o->addComponent<Draggable>();
        // The engine outlives this fixture's members and drops selections when it shuts down.
        (void)s->selected.add([log = m_log, name](const Finger& f) {
            log->push_back(name + " selected by " + std::to_string(f.index));
        });
        (void)s->deselected.add([log = m_log, name](const Finger& f) {
            log->push_back(name + " deselected by " + std::to_string(f.index));
        });
        return s;
    }

    static Vec2 at(const Selectable* s) { return s->transform().position().xy(); }

private:
    std::shared_ptr<std::vector<std::string>> m_log = std::make_shared<std::vector<std::string>>();

public:
    FingerManager* manager = nullptr;
    std::vector<std::string>& events = *m_log;
};

void expectNear(Vec2 actual, Vec2 expected) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3f);
    EXPECT_NEAR(actual.y, expected.y, 1e-3f);
}

TEST_F(SelectionTest, FingerSelectsDragsWithGrabOffsetAndDrops) {
    Selectable* a = key("A", {1.0f, 1.0f});
    step();
    // Grab 0.25 right of and 0.25 below the centre; the offset is kept while dragging.
    input.injectTouchDown(1, screenOf({1.25f, 0.75f}));
    step();
    EXPECT_EQ(events, (std::vector<std::string>{"A selected by 0"}));
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(a->selectingFinger(), 0);
    EXPECT_EQ(manager->selectionOf(0), a);
    input.injectTouchMove(1, screenOf({2.25f, 0.75f}));
    step();
    expectNear(at(a), {2.0f, 1.0f});
    EXPECT_FLOAT_EQ(a->transform().position().z, 0.5f);
    // The lift position counts: the key ends where the finger let go.
    input.injectTouchUp(1, screenOf({3.25f, -0.25f}));
    step();
    expectNear(at(a), {3.0f, 0.0f});
    EXPECT_FALSE(a->isSelected());
    EXPECT_EQ(events.back(), "A deselected by 0");
    // A finger on empty space selects nothing.
    input.injectTouchDown(2, screenOf({-2.0f, -2.0f}));
    step();
    EXPECT_EQ(events.size(), 2u);
    EXPECT_EQ(manager->selectionOf(0), nullptr);
}

TEST_F(SelectionTest, BodyIsDraggedThroughMovePosition) {
    Selectable* a = key("A", {0.0f, 0.0f}, true);
    auto* body = a->getComponent<Rigidbody2D>();
    // What a key does while held: it stops reacting to physics.
    (void)a->selected.add([body](const Finger&) { body->setBodyType(RigidbodyType2D::Kinematic); });
    (void)a->deselected.add([body](const Finger&) { body->setBodyType(RigidbodyType2D::Dynamic); });
    step();
    input.injectTouchDown(1, screenOf({0.0f, 0.0f}));
    step();
    input.injectTouchMove(1, screenOf({1.5f, 0.5f}));
    step(5); // several fixed steps at 50 Hz
    EXPECT_TRUE(body->isKinematic());
    expectNear(body->position(), {1.5f, 0.5f});
    expectNear(at(a), {1.5f, 0.5f});
    input.injectTouchUp(1);
    step();
    EXPECT_FALSE(body->isKinematic());
}

TEST_F(SelectionTest, ADragStopsAtItsLimitsUntilTheyAreCleared) {
    for (const bool withBody : {false, true}) {
        SCOPED_TRACE(withBody ? "body" : "transform");
        Selectable* a = key(withBody ? "B" : "T", {0.0f, 0.0f}, withBody);
        auto* drag = a->getComponent<Draggable>();
        drag->setLimits(Vec2{-1.0f, -1.0f}, Vec2{1.0f, 2.0f});
        step();
        input.injectTouchDown(1, screenOf({0.0f, 0.0f}));
        step();
        // Past the right edge and above the top: held at the corner while the finger goes on.
        input.injectTouchMove(1, screenOf({2.5f, 3.0f}));
        step(5);
        expectNear(at(a), {1.0f, 2.0f});
        // Back inside, it follows again; along one edge it keeps the other axis free.
        input.injectTouchMove(1, screenOf({0.5f, -2.0f}));
        step(5);
        expectNear(at(a), {0.5f, -1.0f});
        drag->clearLimits();
        input.injectTouchMove(1, screenOf({0.5f, -2.5f}));
        step(5);
        expectNear(at(a), {0.5f, -2.5f});
        input.injectTouchUp(1);
        step();
        engine.destroyImmediate(&a->gameObject());
    }
}

TEST_F(SelectionTest, SwitchingOffDropsTheSelection) {
    struct Case {
        const char* label;
        std::function<void(SelectionTest&, Selectable&)> switchOff;
    };
    const std::vector<Case> cases = {
        {"selectable disabled", [](SelectionTest&, Selectable& s) { s.setEnabled(false); }},
        {"object deactivated", [](SelectionTest&, Selectable& s) { s.gameObject().setActive(false); }},
        {"manager switched off", [](SelectionTest& t, Selectable&) { t.manager->disableInput(); }},
        {"deselected by code", [](SelectionTest&, Selectable& s) { s.deselect(); }},
    };
    int id = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        events.clear();
        manager->enableInput();
        Selectable* a = key(c.label, {0.0f, 0.0f});
        step();
        input.injectTouchDown(++id, screenOf({0.0f, 0.0f}));
        step();
        ASSERT_TRUE(a->isSelected());
        c.switchOff(*this, *a);
        EXPECT_FALSE(a->isSelected());
        EXPECT_EQ(events.back(), std::string(c.label) + " deselected by 0");
        // The finger keeps moving, but the key stays.
        input.injectTouchMove(id, screenOf({2.0f, 2.0f}));
        step();
        expectNear(at(a), {0.0f, 0.0f});
        input.injectTouchUp(id);
        step();
        EXPECT_EQ(events.size(), 2u);
        engine.destroyImmediate(&a->gameObject());
    }
}

TEST_F(SelectionTest, KeyDestroyedWhileHeld) {
    Selectable* a = key("A", {0.0f, 0.0f});
    step();
    input.injectTouchDown(1, screenOf({0.0f, 0.0f}));
    step();
    engine.destroy(&a->gameObject());
    step();
    EXPECT_EQ(events, (std::vector<std::string>{"A selected by 0", "A deselected by 0"}));
    EXPECT_EQ(manager->selectionOf(0), nullptr);
    // The finger goes on; a new key under it is not picked up by the old touch.
    Selectable* b = key("B", {1.0f, 0.0f});
    input.injectTouchMove(1, screenOf({1.0f, 0.0f}));
    step();
    input.injectTouchUp(1);
    step();
    EXPECT_FALSE(b->isSelected());
    EXPECT_EQ(events.size(), 2u);
}

TEST_F(SelectionTest, OneFingerPerKeyAndKeysAboveWin) {
    Selectable* low = key("Low", {0.0f, 0.0f});
    Selectable* high = key("High", {0.5f, 0.0f});
    high->transform().setPosition(Vec3{0.5f, 0.0f, -1.0f}); // lower z is nearer the viewer
    // A big trigger over both (a dock's sensor) does not hide them.
    GameObject* sensor = engine.createObject("Sensor");
    sensor->transform().setPosition(Vec3{0.0f, 0.0f, -5.0f});
    auto* area = sensor->addComponent<BoxCollider2D>();
    area->setSize({10.0f, 10.0f});
    area->setTrigger(true);
    step();
    input.injectTouchDown(1, screenOf({0.25f, 0.0f})); // where they overlap
    input.injectTouchDown(2, screenOf({0.75f, 0.0f})); // on High only, already held
    input.injectTouchDown(3, screenOf({-0.4f, 0.0f})); // on Low only
    step();
    EXPECT_EQ(events, (std::vector<std::string>{"High selected by 0", "Low selected by 2"}));
    EXPECT_EQ(manager->selectionOf(1), nullptr);
    (void)low;
}

TEST_F(SelectionTest, LayerMaskLimitsWhatFingersSelect) {
    Selectable* a = key("A", {0.0f, 0.0f});
    a->gameObject().setLayer(3);
    manager->layerMask = ~static_cast<int>(layerBit(3));
    step();
    input.injectTouchDown(1, screenOf({0.0f, 0.0f}));
    step();
    EXPECT_TRUE(events.empty());
    input.injectTouchUp(1);
    step();
    manager->layerMask = static_cast<int>(layerBit(3));
    input.injectTouchDown(2, screenOf({0.0f, 0.0f}));
    step();
    EXPECT_TRUE(a->isSelected());
}

TEST_F(SelectionTest, TapGestureOnAKeyCountsOnlyTapsOnIt) {
    Selectable* a = key("A", {0.0f, 0.0f});
    auto* gesture = a->gameObject().addComponent<TapGesture>();
    gesture->requiredTapCount = 2;
    int taps = 0;
    (void)gesture->tapped.add([&](const Finger&) { ++taps; });
    step();
    auto tapAt = [&](Vec2 world, int64_t id) {
        input.injectTouchDown(id, screenOf(world));
        step(2);
        input.injectTouchUp(id);
        step(3);
    };
    tapAt({3.0f, 3.0f}, 1);
    tapAt({3.0f, 3.0f}, 2);
    EXPECT_EQ(taps, 0);
    tapAt({0.0f, 0.0f}, 3);
    tapAt({0.1f, 0.0f}, 4);
    EXPECT_EQ(taps, 1);
    // A key switched off for good (docked) no longer turns.
    a->setEnabled(false);
    tapAt({0.0f, 0.0f}, 5);
    tapAt({0.0f, 0.0f}, 6);
    EXPECT_EQ(taps, 1);
}

TEST_F(SelectionTest, SelectionBindingsFromSceneData) {
    manager->setEnabled(false); // the scene brings its own manager
    const char* scene = R"({"objects": [
        {"name": "Touch", "components": [{"type": "FingerManager"}]},
        {"id": "probe", "name": "Probe", "components": [{"type": "SelectionProbe"}]},
        {"name": "Key", "position": [1, 1], "components": [
            {"type": "BoxCollider2D", "size": [2, 2]},
            {"type": "Selectable", "onSelected": {"target": "probe", "op": "picked"},
                                   "onDeselected": {"target": "probe", "op": "dropped"}},
            {"type": "Draggable"}]}]})";
    const auto file = std::filesystem::temp_directory_path() / "quarvel_input_selection_scene.json";
    {
        std::ofstream out(file);
        out << scene;
    }
    ASSERT_TRUE(engine.loadSceneNow(file.string()));
    std::filesystem::remove(file);
    auto* probe = engine.findObjectOfType<SelectionProbe>();
    ASSERT_NE(probe, nullptr);
    step();
    input.injectTouchDown(1, screenOf({1.9f, 1.9f}));
    step();
    input.injectTouchMove(1, screenOf({0.9f, 1.9f}));
    step();
    input.injectTouchUp(1);
    step();
    EXPECT_EQ(probe->calls, (std::vector<std::string>{"picked 0", "dropped"}));
    expectNear(engine.find("Key")->transform().position().xy(), {0.0f, 1.0f});
}

} // namespace
} // namespace qv::test
