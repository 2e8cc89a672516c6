// Contacts: enter / stay / exit order, collision data, who receives hooks, and structural changes
// made from inside hooks.

#include "physics_test_support.h"

#include <algorithm>
#include <cmath>

namespace qv::test {
namespace {

using ContactsTest = PhysicsTest;

// Expected hook list for one full pass through a trigger. The star comes from collapseRuns and
// stands for a run of two or more equal entries: three steps of overlap give enter, stay, stay and
// read "triggerStay:Ball*", while two steps give a plain "triggerStay:Ball".
const std::vector<std::string> kTriggerPass(const std::string& other) {
    return {"triggerEnter:" + other, "triggerStay:" + other + "*", "triggerExit:" + other};
}

TEST_F(ContactsTest, TriggerEnterStayExitOrder) {
    enum class Zone { StaticTrigger, StaticSolid, KinematicTrigger };
    struct Case {
        const char* name;
        RigidbodyType2D moverType;
        bool moverTrigger;
        Zone zone;
    };
    // In each row the mover, the zone or both are triggers, so trigger hooks are expected rather
    // than collision hooks. The kinematic rows matter because such a mover must still be reported
    // against static and kinematic zones.
    const Case cases[] = {
        {"dynamic ball through a static trigger", RigidbodyType2D::Dynamic, false, Zone::StaticTrigger},
        {"dynamic trigger through a static trigger", RigidbodyType2D::Dynamic, true, Zone::StaticTrigger},
        {"dynamic trigger through a static solid", RigidbodyType2D::Dynamic, true, Zone::StaticSolid},
        {"kinematic ball through a static trigger", RigidbodyType2D::Kinematic, false, Zone::StaticTrigger},
        {"kinematic trigger through a static solid", RigidbodyType2D::Kinematic, true, Zone::StaticSolid},
        {"kinematic trigger through a kinematic trigger", RigidbodyType2D::Kinematic, true,
         Zone::KinematicTrigger},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.createEmptyScene(c.name);
        // The journal outlives the scene, so entries of the previous case would otherwise be
        // counted in this one.
        journal.clear();
        // Without gravity the mover keeps its 5 units per second, which is 0.1 units per 0.02 s
        // step. The step counts below rely on that.
        physics->setGravity({0, 0});
        GameObject* zone = object("Zone", {0, 0});
        if (c.zone == Zone::KinematicTrigger) {
            zone->addComponent<Rigidbody2D>()->setBodyType(RigidbodyType2D::Kinematic);
        }
        auto* box = zone->addComponent<BoxCollider2D>();
        box->setSize({2.0f, 1.0f});
        box->setTrigger(c.zone != Zone::StaticSolid);
        record(zone);

        auto* mover = body<CircleCollider2D>("Mover", {0.0f, 3.0f}, c.moverType);
        mover->setRadius(0.25f);
        mover->setTrigger(c.moverTrigger);
        mover->getComponent<Rigidbody2D>()->setVelocity({0.0f, -5.0f});
        record(&mover->gameObject());

        steps(60);
        // Sixty steps cover 6 units, from y = 3 to about y = -3. Passing -2 shows that the zone
        // did not stop the mover, also when the zone is a solid and the mover is the trigger.
        EXPECT_LT(mover->transform().position().y, -2.0f);
        EXPECT_EQ(collapseRuns(hooksOf("Mover")), kTriggerPass("Zone"));
        EXPECT_EQ(collapseRuns(hooksOf("Zone")), kTriggerPass("Mover"));
        // Both sides hear of it in the same step; about 1.5 units at 0.1 per step.
        auto enterStep = [&](const std::string& who) {
            auto it = std::find_if(journal.begin(), journal.end(), [&](const HookCall& h) {
                return h.receiver == who && h.hook == "triggerEnter";
            });
            // Zero stands for "no enter found". Two missing enters would compare equal, but the
            // hook lists checked above already fail in that case.
            return it == journal.end() ? uint64_t{0} : it->step;
        };
        EXPECT_EQ(enterStep("Mover"), enterStep("Zone"));
        const auto stays = std::count_if(journal.begin(), journal.end(), [](const HookCall& h) {
            return h.receiver == "Zone" && h.hook == "triggerStay";
        });
        // The overlap lasts from centre y = 0.75 to -0.75 (half height 0.5 plus radius 0.25), so
        // 1.5 units or about 15 steps. The first of them is the enter, which leaves about 14
        // stays. The bounds allow for rounding and for the step in which the shapes first touch.
        EXPECT_GE(stays, 12);
        EXPECT_LE(stays, 16);
    }
}

TEST_F(ContactsTest, ExitsComeBeforeEntersWithinAStep) {
    physics->setGravity({0, 0});
    // Two zones that share an edge: the mover leaves one and enters the other in one step.
    // Left spans x -2 .. -0.01 and Right 0.01 .. 2; the mover steps from x = -0.05 to 0.05.
    for (auto [name, x] : {std::pair{"Left", -1.005f}, std::pair{"Right", 1.005f}}) {
        GameObject* z = object(name, {x, 0.0f});
        auto* b = z->addComponent<BoxCollider2D>();
        b->setSize({1.99f, 2.0f});
        b->setTrigger(true);
    }
    // Starting at -0.95 and moving 0.1 per step, the centre is at -0.05 after nine steps and at
    // 0.05 after ten. With a half width of 0.005 the mover is wholly inside Left before that step
    // and wholly inside Right after it, so no step ends in the gap or across both zones.
    auto* mover = body<BoxCollider2D>("Mover", {-0.95f, 0.0f});
    mover->setSize({0.01f, 0.01f});
    mover->getComponent<Rigidbody2D>()->setVelocity({5.0f, 0.0f});
    record(&mover->gameObject());
    // After 45 steps the mover is at about x = 3.55, beyond Right's edge at 2, so the second exit
    // is in the journal too.
    steps(45);
    const auto hooks = collapseRuns(hooksOf("Mover"));
    // Just the mover is recorded and it meets Left first, so the first exit found is the one from
    // Left. The full list compared at the end confirms the name.
    const auto exitLeft = std::find_if(journal.begin(), journal.end(),
                                       [](const HookCall& h) { return h.hook == "triggerExit"; });
    const auto enterRight = std::find_if(journal.begin(), journal.end(), [](const HookCall& h) {
        return h.hook == "triggerEnter" && h.other == "Right";
    });
    // Both iterators are dereferenced next, so a missing hook has to stop the test here.
    ASSERT_TRUE(exitLeft != journal.end() && enterRight != journal.end());
    // Equal step numbers prove that the exit and the enter belong to one step. The order of the
    // list below then proves that the exit was delivered first.
    EXPECT_EQ(exitLeft->step, enterRight->step);
    const std::vector<std::string> expected{"triggerEnter:Left",  "triggerStay:Left*",  "triggerExit:Left",
                                            "triggerEnter:Right", "triggerStay:Right*", "triggerExit:Right"};
    EXPECT_EQ(hooks, expected);
}

TEST_F(ContactsTest, CollisionHooksCarryPointsNormalsAndBodies) {
    GameObject* floor = object("Floor", {0.0f, -1.0f});
    floor->addComponent<BoxCollider2D>()->setSize({10.0f, 1.0f}); // top at y = -0.5
    record(floor);
    auto* ball = body<CircleCollider2D>("Ball", {0.0f, 2.0f});
    auto* ballBody = ball->getComponent<Rigidbody2D>();
    record(&ball->gameObject());
    // The ball has a radius of 0.5 and falls 2 units, which takes about 0.64 s or 32 steps. The
    // remaining steps let it come to rest for the checks at the end.
    steps(80);

    const auto ballHooks = collapseRuns(hooksOf("Ball"));
    // One enter and no exit also means that the ball did not bounce off the floor. An extra enter
    // would make the pointers picked up below ambiguous.
    ASSERT_EQ(ballHooks, (std::vector<std::string>{"collisionEnter:Floor", "collisionStay:Floor*"}));
    const HookCall* ballEnter = nullptr;
    const HookCall* floorEnter = nullptr;
    // These pointers refer to entries inside the journal, so they may be used only until it is
    // cleared further down.
    for (const HookCall& h : journal) {
        if (h.hook == "collisionEnter") {
            (h.receiver == "Ball" ? ballEnter : floorEnter) = &h;
        }
    }
    ASSERT_TRUE(ballEnter && floorEnter);
    ASSERT_FALSE(ballEnter->collision.contacts.empty());
    for (const ContactPoint2D& p : ballEnter->collision.contacts) {
        EXPECT_NEAR(p.normal.x, 0.0f, 1e-4f);
        EXPECT_NEAR(p.normal.y, 1.0f, 1e-4f); // from the floor towards the ball
        EXPECT_NEAR(p.point.y, -0.5f, 0.02f);
    }
    // Both sides describe the same contact points, but each sees the normal and the relative
    // velocity from its own side, so the signs flip.
    ASSERT_EQ(floorEnter->collision.contacts.size(), ballEnter->collision.contacts.size());
    EXPECT_NEAR(floorEnter->collision.contacts[0].normal.y, -1.0f, 1e-4f);
    // Seen from the ball, the floor comes up at it at about the impact speed (2 units of fall).
    EXPECT_NEAR(ballEnter->collision.relativeVelocity.y, std::sqrt(2.0f * 9.81f * 2.0f), 0.4f);
    EXPECT_NEAR(floorEnter->collision.relativeVelocity.y, -ballEnter->collision.relativeVelocity.y, 1e-5f);
    // In the data a receiver gets, rigidbody is the body on the far side and otherRigidbody is the
    // receiver's own. The floor has no Rigidbody2D, so the ball sees null as the far body while
    // the floor sees the ball's body.
    EXPECT_EQ(ballEnter->collision.rigidbody, nullptr);
    EXPECT_EQ(ballEnter->collision.otherRigidbody, ballBody);
    EXPECT_EQ(floorEnter->collision.rigidbody, ballBody);
    // The same convention holds for colliders: the floor finds its own collider under
    // otherCollider.
    EXPECT_EQ(floorEnter->collision.otherCollider, floor->getComponent<Collider2D>());
    // Resting: the contact point sits on the floor and the solver holds the ball up.
    const HookCall& last = journal.back();
    ASSERT_EQ(last.hook, "collisionStay");
    ASSERT_FALSE(last.collision.contacts.empty());
    EXPECT_GT(last.collision.contacts[0].normalImpulse, 0.0f);
    EXPECT_NEAR(ball->transform().position().y, 0.0f, 0.02f);
    EXPECT_TRUE(ball->isTouching(*floor->getComponent<Collider2D>()));
    // The pair counts once, although both of its sides receive hooks.
    EXPECT_EQ(physics->touchingPairCount(), 1u);

    // Stay comes in every step while touching.
    journal.clear();
    steps(7);
    // The lists are not collapsed here, because the exact number matters: seven steps must give
    // seven stays on each side, with none skipped or doubled.
    EXPECT_EQ(hooksOf("Ball").size(), 7u);
    EXPECT_EQ(hooksOf("Floor").size(), 7u);
}

TEST_F(ContactsTest, HooksReachTheColliderObjectAndItsBodyObject) {
    physics->setGravity({0, 0});
    GameObject* zone = object("Zone", {0, 0});
    auto* zoneBox = zone->addComponent<BoxCollider2D>();
    zoneBox->setSize({4.0f, 1.0f});
    zoneBox->setTrigger(true);
    record(zone);

    GameObject* carrier = object("Carrier", {0.0f, 3.0f});
    // The body sits on the root and the collider two levels below it. Moving Carrier therefore
    // moves the sensor, and a contact of the sensor concerns two objects.
    auto* rb = carrier->addComponent<Rigidbody2D>();
    record(carrier);
    GameObject* arm = object("Arm", {0, 0}, &carrier->transform());
    GameObject* charge = object("Charge", {0.5f, 0.0f}, &arm->transform());
    auto* sensor = charge->addComponent<CircleCollider2D>();
    sensor->setRadius(0.2f);
    sensor->setTrigger(true);
    record(charge);
    rb->setVelocity({0.0f, -5.0f});
    steps(60);

    // The collider's object and the body's object hear the same pass, and both are told the name
    // of the zone.
    EXPECT_EQ(collapseRuns(hooksOf("Charge")), kTriggerPass("Zone"));
    EXPECT_EQ(collapseRuns(hooksOf("Carrier")), kTriggerPass("Zone"));
    // The zone hears of the pair once per step, naming the collider's object.
    EXPECT_EQ(collapseRuns(hooksOf("Zone")), kTriggerPass("Charge"));
    // Delivery to two objects on the carrier's side must not double what the zone hears, so the
    // raw counts are compared instead of the collapsed runs.
    EXPECT_EQ(hooksOf("Zone").size(), hooksOf("Charge").size());
    // The object in between (no collider, no body) hears nothing.
    EXPECT_TRUE(hooksOf("Arm").empty());
}

// Structural changes made from inside a contact hook, each checked under the sanitizers.
TEST_F(ContactsTest, HooksMayChangeTheWorld) {
    // The two sides of a contact hear its enter one after the other; when the first side's hook
    // ends the contact, the second never hears of it, so the floor's exits match its enters.
    struct Case {
        const char* name;
        // The lambdas capture nothing, so the test is passed in to let them reach the engine.
        std::function<void(ContactsTest&, GameObject& ball, GameObject& floor)> action;
        bool ends;     // the contact ends because of the action
        // One where the contact ends and the ball stays active, as when its collider or body goes
        // or the floor is destroyed. Zero where the contact goes on, or where the ball itself is
        // destroyed or deactivated and so can no longer be told.
        int ballExits; // collisionExit:Floor heard by the ball
        bool ballAliveAfter;
    };
    const Case cases[] = {
        {"destroy itself", [](ContactsTest& t, GameObject& ball, GameObject&) { t.engine.destroy(&ball); },
         true, 0, false},
        {"destroy the other now",
         [](ContactsTest& t, GameObject&, GameObject& floor) { t.engine.destroyImmediate(&floor); }, true, 1,
         true},
        {"switch its collider off",
         [](ContactsTest&, GameObject& ball, GameObject&) {
             ball.getComponent<Collider2D>()->setEnabled(false);
         },
         true, 1, true},
        {"deactivate itself", [](ContactsTest&, GameObject& ball, GameObject&) { ball.setActive(false); },
         true, 0, true},
        {"stop simulating",
         [](ContactsTest&, GameObject& ball, GameObject&) {
             ball.getComponent<Rigidbody2D>()->setSimulated(false);
         },
         true, 1, true},
        // Without its body the collider is static, and two static colliders never touch.
        {"destroy its body only",
         [](ContactsTest& t, GameObject& ball, GameObject&) {
             t.engine.destroy(ball.getComponent<Rigidbody2D>());
         },
         true, 1, true},
        {"re-parent under the floor",
         [](ContactsTest&, GameObject& ball, GameObject& floor) {
             ball.transform().setParent(&floor.transform(), true);
         },
         false, 0, true},
        {"spawn a body",
         [](ContactsTest& t, GameObject&, GameObject&) {
             GameObject* o = t.engine.createObject("Spawned");
             o->transform().setPosition(Vec3{4.0f, 1.0f, 0.0f});
             o->addComponent<Rigidbody2D>();
             o->addComponent<CircleCollider2D>();
         },
         false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.createEmptyScene(c.name);
        journal.clear();
        GameObject* floor = object("Floor", {0.0f, -1.0f});
        floor->addComponent<BoxCollider2D>()->setSize({10.0f, 1.0f});
        record(floor);
        auto* ballCollider = body<CircleCollider2D>("Ball", {0.0f, 1.0f});
        GameObject* ball = &ballCollider->gameObject();
        // Raw pointers would dangle once an action destroys its object. The Refs turn false
        // instead, which lets the checks after the steps ask who is still alive.
        Ref<GameObject> ballRef(ball);
        Ref<GameObject> floorRef(floor);
        auto* recorder = record(ball);
        bool done = false;
        recorder->onHook = [&](ContactRecorder& self, const std::string& hook, Collider2D&) {
            // The flag is set before the action runs, so hooks raised by the action itself, or by
            // a later contact, cannot run it a second time. This also keeps the floor pointer from
            // being used again after the floor was destroyed.
            if (!done && hook == "collisionEnter") {
                done = true;
                c.action(*this, self.gameObject(), *floor);
            }
        };
        // The fall of 1 unit takes about 23 steps, so some 37 steps remain in which a stale
        // contact would show itself.
        steps(60);
        EXPECT_TRUE(done);
        auto count = [&](const std::string& receiver, const std::string& hook, const std::string& other) {
            return std::count_if(journal.begin(), journal.end(), [&](const HookCall& h) {
                return h.receiver == receiver && h.hook == hook && h.other == other;
            });
        };
        const auto floorEnters = count("Floor", "collisionEnter", "Ball");
        const auto floorExits = count("Floor", "collisionExit", "Ball");
        if (!floorRef) {
            EXPECT_EQ(floorExits, 0); // destroyed with its components: it hears nothing more
        } else if (c.ends) {
            // The count may be 0 or 1, depending on which side was called first. If the ball's
            // hook ended the contact before the floor was told, the floor has neither enter nor
            // exit; otherwise it has one of each.
            EXPECT_EQ(floorExits, floorEnters);
        } else {
            // The action left the contact intact, so the floor must have heard its enter and
            // nothing that ends it.
            EXPECT_EQ(floorEnters, 1);
            EXPECT_EQ(floorExits, 0);
        }
        EXPECT_EQ(count("Ball", "collisionExit", "Floor"), c.ballExits);
        EXPECT_EQ(count("Ball", "collisionEnter", "Floor"), 1);
        EXPECT_EQ(static_cast<bool>(ballRef), c.ballAliveAfter);
        // Once the contact ended, nobody hears of the pair again.
        if (c.ends) {
            // Searching from the back gives the last enter or exit. The range from rbegin up to it
            // holds just the entries made later, so a stay between the ball and the floor in there
            // means the ended contact was still being reported.
            auto last = std::find_if(journal.rbegin(), journal.rend(), [](const HookCall& h) {
                return h.hook == "collisionExit" || h.hook == "collisionEnter";
            });
            EXPECT_TRUE(std::none_of(journal.rbegin(), last, [](const HookCall& h) {
                return (h.receiver == "Ball" && h.other == "Floor") ||
                       (h.receiver == "Floor" && h.other == "Ball");
            }));
        }
    }
}

TEST_F(ContactsTest, ColliderSwitchedOffOrDestroyedEndsItsContacts) {
    struct Case {
        const char* name;
        std::function<void(ContactsTest&, GameObject& ball)> off;
        // A nullptr in the table makes an empty std::function, which tests as false below and
        // skips the return part.
        std::function<void(ContactsTest&, GameObject& ball)> on; // empty: it does not come back
        // False when the whole object is deactivated or destroyed, since its recorder goes with
        // it. Losing only the collider leaves the recorder able to hear the exit.
        bool ballHearsExit;
    };
    const Case cases[] = {
        {"collider disabled",
         [](ContactsTest&, GameObject& b) { b.getComponent<Collider2D>()->setEnabled(false); },
         [](ContactsTest&, GameObject& b) { b.getComponent<Collider2D>()->setEnabled(true); }, true},
        {"object deactivated", [](ContactsTest&, GameObject& b) { b.setActive(false); },
         [](ContactsTest&, GameObject& b) { b.setActive(true); }, false},
        {"object destroyed", [](ContactsTest& t, GameObject& b) { t.engine.destroy(&b); }, nullptr, false},
        {"collider destroyed",
         [](ContactsTest& t, GameObject& b) { t.engine.destroy(b.getComponent<Collider2D>()); }, nullptr,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.createEmptyScene(c.name);
        journal.clear();
        physics->setGravity({0, 0});
        GameObject* zone = object("Zone", {0, 0});
        auto* box = zone->addComponent<BoxCollider2D>();
        box->setSize({4.0f, 4.0f});
        box->setTrigger(true);
        record(zone);
        GameObject* ball = &body<CircleCollider2D>("Ball", {0, 0})->gameObject();
        record(ball);
        // Without gravity the ball stays in the middle of the zone, so just the change made by the
        // case can end the contact. Three steps give one enter and two stays.
        steps(3);
        ASSERT_EQ(collapseRuns(hooksOf("Zone")),
                  (std::vector<std::string>{"triggerEnter:Ball", "triggerStay:Ball*"}));

        journal.clear();
        c.off(*this, *ball);
        steps(1); // destruction completes at the end of a frame
        // Compared without collapsing: exactly one exit and no further stay in the step after the
        // change.
        EXPECT_EQ(hooksOf("Zone"), (std::vector<std::string>{"triggerExit:Ball"}));
        EXPECT_EQ(hooksOf("Ball"), c.ballHearsExit ? std::vector<std::string>{"triggerExit:Zone"}
                                                   : std::vector<std::string>{});
        journal.clear();
        steps(3);
        EXPECT_TRUE(journal.empty());
        if (c.on) {
            c.on(*this, *ball);
            // The enter comes in the first step after the return and one stay in the second, hence
            // no star.
            steps(2);
            EXPECT_EQ(collapseRuns(hooksOf("Zone")),
                      (std::vector<std::string>{"triggerEnter:Ball", "triggerStay:Ball"}));
        }
    }
}

TEST_F(ContactsTest, SimulatedOffEndsContactsAndOnRestoresThem) {
    GameObject* floor = object("Floor", {0.0f, -1.0f});
    floor->addComponent<BoxCollider2D>()->setSize({10.0f, 1.0f});
    record(floor);
    auto* ball = body<CircleCollider2D>("Ball", {0.0f, 0.0f});
    auto* rb = ball->getComponent<Rigidbody2D>();
    record(&ball->gameObject());
    steps(10);
    journal.clear();
    rb->setSimulated(false);
    steps(10);
    // Ten steps bring a single exit and no stays, so a body that is not simulated leaves its
    // contacts once and then keeps quiet.
    EXPECT_EQ(hooksOf("Floor"), (std::vector<std::string>{"collisionExit:Ball"}));
    EXPECT_EQ(hooksOf("Ball"), (std::vector<std::string>{"collisionExit:Floor"}));
    EXPECT_FALSE(ball->isTouching(*floor->getComponent<Collider2D>()));
    journal.clear();
    rb->setSimulated(true);
    // The enter is due in the first step, which requires that the ball stayed in its resting place
    // while it was not simulated.
    steps(2);
    EXPECT_EQ(hooksOf("Ball"), (std::vector<std::string>{"collisionEnter:Floor", "collisionStay:Floor"}));
}

TEST_F(ContactsTest, LayerMatrixAndColliderOverrides) {
    struct Case {
        const char* name;
        std::function<void(PhysicsService&, Collider2D& ball)> setup;
        bool lands;
    };
    const Case cases[] = {
        {"all layers meet", [](PhysicsService&, Collider2D&) {}, true},
        {"ball and floor layers ignored",
         [](PhysicsService& p, Collider2D&) { p.ignoreLayerCollision(1, 2); }, false},
        {"another pair ignored", [](PhysicsService& p, Collider2D&) { p.ignoreLayerCollision(1, 3); }, true},
        {"ball excludes the floor layer",
         [](PhysicsService&, Collider2D& b) { b.setExcludeLayers(layerBit(2)); }, false},
        {"ball includes it but the floor's row says no",
         [](PhysicsService& p, Collider2D& b) {
             // Including the layer on one collider does not override the matrix for the pair,
             // because the floor has no such override and its side still refuses.
             p.ignoreLayerCollision(1, 2);
             b.setIncludeLayers(layerBit(2));
         },
         false},
        {"mask row without the floor",
         [](PhysicsService& p, Collider2D&) { p.setLayerCollisionMask(1, kAllLayers & ~layerBit(2)); },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.createEmptyScene(c.name);
        journal.clear();
        // The same physics service is used for each case, so the rows are opened again here.
        // Otherwise a pair ignored by an earlier case could decide this one.
        for (int layer = 0; layer < kLayerCount; ++layer) {
            physics->setLayerCollisionMask(layer, kAllLayers);
        }
        GameObject* floor = object("Floor", {0.0f, -1.0f});
        floor->setLayer(2);
        floor->addComponent<BoxCollider2D>()->setSize({10.0f, 1.0f});
        auto* ball = body<CircleCollider2D>("Ball", {0.0f, 1.0f});
        ball->gameObject().setLayer(1);
        record(&ball->gameObject());
        c.setup(*physics, *ball);
        steps(50);
        // A ball that lands rests at y = 0. One that passes through falls for a full second, to
        // about y = -3.9, so -0.1 separates the two clearly.
        EXPECT_EQ(ball->transform().position().y > -0.1f, c.lands);
        EXPECT_EQ(journal.empty(), !c.lands);
    }
}

TEST_F(ContactsTest, LayerChangeAndTriggersFollowTheMatrix) {
    physics->setGravity({0, 0});
    GameObject* zone = object("Zone", {0, 0});
    zone->setLayer(3);
    auto* box = zone->addComponent<BoxCollider2D>();
    box->setSize({4.0f, 4.0f});
    box->setTrigger(true);
    record(zone);
    GameObject* ball = &body<CircleCollider2D>("Ball", {0, 0})->gameObject();
    ball->setLayer(1);
    // Set as (4, 3) and asked as (3, 4), which shows that the order of the two layers does not
    // matter.
    physics->ignoreLayerCollision(4, 3);
    EXPECT_FALSE(physics->layersCollide(3, 4));
    EXPECT_TRUE(physics->layersCollide(1, 3));
    steps(2);
    EXPECT_EQ(collapseRuns(hooksOf("Zone")),
              (std::vector<std::string>{"triggerEnter:Ball", "triggerStay:Ball"}));
    // Moving the ball to a layer the zone ignores ends the contact.
    journal.clear();
    // The ball does not move, so the shapes still overlap. The exit comes from the changed layer
    // alone.
    ball->setLayer(4);
    steps(3);
    EXPECT_EQ(hooksOf("Zone"), (std::vector<std::string>{"triggerExit:Ball"}));
    // And the matrix opening again brings it back.
    // Box2D looks for the new pair at the end of the next step and reports it in the one after.
    journal.clear();
    physics->setLayersCollide(4, 3, true);
    steps(2);
    // The list has no stay: the first step finds the pair and the second reports the enter. A
    // third step would add a stay and break the comparison.
    EXPECT_EQ(hooksOf("Zone"), (std::vector<std::string>{"triggerEnter:Ball"}));
}

TEST_F(ContactsTest, PointEffectorPushesAndPulls) {
    struct Case {
        const char* name;
        float magnitude;
        EffectorForceMode2D mode;
        Vec2 start;
        bool enabled;
        bool maskOut;
        int direction; // +1 pushed away (towards +x), -1 pulled in, 0 untouched
    };
    const Case cases[] = {
        {"pushes", 2.0f, EffectorForceMode2D::Constant, {1.0f, 0.0f}, true, false, +1},
        {"pulls", -2.0f, EffectorForceMode2D::Constant, {1.0f, 0.0f}, true, false, -1},
        {"switched off", 2.0f, EffectorForceMode2D::Constant, {1.0f, 0.0f}, false, false, 0},
        {"outside its field", 2.0f, EffectorForceMode2D::Constant, {5.0f, 0.0f}, true, false, 0},
        {"masked out", 2.0f, EffectorForceMode2D::Constant, {1.0f, 0.0f}, true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine.createEmptyScene(c.name);
        physics->setGravity({0, 0});
        GameObject* dock = object("Dock", {0, 0});
        auto* field = dock->addComponent<CircleCollider2D>();
        field->setRadius(3.0f);
        field->setTrigger(true);
        // The collider gives the effector its field. A key at x = 5 with radius 0.25 begins at
        // 4.75 and stays outside the field's radius of 3.
        field->setUsedByEffector(true);
        auto* effector = dock->addComponent<PointEffector2D>();
        effector->setForceMagnitude(c.magnitude);
        effector->setForceMode(c.mode);
        effector->setEnabled(c.enabled);
        if (c.maskOut) {
            effector->setColliderMask(~layerBit(5));
        }
        auto* key = body<CircleCollider2D>("Key", c.start);
        key->setRadius(0.25f);
        key->gameObject().setLayer(c.maskOut ? 5 : 0);
        auto* rb = key->getComponent<Rigidbody2D>();
        // The first step begins the contact and the next ten apply the force, which is why the
        // expected speed below uses 10 and not 11.
        steps(11);
        const float vx = rb->velocity().x;
        if (c.direction == 0) {
            EXPECT_EQ(vx, 0.0f);
        } else {
            // Ten steps of force after the contact began: v = F / m * dt * 10.
            EXPECT_NEAR(vx, c.magnitude / rb->mass() * 0.02f * 10.0f, std::fabs(vx) * 0.05f);
            EXPECT_NEAR(rb->velocity().y, 0.0f, 1e-4f);
        }
    }
}

TEST_F(ContactsTest, PointEffectorFalloff) {
    // No scene or object is needed here, since forceAt works from the magnitude, the mode and the
    // distance passed in.
    PointEffector2D e;
    e.setForceMagnitude(8.0f);
    e.setForceMode(EffectorForceMode2D::Constant);
    EXPECT_FLOAT_EQ(e.forceAt(2.0f), 8.0f);
    e.setForceMode(EffectorForceMode2D::InverseLinear);
    EXPECT_FLOAT_EQ(e.forceAt(2.0f), 4.0f);
    e.setForceMode(EffectorForceMode2D::InverseSquared);
    EXPECT_FLOAT_EQ(e.forceAt(2.0f), 2.0f);
    // Near the centre the falloff is capped rather than unbounded.
    EXPECT_FLOAT_EQ(e.forceAt(0.0f), 8.0f / (0.1f * 0.1f));
}

TEST_F(ContactsTest, ObjectsKeptAcrossScenesKeepTheirPhysics) {
    GameObject* floor = object("Floor", {0.0f, -1.0f});
    floor->addComponent<BoxCollider2D>()->setSize({10.0f, 1.0f});
    auto* ball = body<CircleCollider2D>("Ball", {0.0f, 3.0f});
    record(&ball->gameObject());
    engine.keepAcrossScenes(*floor);
    engine.keepAcrossScenes(ball->gameObject());
    // Ten steps are 0.2 s, in which the ball falls about 0.2 units. It is still well above the
    // floor when the scene changes.
    steps(10);
    // A scene load in the middle of the fall drops the old scene's world, not these two.
    engine.createEmptyScene("Next");
    GameObject* local = object("Local", {5.0f, 0.0f});
    auto* localBox = local->addComponent<BoxCollider2D>();
    steps(100);
    EXPECT_NEAR(ball->transform().position().y, 0.0f, 0.02f);
    EXPECT_EQ(collapseRuns(hooksOf("Ball")),
              (std::vector<std::string>{"collisionEnter:Floor", "collisionStay:Floor*"}));
    EXPECT_EQ(physics->overlapPoint({0.0f, 0.0f}), ball);
    EXPECT_EQ(physics->overlapPoint({5.0f, 0.0f}), localBox); // queries see every loaded scene
    // One world holds the two kept objects and the other holds Local from the new scene.
    EXPECT_EQ(physics->worldCount(), 2u);
}

TEST_F(ContactsTest, SceneUnloadDropsTheWorldWithoutHooks) {
    physics->setGravity({0, 0});
    GameObject* zone = object("Zone", {0, 0});
    auto* box = zone->addComponent<BoxCollider2D>();
    box->setTrigger(true);
    record(zone);
    record(&body<CircleCollider2D>("Ball", {0, 0})->gameObject());
    steps(2);
    EXPECT_EQ(physics->worldCount(), 1u);
    // Cleared right before the load, so an exit sent by the unload itself would be the only thing
    // in the journal.
    journal.clear();
    engine.createEmptyScene("Next");
    EXPECT_TRUE(journal.empty());
    // The new scene has no colliders or bodies, and it is not given a world for nothing.
    EXPECT_EQ(physics->worldCount(), 0u);
    EXPECT_EQ(physics->touchingPairCount(), 0u);
    // Stepping and querying must also work while there is no world at all; the query then finds
    // nothing.
    steps(2);
    EXPECT_EQ(physics->overlapPoint({0, 0}), nullptr);
}

} // namespace
} // namespace qv::test
