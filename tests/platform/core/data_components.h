#pragma once

// Components with one authored field of every kind, and a target for bindings, used by the
// scene-data tests and their refused files.

#include "platform/data/binding.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/component.h"

#include <string>
#include <vector>

namespace qv::test {

enum class Mood { Calm = 0, Busy = 1, Wild = 2 };

/// A plain record authored inside a component.
struct SoundEntry {
    std::string name;
    float volume = 1.0f;
    bool loop = false;
    static void reflect(RecordBuilder<SoundEntry>& b) {
        b.field("name", &SoundEntry::name)
            .field("volume", &SoundEntry::volume)
            .field("loop", &SoundEntry::loop);
    }
};

/// Receives bound calls and remembers the last of each kind.
class TestSink : public Component {
public:
    int pings = 0;
    int lastInt = 0;
    float lastFloat = 0.0f;
    bool lastBool = false;
    std::string lastText;
    Ref<GameObject> lastObject;
    Ref<Component> lastComponent;

    static void reflect(ComponentBuilder<TestSink>& b);
    void Ping() { ++pings; }
    void SetInt(int v) { lastInt = v; }
    void SetFloat(float v) { lastFloat = v; }
    void SetBool(bool v) { lastBool = v; }
    void SetText(std::string v) { lastText = std::move(v); }
    void SetObject(GameObject* o) { lastObject = Ref<GameObject>(o); }
    void SetSink(TestSink* s) { lastComponent = Ref<Component>(s); }
};

class DataProbe : public Component {
public:
    int count = 3;
    float speed = 1.5f;
    bool flag = false;
    std::string text = "default";
    Vec2 size{1.0f, 1.0f};
    Vec3 offset{};
    Color tint = Color::white();
    std::vector<int> numbers;
    std::vector<std::string> words;
    SoundEntry sound;
    std::vector<SoundEntry> sounds;
    Mood mood = Mood::Calm;
    Ref<GameObject> target;
    Ref<TestSink> sink;
    TemplateRef prefab;
    Binding onPress;
    Binding onValue;

    static void reflect(ComponentBuilder<DataProbe>& b);
    void onCreate() override;
    void onDestroy() override;
};

} // namespace qv::test
