// The animator's rules on real frames: events once per pass, parameter conditions, exit times,
// any-state transitions, time, pausing and resetting, curves on children and colours, and the
// scene-data side (inline and named controllers, the bindable operations).

#include "anim_test_support.h"

#include "platform/core/log.h"

#include <functional>

namespace qv::test {
namespace {

// The two clips cover both ways a length is set: "Spin" states 0.5 s, while "Pop" states none and
// ends at its last key, 0.3 s.
TEST_F(AnimatorTest, EventsFireOncePerPassOfTheirClip) {
    Animator* looping = animated("looping", R"({
        "states": [{"name": "Spin", "clip": {"loop": true, "length": 0.5,
            "curves": [{"property": "rotation", "keys": [[0, 0], [0.5, 360]]}],
            "events": [{"time": 0, "op": "Ping"}, {"time": 0.25, "op": "Say", "arg": "half"}]}}]})");
    Animator* once = animated("once", R"({
        "states": [{"name": "Pop", "clip": {
            "curves": [{"property": "scale", "keys": [[0, 0], [0.3, 1]]}],
            "events": [{"time": 0.3, "op": "Count", "component": "AnimProbe", "arg": 3}]}}]})");
    // The references stay usable for the whole test because the lists belong to the probes, which
    // live as long as their objects.
    auto& loopCalls = looping->getComponent<AnimProbe>()->calls;
    auto& onceCalls = once->getComponent<AnimProbe>()->calls;

    run(1.2f);
    // Passes start at 0, 0.5 and 1.0; the halfway event at 0.25 and 0.75 (1.25 not reached).
    EXPECT_EQ(loopCalls, (std::vector<std::string>{"Ping", "Say half", "Ping", "Say half", "Ping"}));
    // The clip does not loop, so its event at 0.3 s fires once, although the state goes on for
    // another 0.9 s.
    EXPECT_EQ(onceCalls, (std::vector<std::string>{"Count 3"}));

    // "Pop" is already the current state, so this play has to rewind it; the next second then
    // crosses 0.3 s again and adds the second call.
    once->play("Pop");
    run(1.0f);
    EXPECT_EQ(onceCalls.size(), 2u) << "playing the state again is a new pass";
}

TEST_F(AnimatorTest, AnEventWithoutAReceiverWarnsOnceAndAnEventMayDestroyItsObject) {
    GameObject* bare = engine->createObject("bare");
    auto* animator = bare->addComponent<Animator>();
    // The parser accepts "Ping" because a registered component, AnimProbe, has it. This object has
    // no AnimProbe, so the lack of a receiver shows only when the event fires.
    auto parsed = parseAnimatorControllerText(R"({"states": [{"name": "Blink", "clip": {"loop": true,
        "length": 0.1, "events": [{"time": 0.05, "op": "Ping"}]}}]})",
                                              "blink");
    ASSERT_TRUE(parsed.ok());
    animator->setController(parsed.value());
    LogCapture log;
    // One second holds ten passes of the 0.1 s clip, so the event comes due about ten times, yet a
    // single warning is expected.
    run(1.0f);
    EXPECT_EQ(log.count(LogLevel::Warning), 1);
    EXPECT_TRUE(log.contains("event 'Ping': no component on the object has this operation"));

    // One "Ping" shares the time of "Vanish" and is listed after it, and another comes later. Both
    // would run on an object that is already going away.
    Animator* doomed = animated("doomed", R"({"states": [{"name": "Go", "clip": {
        "events": [{"time": 0.1, "op": "Vanish"}, {"time": 0.1, "op": "Ping"}, {"time": 0.2, "op": "Ping"}]}}]})");
    // The Ref turns false once the object is destroyed. The plain pointer `doomed` cannot tell,
    // and must not be used after the run.
    Ref<GameObject> object = doomed->gameObject().ref();
    run(0.5f);
    EXPECT_FALSE(object) << "destroyed by its own event, with no call after it";
}

