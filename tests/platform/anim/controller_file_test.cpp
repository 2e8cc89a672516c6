// Controller files that must be refused, each with an error naming the file and the field, and
// the same errors reaching a scene load through an Animator's "controller" field.

#include "anim_test_support.h"

#include "platform/data/assets.h"

namespace qv::test {
namespace {

using ControllerFileTest = AnimatorTest;

// Each text is written to a real file and loaded from there, because the error has to carry the
// file's path as well as the field.
TEST_F(ControllerFileTest, MalformedControllersAreRefusedNamingTheField) {
    struct Case {
        const char* name;
        const char* text;
        // Looked for anywhere in the error, so a row may leave out the start of the field's path,
        // as "conditions[0].op" does.
        const char* fragment;
    };
    // Positions in the messages count from zero. In "keys out of order" the third key, keys[2],
    // repeats the 0.5 of the one before it, so equal times are refused as well as falling ones.
    const Case cases[] = {
        {"syntax", "{\"states\": [\n  {\"name\": \"A\",}]}", "parse error at line 2"},
        {"not an object", "[]", "an animator controller is a JSON object"},
        {"no states", "{}", "states: expected a non-empty list of states"},
        {"unknown key", R"({"states": [{"name": "A"}], "stats": 1})", "unknown key 'stats'"},
        {"state listed twice", R"({"states": [{"name": "A"}, {"name": "A"}]})",
         "states[1]: state \"A\" is listed twice"},
        {"unknown default", R"({"defaultState": "B", "states": [{"name": "A"}]})",
         "defaultState: expected the name"},
        {"parameter kind", R"({"parameters": [{"name": "p", "type": "integer"}], "states": [{"name": "A"}]})",
         "parameters[0].type: expected \"trigger\", \"bool\", \"int\" or \"float\""},
        {"trigger default",
         R"({"parameters": [{"name": "t", "type": "trigger", "default": true}], "states": [{"name": "A"}]})",
         "parameters[0].default: a trigger has no default"},
        {"transition target", R"({"states": [{"name": "A", "transitions": [{"to": "B", "exitTime": 1}]}]})",
         "states[0] \"A\".transitions[0].to: expected the name of one of the states"},
        {"transition that would always fire", R"({"states": [{"name": "A", "transitions": [{"to": "A"}]}]})",
         "states[0] \"A\".transitions[0]: a transition needs conditions or an exit time"},
        {"unknown parameter in a condition",
         R"({"states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"param": "go"}]}]}]})",
         "transitions[0].conditions[0].param: expected the name of one of the parameters"},
        {"trigger compared", R"({"parameters": [{"name": "go", "type": "trigger"}],
            "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"param": "go", "value": true}]}]}]})",
         "trigger \"go\" is tested by {\"param\"} alone"},
        {"int operator", R"({"parameters": [{"name": "n", "type": "int"}],
            "states": [{"name": "A", "transitions": [{"to": "A", "conditions": [{"param": "n", "op": "=", "value": 1}]}]}]})",
         "conditions[0].op: expected \"==\""},
        {"any-state exit time",
         R"({"parameters": [{"name": "go", "type": "trigger"}], "states": [{"name": "A"}],
            "anyState": [{"to": "A", "exitTime": 1, "conditions": [{"param": "go"}]}]})",
         "anyState[0]: unknown key 'exitTime'"},
        {"unknown shared clip", R"({"states": [{"name": "A", "clip": "Spin"}]})",
         "states[0] \"A\".clip: no clip \"Spin\" in \"clips\""},
        {"unknown property",
         R"({"states": [{"name": "A", "clip": {"curves": [{"property": "size", "keys": [[0, 1]]}]}}]})",
         "states[0] \"A\".clip.curves[0].property: expected one of"},
        {"keys out of order",
         R"({"states": [{"name": "A", "clip": {"curves": [{"property": "rotation", "keys": [[0, 0], [0.5, 90], [0.5, 180]]}]}}]})",
         "states[0] \"A\".clip.curves[0].keys[2]: key times must increase"},
        {"key shape",
         R"({"states": [{"name": "A", "clip": {"curves": [{"property": "rotation", "keys": [[0, 0, 1]]}]}}]})",
         "curves[0].keys[0]: expected [time, value]"},
        {"position components differ",
         R"({"states": [{"name": "A", "clip": {"curves": [{"property": "position", "keys": [[0, [0, 0]], [1, [1, 1, 1]]]}]}}]})",
         "curves[0].keys[1]: every key of a curve has the same number of components"},
        {"bad colour",
         R"({"states": [{"name": "A", "clip": {"curves": [{"property": "color", "keys": [[0, "red"]]}]}}]})",
         "curves[0].keys[0]: expected a colour"},
        {"unknown interpolation",
         R"({"states": [{"name": "A", "clip": {"curves": [{"property": "alpha", "interpolation": "easeOutBak", "keys": [[0, 1]]}]}}]})",
         "curves[0].interpolation: unknown interpolation \"easeOutBak\""},
        {"relative colour",
         R"({"states": [{"name": "A", "clip": {"curves": [{"property": "alpha", "relative": true, "keys": [[0, 1]]}]}}]})",
         "curves[0].relative: only position, rotation and scale curves can be relative"},
        {"snap without relative",
         R"({"states": [{"name": "A", "clip": {"curves": [{"property": "rotation", "snap": 90, "keys": [[0, 1]]}]}}]})",
         "curves[0].snap: snap rounds the start of a relative curve"},
        {"clip shorter than its keys",
         R"({"states": [{"name": "A", "clip": {"length": 0.5, "curves": [{"property": "rotation", "keys": [[0, 0], [1, 90]]}]}}]})",
         "clip.length: the clip is shorter than its last key or event"},
        {"event operation nobody has",
         R"({"states": [{"name": "A", "clip": {"events": [{"time": 0, "op": "Nope"}]}}]})",
         "clip.events[0].op: no registered component has an operation 'Nope'"},
        {"event on a component without it",
         R"({"states": [{"name": "A", "clip": {"events": [{"time": 0, "op": "Nope", "component": "AnimProbe"}]}}]})",
         "events[0].op: component 'AnimProbe' has no operation 'Nope'"},
        {"event argument of the wrong kind",
         R"({"states": [{"name": "A", "clip": {"events": [{"time": 0, "op": "Count", "component": "AnimProbe", "arg": "x"}]}}]})",
         "events[0].arg: operation 'Count' takes a whole number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same path is overwritten for each case, so the loader has to read the file anew
        // every time; a result remembered by path would report the previous case's error.
        const auto file = writeFile("Animators/Bad.json", c.text);
        auto loaded = loadAnimatorControllerFile(file.string());
        // A text that is accepted ends the whole test here, because the lines below need an error
        // to read.
        ASSERT_FALSE(loaded.ok());
        // Matched only up to the end of the path, which leaves open what else stands inside the
        // brackets.
        EXPECT_TRUE(loaded.error().starts_with("ANIM: [" + file.string())) << loaded.error();
        EXPECT_NE(loaded.error().find(c.fragment), std::string::npos) << loaded.error();
    }
}

