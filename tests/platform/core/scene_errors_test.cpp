// Refused scene files: each gives one error naming the file (and JSON line), the object, the
// component and the field; nothing of it is left and the active scene carries on untouched.

#include "core_test_support.h"
#include "data_components.h"

#include <algorithm>

namespace qv::test {
namespace {

// Feeds refused scene files, over-long texts and broken templates to the engine, then checks both
// the error and what is left behind. A table pairs each file with the fragments its error must
// hold. The first test sends every row through three entry points: a load that returns its Status,
// a queued load carried out by the next frame, and a check of the text alone. Counts taken before
// the loop are the baseline for every pass, so something leaked by one row also fails the rows
// after it. The other tests cover the length of echoed values and templates refused while
// spawning.
struct Refusal {
    // The bare name: badFile() adds the folder and the extension, so "bad_json" becomes
    // bad/bad_json.json under dataDir().
    const char* file; // under data/bad/
    // Each must appear in the one error; the first names the file at fault (the scene, or the
    // template where the mistake is).
    std::vector<std::string> fragments;
};

// clang-format off
const Refusal kRefusals[] = {
    {"bad_json", {"bad_json.json:4:", "syntax error"}},
    {"not_a_scene", {"not_a_scene.json", "{\"objects\": [...]}"}},
    {"unknown_type", {"unknown_type.json", "object 'Box'", "component 'NoSuchThing'", "unknown component type"}},
    {"unknown_field", {"unknown_field.json", "object 'Box'", "component 'DataProbe'", "field 'colour'", "unknown field"}},
    {"unknown_object_key", {"unknown_object_key.json", "object 'Box'", "unknown key 'colour'"}},
    {"wrong_int", {"wrong_int.json", "object 'Box'", "component 'DataProbe'", "field 'count'", "whole number"}},
    {"int_overflow", {"int_overflow.json", "object 'Box'", "component 'DataProbe'", "field 'count'", "whole number"}},
    {"wrong_float", {"wrong_float.json", "component 'DataProbe'", "field 'speed'", "number"}},
    {"wrong_vec2", {"wrong_vec2.json", "component 'DataProbe'", "field 'size'", "[x, y]"}},
    {"wrong_color", {"wrong_color.json", "component 'DataProbe'", "field 'tint'", "#RRGGBB"}},
    {"wrong_list_item", {"wrong_list_item.json", "component 'DataProbe'", "field 'numbers'", "[1]"}},
    {"wrong_record", {"wrong_record.json", "component 'DataProbe'", "field 'sound'", "'volume'"}},
    {"wrong_enum", {"wrong_enum.json", "component 'DataProbe'", "field 'mood'", "integer"}},
    {"wrong_position", {"wrong_position.json", "object 'Box'", "field 'position'"}},
    {"dangling_object", {"dangling_object.json", "object 'Box'", "component 'DataProbe'", "field 'target'", "\"ghost\""}},
    {"dangling_component", {"dangling_component.json", "object 'Box'", "component 'DataProbe'", "field 'sink'", "\"plain\"", "TestSink"}},
    {"dangling_binding", {"dangling_binding.json", "object 'Box'", "component 'DataProbe'", "field 'onPress'", "\"ghost\""}},
    {"binding_unknown_op", {"binding_unknown_op.json", "component 'DataProbe'", "field 'onPress'", "'Nope'"}},
    {"binding_wrong_arg", {"binding_wrong_arg.json", "component 'DataProbe'", "field 'onPress'", "'SetInt'", "whole number"}},
    {"duplicate_id", {"duplicate_id.json", "object 'Holder/Two'", "field 'id'", "\"twin\"", "twice"}},
    {"missing_template", {"missing_template.json", "object 'Box'", "field 'template'", "Prefabs/Nope"}},
    {"missing_template_field", {"missing_template_field.json", "component 'DataProbe'", "field 'prefab'", "Prefabs/Nope"}},
    {"self_template", {"Self.json", "object 'Self/Again'", "field 'template'", "\"Bad/Self\" includes itself"}},
    {"mutual_template", {"Pong.json", "field 'template'", "\"Bad/Ping\" includes itself"}},
    {"bad_template_json", {"bad_template_json.json", "object 'Box'", "field 'template'", "Broken.json:4:"}},
    {"template_field_error", {"WrongField.json", "object 'Wrong/Inner'", "component 'DataProbe'", "field 'flag'"}},
    {"override_unknown_field", {"override_unknown_field.json", "object 'Box'", "component 'DataProbe'", "field 'nope'"}},
    {"override_missing_component", {"override_missing_component.json", "object 'Box'", "component 'TestSink'", "field 'overrides'"}},
    {"too_deep", {"too_deep.json", "object 'L1/L2/L3/L4/L5/L6/L7/L8/L9/L10/L11/L12/L13/L14/L15/L16/L17/L18/L19/L20/L21/L22/L23/L24/"
                  "L25/L26/L27/L28/L29/L30/L31/L32'", "deeper than " + std::to_string(kMaxSceneDepth)}},
    // Ten children per template, nine templates deep: 10^9 objects if nothing stopped it.
    {"template_bomb", {"Bomb", "more than " + std::to_string(kMaxObjectsPerScene) + " objects (templates expanded)"}},
};
// clang-format on

class SceneErrorsTest : public EngineTest {
public:
    // Gives one string for all three ways of loading, so the path that the errors quote is the
    // same whichever way refused the file.
    static std::string badFile(const char* name) {
        return (dataDir() / "bad" / (std::string(name) + ".json")).string();
    }
};

TEST_F(SceneErrorsTest, RefusedFilesLeaveTheActiveSceneIntact) {
    ASSERT_TRUE(engine->loadBuildList(dataDir() / "scenes" / "build.json").ok());
    ASSERT_TRUE(engine->loadSceneNow("Second").ok());
    // Lets the scene get through its first frame before the counts below are taken, so that
    // start-up work is not mistaken for something a refused file did.
    engine->frame(0.02f);
    GameObject* b = engine->find("B");
    ASSERT_NE(b, nullptr);
    // A Ref turns false once its object is destroyed. It would catch a silent reload of "Second",
    // which has the same name and the same counts and would pass the other checks.
    Ref<GameObject> keep = b->ref();
    const size_t components = engine->liveComponentCount();
    const size_t objects = engine->liveObjectCount();
    const size_t sceneObjects = engine->activeScene().objects().size();
    // Handles are counted apart from the engine's own lists: an object dropped from the scene but
    // never freed would still show here.
    const size_t handles = handleTable().liveCount();

    for (const auto& r : kRefusals) {
        SCOPED_TRACE(r.file);
        const std::string file = badFile(r.file);
        // Each row must fail alike in all three ways, since the same fragments are looked for in
        // the returned Status, the log line and the result of the text check.
        for (const char* way : {"now", "requested", "checked"}) {
            SCOPED_TRACE(way);
            // The journal is shared by the whole run, and the check below expects no hooks at all,
            // so whatever the previous pass wrote has to go first.
            Journal::clear();
            LogCapture log;
            std::string error;
            // Wrapped in std::string because == between two const char* compares addresses, not
            // text.
            if (std::string(way) == "now") {
                Status s = engine->loadSceneNow(file);
                ASSERT_FALSE(s.ok());
                error = s.error();
                EXPECT_EQ(log.lines().size(), 0u) << "the caller logs the returned error";
            } else if (std::string(way) == "requested") {
                // This way hands no Status back, so the log is the one place to read the error
                // from. The capture spans both the request and the frame, and exactly one line may
                // come out of the two.
                engine->loadScene(file);
                engine->frame(0.02f);
                ASSERT_EQ(log.lines().size(), 1u) << "one error, logged once";
                EXPECT_EQ(log.lines()[0].level, LogLevel::Error);
                error = log.lines()[0].text;
            } else {
                // The check gets the contents, not a file to open, and the path goes along only to
                // be named in the error. That is why the table's file names hold here too.
                auto text = readFile(file);
                ASSERT_TRUE(text.ok());
                Status s = checkSceneText(text.value(), file);
                ASSERT_FALSE(s.ok());
                error = s.error();
            }
            EXPECT_TRUE(error.starts_with("SCENE: [")) << error;
            for (const auto& f : r.fragments) {
                // Fragments are searched for one by one, so their order in the table does not
                // matter and the wording between them may change.
                EXPECT_NE(error.find(f), std::string::npos) << "missing \"" << f << "\" in: " << error;
            }
            EXPECT_EQ(error.find('\n'), std::string::npos) << "one line";

            // Nothing of the refused file ran or stayed.
            EXPECT_EQ(Journal::hooksOnly(), std::vector<std::string>{});
            EXPECT_EQ(engine->activeSceneName(), "Second");
            EXPECT_TRUE(keep);
            EXPECT_EQ(engine->liveComponentCount(), components);
            EXPECT_EQ(engine->liveObjectCount(), objects);
            EXPECT_EQ(engine->activeScene().objects().size(), sceneObjects);
            // Destroyed objects are freed at the end of a frame, so the handle count is compared
            // only after one has run. The checks above need no such wait.
            engine->frame(0.02f);
            EXPECT_EQ(handleTable().liveCount(), handles)
                << "every object and component of the file was freed";
        }
    }
    // The scene that stayed still runs.
    Journal::clear();
    engine->frame(0.02f);
    const auto lines = Journal::startingWith("second.b.");
    // Exactly one update for one frame: 0 would mean the scene had stopped, 2 that a second copy
    // of it was running.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "second.b.update"), 1);
}

// Values echoed in an error come from the file and may be as long as it: each is cut, so that one
// refused file cannot write a log line of a hundred megabytes.
TEST_F(SceneErrorsTest, EchoedValuesAreCut) {
    const std::string huge(1'000'000, 'x');
    // One oversized value per place: an object's name, an object's key, a component type, a
    // template path, a top-level key, and last a text that breaks off inside a string and so fails
    // as JSON.
    const std::string texts[] = {
        R"({"objects": [{"name": ")" + huge + R"(", "colour": 1}]})",
        R"({"objects": [{"name": "Box", ")" + huge + R"(": 1}]})",
        R"({"objects": [{"name": "Box", "components": [{"type": ")" + huge + R"("}]}]})",
        R"({"objects": [{"name": "Box", "template": ")" + huge + R"("}]})",
        R"({")" + huge + R"(": []})",
        R"({"objects": [{"name": ")" + huge,
    };
    for (const std::string& text : texts) {
        const Status s = checkSceneText(text, "long.json");
        ASSERT_FALSE(s);
        // The bound is far below the million characters put in. The failure message prints 200
        // characters at most, so a failing run does not flood the output itself.
        EXPECT_LT(s.error().size(), 2000u) << s.error().substr(0, 200);
        EXPECT_NE(s.error().find("long.json"), std::string::npos) << s.error().substr(0, 200);
        // An error that simply left the value out would pass the size check, so the note that goes
        // with a cut value is asked for as well.
        EXPECT_NE(s.error().find("bytes)"), std::string::npos) << s.error().substr(0, 200);
    }
}

TEST_F(SceneErrorsTest, ARefusedSpawnLeavesNothing) {
    engine->createEmptyScene("Spawn");
    Probe* p = probe("witness");
    // Keeps the witness's per-frame entries out of the journal, which has to show no hooks after
    // each refused spawn.
    p->recordFrames = false;
    const size_t components = engine->liveComponentCount();
    const size_t handles = handleTable().liveCount();
    // In turn: a template that includes itself, one that does so through another, a syntax error,
    // a wrong field inside a nested object, and a template that does not exist.
    for (const char* path : {"Bad/Self", "Bad/Ping", "Bad/Broken", "Bad/WrongField", "Prefabs/Nope"}) {
        SCOPED_TRACE(path);
        Journal::clear();
        // The witness is passed as the parent, so a half-built object left behind would show up in
        // its child count below.
        auto made = instantiate(path, Vec3{1, 2, 0}, 0.0f, &p->transform());
        ASSERT_FALSE(made.ok());
        EXPECT_NE(made.error().find(path), std::string::npos) << made.error();
        EXPECT_EQ(Journal::hooksOnly(), std::vector<std::string>{});
        EXPECT_EQ(engine->liveComponentCount(), components);
        engine->frame(0.02f);
        EXPECT_EQ(p->transform().childCount(), 0u);
        EXPECT_EQ(handleTable().liveCount(), handles);
    }
}

} // namespace
} // namespace qv::test