TEST_F(AnimatorTest, ParameterConditionsPickTheFirstTransitionThatHolds) {
    // The order of A's transitions matters, since the first one that holds is taken. With the
    // defaults, level 1 and pace 1.0, none of the four holds.
    const std::string controller = R"({
        "parameters": [{"name": "go", "type": "trigger"}, {"name": "open", "type": "bool"},
                       {"name": "level", "type": "int", "default": 1}, {"name": "pace", "type": "float", "default": 1.0}],
        "states": [
            {"name": "A", "transitions": [
                {"to": "B", "conditions": [{"param": "level", "op": ">=", "value": 2}]},
                {"to": "C", "conditions": [{"param": "open", "value": true}]},
                {"to": "D", "conditions": [{"param": "go"}, {"param": "pace", "op": "<", "value": 0.5}]},
                {"to": "E", "conditions": [{"param": "level", "op": "!=", "value": 1}]}]},
            {"name": "B"}, {"name": "C"}, {"name": "D"}, {"name": "E"}]})";
    struct Case {
        const char* name;
        std::function<void(Animator&)> set;
        const char* state;
        // Whether "go" is still set after the frame. It is false both when a transition used the
        // trigger up and when the case never set it.
        bool triggerLeft;
    };
    // Level 0 fails ">= 2", "open" is false and "go" is unset, so the check falls through to "!=
    // 1" and picks E. Level 2 satisfies both the first and the last transition, and the first
    // wins.
    const Case cases[] = {
        {"nothing set", [](Animator&) {}, "A", false},
        {"int at the bound", [](Animator& a) { a.setInteger("level", 2); }, "B", false},
        {"int below: the next condition", [](Animator& a) { a.setInteger("level", 0); }, "E", false},
        {"bool", [](Animator& a) { a.setBool("open", true); }, "C", false},
        {"earlier transition wins",
         [](Animator& a) {
             // With open true and level 5 the transitions to B, C and E all hold; B is listed
             // first.
             a.setBool("open", true);
             a.setInteger("level", 5);
         },
         "B", false},
        {"trigger and float together",
         [](Animator& a) {
             // Both conditions of one transition must hold: the trigger is set and 0.25 is below
             // 0.5. Firing uses the trigger up, so it reads as unset afterwards.
             a.setTrigger("go");
             a.setFloat("pace", 0.25f);
         },
         "D", false},
        // A trigger whose transition cannot fire stays set, waiting.
        {"trigger alone", [](Animator& a) { a.setTrigger("go"); }, "A", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new object, so no parameter or trigger is carried over from the case
        // before.
        Animator* a = animated(c.name, controller);
        c.set(*a);
        // One frame is enough, because transitions are checked at the start of a frame. B to E
        // have no transitions of their own, so the state reached is also where it stays.
        frames(1);
        EXPECT_EQ(a->currentStateName(), c.state);
        EXPECT_EQ(a->isTriggerSet("go"), c.triggerLeft);
        engine->destroyImmediate(&a->gameObject());
    }
}

TEST_F(AnimatorTest, ExitTimesWaitForTheClip) {
    // An exit time counts in clip lengths, not seconds: 1 is the end of "Short" at 0.2 s, 0.5 is
    // 0.2 s into "Half", and 3 is three passes of "Loops", or 0.3 s.
    Animator* a = animated("chain", R"({
        "states": [
            {"name": "Short", "clip": {"curves": [{"property": "position.x", "keys": [[0, 0], [0.2, 1]]}]},
             "transitions": [{"to": "Half", "exitTime": 1}]},
            {"name": "Half", "clip": {"length": 0.4},
             "transitions": [{"to": "Loops", "exitTime": 0.5}]},
            {"name": "Loops", "clip": {"loop": true, "length": 0.1},
             "transitions": [{"to": "Done", "exitTime": 3}]},
            {"name": "Done"}]})");
    // Transitions are checked before time advances: a clip ending in frame n leaves in frame n + 1.
    frames(10);
    // Ten frames of 0.02 s bring the clip exactly to its end at 0.2 s, but this frame's check ran
    // before that time was added.
    EXPECT_EQ(a->currentStateName(), "Short");
    EXPECT_EQ(a->transform().localPosition().x, 1.0f);
    EXPECT_FLOAT_EQ(a->normalizedTime(), 1.0f);
    frames(1);
    EXPECT_EQ(a->currentStateName(), "Half");
    // The frame that enters a state also advances it.
    frames(9);
    // The entering frame and these nine make ten frames, or 0.2 s: half of the 0.4 s clip. The
    // exit time has been reached but is not looked at until the next frame.
    EXPECT_EQ(a->currentStateName(), "Half");
    frames(1);
    EXPECT_EQ(a->currentStateName(), "Loops");
    frames(14);
    // The entering frame counts as the first of the fifteen, which is why only fourteen are run
    // here.
    EXPECT_EQ(a->currentStateName(), "Loops") << "three passes of 0.1 s take 15 frames";
    frames(1);
    EXPECT_EQ(a->currentStateName(), "Done");
}