// Makes the scratch folder the assets root, so that a test can write its own "resources/Animators"
// files and load them by name.
class ControllerResourceTest : public AnimatorTest {
protected:
    void SetUp() override {
        // The base class has to run first: it chooses and creates the scratch folder that becomes
        // the root below.
        AnimatorTest::SetUp();
        m_previousRoot = assetsRoot();
        setAssetsRoot(scratch);
    }
    void TearDown() override {
        // The old root is put back before the base class deletes the folder, so the root does not
        // point at a missing folder.
        setAssetsRoot(m_previousRoot);
        AnimatorTest::TearDown();
    }

private:
    // The root is set through a free function and not through the engine, so a new engine would
    // not restore it and later tests would inherit the scratch folder.
    std::filesystem::path m_previousRoot;
};

// Covers the ways a "controller" field can fail: a file with an error, a name without a file, a
// faulty inline object and a value of the wrong type.
TEST_F(ControllerResourceTest, ASceneNamingABrokenControllerIsRefusedWhole) {
    (void)writeFile("resources/Animators/Door.json", R"({"states": [{"name": "Open",
        "clip": {"curves": [{"property": "rotation", "keys": [["soon", 90]]}]}}]})");
    struct Case {
        const char* name;
        // Raw JSON, pasted into the scene as the value of "controller". That is why a name brings
        // its own quotes while the object and the number stand bare.
        const char* controller;
        // All of these must occur in the one error, which leads from the scene's object and
        // component down to the field inside the controller.
        std::vector<std::string> fragments;
    };
    const Case cases[] = {
        {"broken file",
         "\"Door\"",
         // The controller is named by its asset path, as a package would name it.
         {"object 'Door'", "component 'Animator'", "field 'controller'",
          "ANIM: [resources/Animators/Door.json]",
          "states[0] \"Open\".clip.curves[0].keys[0]: the time must be a number of seconds"}},
        {"missing file",
         "\"Gate\"",
         {"field 'controller'", "no animator controller (looked for resources/Animators/Gate.json)"}},
        {"broken inline",
         R"({"states": []})",
         {"field 'controller'", "inline controller", "states: expected a non-empty list"}},
        {"neither name nor object", "3", {"field 'controller'", "expected a controller name"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The AnimProbe before the faulty Animator is valid, so a loader that created things as it
        // read would already have something to clean up.
        const auto scene =
            writeFile("scenes/Doors.json", std::string(R"({"objects": [{"name": "Door", "components": [
            {"type": "AnimProbe"}, {"type": "Animator", "controller": )") +
                                               c.controller + "}]}]}");
        // Taken for each case just before the load, so the comparison covers this load alone.
        const size_t before = engine->liveObjectCount();
        Status s = engine->loadSceneNow(scene.string());
        ASSERT_FALSE(s.ok());
        // The scene's own path has to be there too, next to the controller's path when the fault
        // lies in a controller file.
        EXPECT_NE(s.error().find(scene.string()), std::string::npos) << s.error();
        for (const std::string& f : c.fragments) {
            EXPECT_NE(s.error().find(f), std::string::npos) << "missing \"" << f << "\" in: " << s.error();
        }
        EXPECT_EQ(engine->liveObjectCount(), before) << "nothing of the refused scene stays";
    }
}

TEST_F(ControllerResourceTest, AControllerResourceIsReadOnceAndShared) {
    // SetUp has emptied the cache, so the first load has to read this file.
    writeFile("resources/Animators/Blink.json", R"({"states": [{"name": "On"}]})");
    auto first = loadAnimatorController("Blink");
    auto second = loadAnimatorController("Blink");
    ASSERT_TRUE(first.ok() && second.ok());
    // Compares the pointers and not the contents: both loads must hand out the same controller
    // object.
    EXPECT_EQ(first.value().get(), second.value().get());
    // The file states no name, so the controller takes the one it was loaded by.
    EXPECT_EQ(first.value()->name, "Blink");
    EXPECT_FALSE(loadAnimatorController("../Blink").ok()) << "names never leave the assets";
}

} // namespace
} // namespace qv::test
