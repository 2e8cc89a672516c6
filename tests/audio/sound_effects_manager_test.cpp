// The options screen's own sounds: up and down cues that read the sliders themselves, the back
// click, and widgets that outlive the component.

#include "audio/sound_effects_manager.h"
#include "platform/audio/engine_audio_fixture.h"
#include "platform/core/log.h"
#include "platform/scene/game_object.h"
#include "platform/ui/button.h"
#include "platform/ui/slider.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace qv::test {
namespace {

// Drives the options screen's sounds through a scene whose sliders and button are tied by id to
// one SoundEffectsManager, with the SoundPlayer it uses on the same object. The fixture loads that
// scene, runs one frame so the components have started, and keeps pointers to them. Widget actions
// then go in through the sliders and the button, and the result is read back from the history of
// the player or, once the player is gone, of the device. The last test builds its few objects by
// hand instead, to have a manager without a player.
constexpr const char* kOptionsScene = R"({"objects": [
    {"id": "ligands", "name": "LigandsSlider", "components": [{"type": "Slider", "value": 0.5}]},
    {"id": "difficulty", "name": "DifficultySlider",
     "components": [{"type": "Slider", "maxValue": 3, "wholeNumbers": true, "value": 2}]},
    {"id": "speed", "name": "SpeedSlider", "components": [{"type": "Slider", "value": 0.3}]},
    {"id": "back", "name": "BackButton", "components": [{"type": "Button"}]},
    {"name": "OptionsSounds", "components": [
        {"type": "SoundPlayer", "clip": "ThemeMusic", "loop": true},
        {"type": "SoundEffectsManager", "menuBack": "menuBack", "volumeUp": "volumeUp",
         "volumeDown": "volumeDown", "difficultyUp": "difficultyUp", "difficultyDown": "difficultyDown",
         "speedChange": "speedChange", "ligandsSlider": "ligands", "difficultySlider": "difficulty",
         "speedSlider": "speed", "backButton": "back"}
    ]}
]})";

class OptionsSoundsTest : public EngineAudioTest {
protected:
    // The options clips sfxgen generates.
    [[nodiscard]] AudioOptions audioOptions() const override {
        // Only headless is set; the clip folder keeps its default, so the cue names in the scene
        // resolve to generated clips.
        AudioOptions options;
        options.headless = true;
        return options;
    }
    void SetUp() override {
        EngineAudioTest::SetUp();
        writeScenes({{"Options", kOptionsScene}});
        // Asserted before any lookup: the find calls below are dereferenced at once, and a fatal
        // failure in SetUp keeps the test body from running.
        const Status loaded = engine->loadSceneNow("Options");
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        frames(1);
        effects = engine->find("OptionsSounds")->getComponent<SoundEffectsManager>();
        player = engine->find("OptionsSounds")->getComponent<SoundPlayer>();
        ligands = engine->find("LigandsSlider")->getComponent<ui::Slider>();
        difficulty = engine->find("DifficultySlider")->getComponent<ui::Slider>();
        speed = engine->find("SpeedSlider")->getComponent<ui::Slider>();
        back = engine->find("BackButton")->getComponent<ui::Button>();
        ASSERT_TRUE(effects && player && ligands && difficulty && speed && back);
    }

    // Plain pointers into the loaded scene, which owns the components. They are good only as long
    // as their object lives.
    SoundEffectsManager* effects = nullptr;
    SoundPlayer* player = nullptr;
    ui::Slider* ligands = nullptr;
    ui::Slider* difficulty = nullptr;
    ui::Slider* speed = nullptr;
    ui::Button* back = nullptr;
};