TEST_F(AnimatorTest, AnyStateTransitionsAndSelfTransitions) {
    const char* controller = R"({
        "parameters": [{"name": "hit", "type": "trigger"}, {"name": "reset", "type": "trigger"}],
        "anyState": [{"to": "Hurt", "conditions": [{"param": "hit"}]},
                     {"to": "Idle", "canTransitionToSelf": true, "conditions": [{"param": "reset"}]}],
        "states": [
            {"name": "Idle"},
            {"name": "Walk", "clip": {"length": 1}},
            {"name": "Hurt", "clip": {"length": 1}}]})";
    Animator* a = animated("hero", controller);
    // "Walk" has no transitions of its own, so only the any-state list can lead from it to "Hurt".
    a->play("Walk");
    a->setTrigger("hit");
    frames(1);
    EXPECT_EQ(a->currentStateName(), "Hurt");
    frames(10);
    const float into = a->normalizedTime();
    // The target is now the current state, and this transition does not set canTransitionToSelf.
    // It is passed over, so the clip is not rewound and the trigger is not used up.
    a->setTrigger("hit");
    frames(1);
    EXPECT_GT(a->normalizedTime(), into) << "no transition to itself: Hurt runs on";
    EXPECT_TRUE(a->isTriggerSet("hit"));

    a->play("Idle");
    // "hit" is still set from the step above and its transition is listed first. Left set, it
    // would lead to "Hurt" before "reset" was looked at.
    a->resetTrigger("hit");
    a->setTrigger("reset");
    frames(1);
    EXPECT_EQ(a->currentStateName(), "Idle");
    // The state is "Idle" before and after, so its name cannot show that the transition fired; the
    // used-up trigger does.
    EXPECT_FALSE(a->isTriggerSet("reset"));
}

TEST_F(AnimatorTest, TimeScaleSpeedAndEnabledGovernTheClock) {
    // The curve moves 10 units in one second, so x divided by 10 is the clip time of the animator.
    // 0.2 s gives 2, or 4 at double speed.
    const char* controller = R"({"parameters": [{"name": "next", "type": "trigger"}],
        "states": [{"name": "Slide", "clip": {"curves": [{"property": "position.x", "keys": [[0, 0], [1, 10]]}]},
                    "transitions": [{"to": "Still", "conditions": [{"param": "next"}]}]},
                   {"name": "Still"}]})";
    Animator* game = animated("game", controller);
    Animator* menu = animated("menu", controller);
    menu->setUnscaledTime(true);
    Animator* fast = animated("fast", controller);
    fast->setSpeed(2.0f);
    Animator* paused = animated("paused", controller);

    run(0.2f);
    EXPECT_NEAR(game->transform().localPosition().x, 2.0f, 1e-4f);
    EXPECT_NEAR(fast->transform().localPosition().x, 4.0f, 1e-4f);
    // Disabled at x = 2, before the time scale changes, so this animator is held by its own switch
    // and not by the frozen clock.
    paused->setEnabled(false);
    engine->clock().setTimeScale(0.0f);
    // Set while the clock stands still. The trigger has to wait through the frozen frames and fire
    // on the first frame after time runs again.
    game->setTrigger("next");
    run(0.4f);
    EXPECT_NEAR(game->transform().localPosition().x, 2.0f, 1e-4f) << "frozen";
    EXPECT_EQ(game->currentStateName(), "Slide") << "frozen time fires no transition";
    // The 0.2 s from before the freeze and the 0.4 s during it add up to 0.6 s, hence x = 6.
    EXPECT_NEAR(menu->transform().localPosition().x, 6.0f, 1e-4f) << "unscaled time runs on";

    engine->clock().setTimeScale(1.0f);
    frames(1);
    EXPECT_EQ(game->currentStateName(), "Still");
    run(0.2f);
    EXPECT_NEAR(paused->transform().localPosition().x, 2.0f, 1e-4f) << "a disabled animator holds";
    paused->setEnabled(true);
    run(0.2f);
    // Had the disabled time been counted, the 0.22 s since the clock restarted would have put x
    // above 6; it moves only from 2 to 4.
    EXPECT_NEAR(paused->transform().localPosition().x, 4.0f, 1e-4f) << "and carries on where it was";
}

