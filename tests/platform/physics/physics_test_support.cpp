/*
 * Sets up an engine with the physics service and an empty scene, advances it in fixed frames and
 * turns contact hooks into journal entries. Recorders attached through record() share the
 * fixture's one journal, so entries of different objects stay in call order. hooksOf() then picks
 * one receiver's entries by object name, and collapseRuns() shortens repeats whose number a test
 * does not care about.
 */
#include "physics_test_support.h"

namespace qv::test {

void ContactRecorder::note(const char* hook, Collider2D& other, const Collision2D* c) {
    if (journal) {
        HookCall call;
        call.receiver = gameObject().name();
        call.hook = hook;
        call.other = other.gameObject().name();
        if (auto* s = Physics2D::service()) {
            call.step = s->stepCount();
        }
        if (c) {
            call.collision = *c;
        }
        journal->push_back(std::move(call));
    }
    // The entry is already stored here, so hooks set off by this callback are journaled after it.
    // A recorder without a journal still runs the callback.
    if (onHook) {
        onHook(*this, hook, other);
    }
}

PhysicsTest::PhysicsTest() {
    physics = &engine.addService(std::make_unique<PhysicsService>());
    engine.createEmptyScene("PhysicsTest");
}

void PhysicsTest::steps(int count) {
    for (int i = 0; i < count; ++i) {
        engine.frame(0.02f);
    }
}

GameObject* PhysicsTest::object(const std::string& name, Vec2 position, Transform* parent) {
    GameObject* o = engine.createObject(name, parent);
    // With a parent the position is relative to it, otherwise it is in world space.
    if (parent) {
        o->transform().setLocalPosition(Vec3{position, 0.0f});
    } else {
        o->transform().setPosition(Vec3{position, 0.0f});
    }
    return o;
}

ContactRecorder* PhysicsTest::record(GameObject* o) {
    auto* r = o->addComponent<ContactRecorder>();
    r->journal = &journal;
    return r;
}

std::vector<std::string> PhysicsTest::hooksOf(const std::string& receiver) const {
    std::vector<std::string> out;
    for (const HookCall& c : journal) {
        if (c.receiver == receiver) {
            out.push_back(c.hook + ":" + c.other);
        }
    }
    return out;
}

std::vector<std::string> collapseRuns(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (size_t i = 0; i < lines.size();) {
        size_t j = i;
        while (j < lines.size() && lines[j] == lines[i]) {
            ++j;
        }
        out.push_back(j - i > 1 ? lines[i] + "*" : lines[i]);
        i = j;
    }
    return out;
}

} // namespace qv::test
