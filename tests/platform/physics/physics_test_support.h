#pragma once

// Shared pieces of the physics tests: an engine with the physics service and an empty scene, and
// a recorder component that writes every contact hook into one journal.

#include "platform/core/log.h"
#include "platform/physics/physics.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

/// One contact hook as it happened.
struct HookCall {
    std::string receiver; // name of the object whose component got the hook
    std::string hook;     // "triggerEnter", "collisionStay", ...
    std::string other;    // name of the other collider's object
    uint64_t step = 0;
    Collision2D collision; // copy (pointers only valid during the hook; names kept above)
};

/// Writes each contact hook it receives into `journal`; `onHook` runs after, for hooks that
/// change the world.
class ContactRecorder : public Component {
public:
    std::vector<HookCall>* journal = nullptr;
    std::function<void(ContactRecorder&, const std::string& hook, Collider2D& other)> onHook;

    void onTriggerEnter(Collider2D& other) override { note("triggerEnter", other, nullptr); }
    void onTriggerStay(Collider2D& other) override { note("triggerStay", other, nullptr); }
    void onTriggerExit(Collider2D& other) override { note("triggerExit", other, nullptr); }
    void onCollisionEnter(const Collision2D& c) override { note("collisionEnter", *c.collider, &c); }
    void onCollisionStay(const Collision2D& c) override { note("collisionStay", *c.collider, &c); }
    void onCollisionExit(const Collision2D& c) override { note("collisionExit", *c.collider, &c); }

private:
    void note(const char* hook, Collider2D& other, const Collision2D* c);
};

class PhysicsTest : public ::testing::Test {
public:
    PhysicsTest();

    /// Runs frames of one fixed step each (0.02 s).
    void steps(int count);
    GameObject* object(const std::string& name, Vec2 position, Transform* parent = nullptr);
    /// An object with a dynamic body and a collider of type C.
    template <class C>
    C* body(const std::string& name, Vec2 position, RigidbodyType2D type = RigidbodyType2D::Dynamic) {
        GameObject* o = object(name, position);
        auto* rb = o->addComponent<Rigidbody2D>();
        rb->setBodyType(type);
        return o->addComponent<C>();
    }
    ContactRecorder* record(GameObject* o);
    /// Hook names of `receiver`'s journal lines, in order (e.g. "triggerEnter:Zone").
    [[nodiscard]] std::vector<std::string> hooksOf(const std::string& receiver) const;

    Engine engine;
    PhysicsService* physics = nullptr;
    std::vector<HookCall> journal;
};

/// Collapses runs of the same entry: {"a","b","b","c"} -> {"a","b*","c"} ("*" marks a run of two
/// or more).
std::vector<std::string> collapseRuns(const std::vector<std::string>& lines);

} // namespace qv::test