TEST_F(AnimatorTest, DeactivatingTheObjectStartsTheControllerOverUnlessKept) {
    const char* controller = R"({"parameters": [{"name": "lit", "type": "bool"}],
        "states": [{"name": "Off", "transitions": [{"to": "On", "conditions": [{"param": "lit", "value": true}]}]},
                   {"name": "On"}]})";
    for (bool keep : {false, true}) {
        SCOPED_TRACE(keep ? "kept" : "reset");
        Animator* a = animated("lamp", controller);
        // The choice has to be made before the object is deactivated, since that is when the state
        // is kept or given up.
        a->setKeepStateOnDisable(keep);
        a->setBool("lit", true);
        frames(1);
        ASSERT_EQ(a->currentStateName(), "On");
        a->gameObject().setActive(false);
        a->gameObject().setActive(true);
        // Read before another frame runs, so the result comes from switching the object off and on
        // and not from a transition.
        EXPECT_EQ(a->currentStateName(), keep ? "On" : "Off");
        // The reset covers parameters too: "lit" goes back to its default, false. Otherwise the
        // next frame would lead straight back to "On".
        EXPECT_EQ(a->getBool("lit"), keep);
        // Both rounds name their object "lamp", so the first one goes before the second is made.
        engine->destroyImmediate(&a->gameObject());
    }
}

TEST_F(AnimatorTest, CurvesDriveChildrenColoursAndRelativeValues) {
    GameObject* root = engine->createObject("root");
    GameObject* body = engine->createObject("Body", &root->transform());
    // The start values differ from zero here, and from one in the root's scale, so that a relative
    // curve and an absolute one give different results.
    body->transform().setLocalPosition({5.0f, 5.0f, 2.0f});
    GameObject* outline = engine->createObject("Outline", &body->transform());
    auto* tint = outline->addComponent<AnimProbe>();
    root->transform().setLocalScale({2.0f, 0.5f});
    auto parsed =
        parseAnimatorControllerText(R"({"states": [{"name": "Idle"}, {"name": "Show", "clip": {"curves": [
        {"property": "color", "path": "Body/Outline", "interpolation": "stepped",
         "keys": [[0, "#FF0000"], [0.1, "#00FF0080"]]},
        {"property": "position", "path": "Body", "relative": true, "keys": [[0, [0, 0]], [0.2, [1, -2]]]},
        {"property": "scale", "relative": true, "keys": [[0, 1], [0.2, 3]]},
        {"property": "position.z", "path": "Missing", "keys": [[0, 1]]}]}}]})",
                                    "show");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    auto* a = root->addComponent<Animator>();
    a->setController(parsed.value());
    LogCapture log;
    // "Idle" comes first and has no clip, so the curves look for their targets only now, with the
    // log already capturing and the start values in place.
    a->play("Show");
    frames(4);
    // Four frames are 0.08 s, short of the second key at 0.1 s. Any blending between the keys
    // would already show green.
    EXPECT_EQ(tint->color(), (Color{1, 0, 0, 1})) << "stepped holds the first key";
    frames(1);
    EXPECT_EQ(tint->color(), Color::fromBytes(0, 255, 0, 128));
    frames(5);
    // The last offset, (1, -2), is added to (5, 5). The keys have two components, so z keeps its
    // 2.
    EXPECT_EQ(body->transform().localPosition(), (Vec3{6.0f, 3.0f, 2.0f})) << "offsets from where it was";
    // The factor 3 applies to both axes: 2 becomes 6 and 0.5 becomes 1.5.
    EXPECT_EQ(a->transform().localScale(), (Vec2{6.0f, 1.5f})) << "relative scale multiplies";
    // The curve for the missing child warns once, not on each of the ten frames, and the other
    // curves go on working.
    EXPECT_EQ(log.count(LogLevel::Warning), 1);
    EXPECT_TRUE(log.contains("no child 'Missing' to animate"));

    // The coloured part is replaced while the clip holds its last key: the new one is coloured.
    engine->destroy(tint);
    frames(1);
    auto* fresh = outline->addComponent<AnimProbe>();
    frames(1);
    // Nothing else colours the new component, so the colour shows that the animator finds its
    // target again even after the clip has ended.
    EXPECT_EQ(fresh->color(), Color::fromBytes(0, 255, 0, 128));
}