TEST_F(OptionsSoundsTest, EachWidgetPlaysItsCueAndAnUnchangedValueCountsAsDown) {
    EXPECT_EQ(effects->source.get(), player);
    EXPECT_FLOAT_EQ(effects->currentLigand, 0.5f) << "read from the slider at start";
    EXPECT_FLOAT_EQ(effects->currentDifficulty, 0.0f) << "not read at start";

    // The steps run in order on one scene, and each starts from the values the step before left.
    // For the ligands the slider goes 0.5, 0.7, 0.2, so the cues are up, then down; reordering
    // entries changes the expected clips.
    const struct {
        const char* what;
        std::function<void()> act;
        const char* clip;
    } steps[] = {
        {"ligands up", [&] { ligands->setValue(0.7f); }, "volumeUp"},
        {"ligands down", [&] { ligands->setValue(0.2f); }, "volumeDown"},
        // Moved silently, then reported at the value last heard: no move up.
        {"ligands back to the last value",
         [&] {
             // Puts the slider at 0.9 unheard, so the next line is a real change to 0.2. The value
             // last heard is also 0.2, and 0.2 is not greater than 0.2, hence the down cue.
             ligands->setValueWithoutNotify(0.9f);
             ligands->setValue(0.2f);
         },
         "volumeDown"},
        // The handler reads the slider (still 0.2), not the value it is handed.
        {"ligands report of another value", [&] { ligands->valueChanged.raise(1.0f); }, "volumeDown"},
        {"ligands up again", [&] { ligands->setValue(0.25f); }, "volumeUp"},
        // The first difficulty change after opening is up for any positive value, even a move down.
        {"difficulty 2 -> 1", [&] { difficulty->setValue(1.0f); }, "difficultyUp"},
        {"difficulty 1 -> 0", [&] { difficulty->setValue(0.0f); }, "difficultyDown"},
        {"difficulty 0 -> 3", [&] { difficulty->setValue(3.0f); }, "difficultyUp"},
        {"speed", [&] { speed->setValue(0.8f); }, "speedChange"},
        {"speed down", [&] { speed->setValue(0.1f); }, "speedChange"},
        {"back", [&] { back->press(); }, "menuBack"},
    };
    LogCapture log;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        const size_t before = player->history().size();
        step.act();
        // Exactly one new event per action, so a second cue or an extra stop would fail too. It is
        // fatal because back() needs a non-empty history.
        ASSERT_EQ(player->history().size(), before + 1);
        const SoundEvent& played = player->history().back();
        EXPECT_EQ(played.action, SoundAction::Play);
        EXPECT_EQ(played.clipName, step.clip);
        // The scene creates the player with loop true, so false here has to come from the cue.
        EXPECT_FALSE(played.loop) << "each cue switches looping off";
        EXPECT_TRUE(player->isPlaying());
    }
    EXPECT_FLOAT_EQ(effects->currentLigand, 0.25f);
    EXPECT_FLOAT_EQ(effects->currentDifficulty, 3.0f);
    EXPECT_EQ(log.count(LogLevel::Warning), 0) << "every generated cue must load";
}

TEST_F(OptionsSoundsTest, WidgetsThatOutliveTheComponentNoLongerReachIt) {
    // The frame that follows lets the removal finish before the checks. From here on effects and
    // player must not be touched.
    engine->destroy(&effects->gameObject());
    frames(1);
    EXPECT_EQ(engine->find("OptionsSounds"), nullptr);
    EXPECT_FALSE(ligands->valueChanged.hasHandlers());
    EXPECT_FALSE(back->clicked.hasHandlers());
    ligands->setValue(0.9f);
    difficulty->setValue(1.0f);
    speed->setValue(0.9f);
    back->press();
    // Read from the device, since the SoundPlayer went away with its object.
    EXPECT_EQ(service->device().history().size(), 0u);
}

TEST(OptionsSoundsWithoutPlayer, SaysSoOnceAndStaysSilent) {
    Engine engine;
    GameObject* object = engine.createObject("Options");
    auto* slider = engine.createObject("Slider")->addComponent<ui::Slider>();
    auto* effects = object->addComponent<SoundEffectsManager>();
    // The fields are filled in before the first frame, because the manager reads its slider when
    // it starts.
    effects->ligandsSlider = slider->ref<ui::Slider>();
    effects->volumeUp = "volumeUp";
    LogCapture log;
    engine.frame(0.02f);
    EXPECT_TRUE(log.contains("AUDIO: [Options] SoundEffectsManager has no SoundPlayer on its object"));
    slider->setValue(0.5f);
    EXPECT_FALSE(effects->source);
    // Still one error after the slider moved: the report belongs to the start and is not repeated
    // per cue.
    EXPECT_EQ(log.count(LogLevel::Error), 1);
}

} // namespace
} // namespace qv::test