// A finished clip's pose and a state without a clip stand still between frames; what changes
// them from outside (a parameter, another writer, the tree of objects) must still be answered.
TEST_F(AnimatorTest, FinishedAndIdleStatesStillAnswerWhatChanges) {
    GameObject* root = engine->createObject("root");
    GameObject* part = engine->createObject("Part", &root->transform());
    auto* rootTint = root->addComponent<AnimProbe>();
    auto parsed = parseAnimatorControllerText(R"({
        "parameters": [{"name": "show", "type": "trigger"}, {"name": "away", "type": "bool"}],
        "states": [
            {"name": "Idle", "transitions": [{"to": "Show", "conditions": [{"param": "show"}]}]},
            {"name": "Show", "clip": {"curves": [
                {"property": "position.x", "path": "Part", "keys": [[0, 0], [0.1, 2]]},
                {"property": "alpha", "keys": [[0, 1], [0.1, 0.5]]}]},
             "transitions": [{"to": "Idle", "conditions": [{"param": "away", "value": true}]}]}]})",
                                              "rest");
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    auto* a = root->addComponent<Animator>();
    a->setController(parsed.value());

    // Many frames pass in a state without a clip before the trigger is set, so that an animator
    // which stops working while idle would be noticed.
    frames(30);
    ASSERT_EQ(a->currentStateName(), "Idle");
    a->setTrigger("show");
    frames(1);
    EXPECT_EQ(a->currentStateName(), "Show") << "a trigger set after many idle frames still fires";
    frames(20);
    ASSERT_EQ(part->transform().localPosition().x, 2.0f);
    ASSERT_FLOAT_EQ(rootTint->color().a, 0.5f);
    // The entering frame and twenty more make 0.42 s; divided by the clip's 0.1 s that is 4.2. The
    // value is not clamped to 1, although the pose stays on the last key.
    EXPECT_NEAR(a->normalizedTime(), 4.2f, 1e-4f) << "time runs on past the end of the clip";

    struct Case {
        const char* name;
        std::function<void()> disturb;
        // A function and not a pointer, because in the last case the path "Part" leads to a
        // different object once the disturbance has run.
        std::function<GameObject*()> target; // the object the pose must be back on
    };
    GameObject* stranger = engine->createObject("Stranger");
    const Case cases[] = {
        {"another writer moves the part",
         [&] {
             part->transform().setLocalPosition({7, 0, 0});
         },
         [&] { return part; }},
        {"another writer colours the root",
         [&] {
             rootTint->setColor(Color{1, 1, 1, 1});
         },
         [&] { return part; }},
        {"the part is renamed and another takes its name",
         [&] {
             // This case has to come last: afterwards `part` no longer answers to the path, and
             // the cases above expect the pose on it. The old name is given up before the other
             // object takes it, so the path has one match.
             part->setName("Old");
             stranger->transform().setParent(&root->transform(), false);
             stranger->setName("Part");
         },
         [&] { return stranger; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.disturb();
        // A single frame has to bring the pose back, even though the clip finished long ago and
        // its values no longer change.
        frames(1);
        EXPECT_EQ(c.target()->transform().localPosition().x, 2.0f);
        EXPECT_FLOAT_EQ(rootTint->color().a, 0.5f);
    }

    a->setBool("away", true);
    // "show" was used up when the state was entered, so "Idle" does not lead back.
    frames(1);
    EXPECT_EQ(a->currentStateName(), "Idle") << "a parameter changed while the pose rests";
}

TEST_F(AnimatorTest, MisuseIsLoggedAndChangesNothing) {
    Animator* a =
        animated("a", R"({"parameters": [{"name": "n", "type": "int"}], "states": [{"name": "S"}]})");
    struct Case {
        const char* name;
        std::function<void()> call;
        const char* line;
    };
    const Case cases[] = {
        {"unknown state", [&] { a->play("Nope"); }, "no state 'Nope' in controller"},
        {"unknown parameter", [&] { a->setTrigger("jump"); }, "no parameter 'jump' in controller"},
        {"wrong kind", [&] { a->setBool("n", true); }, "parameter 'n' is an int, not a bool"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A capture for each case keeps the count at one per call.
        LogCapture log;
        c.call();
        EXPECT_EQ(log.count(LogLevel::Warning), 1);
        EXPECT_TRUE(log.contains(c.line));
        EXPECT_EQ(a->currentStateName(), "S");
        // "n" states no default, so 0 is its starting value, and the rejected setBool must leave
        // it there.
        EXPECT_EQ(a->getInteger("n"), 0);
    }
    GameObject* o = engine->createObject("empty");
    // An animator that was never given a controller warns on each call and reports an empty state
    // name.
    auto* none = o->addComponent<Animator>();
    LogCapture log;
    none->play("S");
    none->setTrigger("t");
    EXPECT_EQ(log.count(LogLevel::Warning), 2);
    EXPECT_EQ(none->currentStateName(), "");
    // Frames must also run without a controller; there is nothing to compare, only to get through.
    frames(2);
}

TEST_F(AnimatorTest, ScenesNameControllersAndBindItsOperations) {
    // The bindings find the animators by component id, not by object name. "QuarterTurn" is looked
    // up among the assets, while the fader's controller is written in the scene itself.
    const auto scene = writeFile("scenes/AnimatorScene.json", R"({"objects": [
        {"id": "key", "name": "Key", "components": [
            {"type": "Animator", "id": "turner", "controller": "QuarterTurn", "speed": 2}]},
        {"id": "panel", "name": "Panel", "components": [
            {"type": "AnimProbe"},
            {"type": "Animator", "id": "fader", "controller": {"states": [{"name": "Shown"},
                {"name": "Hide", "clip": {"curves": [{"property": "alpha", "keys": [[0, 1], [0.2, 0]]}]}}]}}]},
        {"name": "Buttons", "components": [
            {"type": "AnimRelay", "id": "turn", "onFire": {"target": "turner", "op": "SetTrigger", "arg": "turn"}},
            {"type": "AnimRelay", "id": "hide", "onFire": {"target": "fader", "op": "Play", "arg": "Hide"}}]}]})");
    Status loaded = engine->loadSceneNow(scene.string());
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    GameObject* key = engine->find("Key");
    GameObject* panel = engine->find("Panel");
    auto relays = engine->find("Buttons")->getComponents<AnimRelay>();
    // Checked before use, since the lines below index the relays in scene order: 0 turns the key
    // and 1 hides the panel.
    ASSERT_TRUE(key && panel && relays.size() == 2);
    EXPECT_EQ(key->getComponent<Animator>()->speed(), 2.0f);

    relays[0]->fire();
    relays[1]->fire();
    frames(13); // the 0.25 s turn at double speed, and the 0.2 s fade
    // At speed 2 the turn needs 0.125 s, and 13 frames give 0.26 s. Both clips are over by then
    // and hold their last keys, which is why exact values can be compared.
    EXPECT_EQ(key->transform().localRotation(), 90.0f);
    EXPECT_EQ(panel->getComponent<AnimProbe>()->color().a, 0.0f);
    EXPECT_EQ(panel->getComponent<Animator>()->currentStateName(), "Hide");
}

} // namespace
} // namespace qv::test
