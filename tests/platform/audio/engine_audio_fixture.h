#pragma once

// An engine with an AudioService on SDL's dummy driver over a folder of known test clips, and scene
// files written by the test: shared by the engine-side sound tests and the game's sound tests.

#include "platform/audio/audio_fixture.h"
#include "platform/audio/audio_service.h"
#include "platform/audio/sound_player.h"
#include "platform/core/result.h"
#include "platform/scene/engine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace qv::test {

class EngineAudioTest : public ::testing::Test {
protected:
    /// Clips "tone100ms", "tone400ms", "tone1s", "tone6s"; scene files go into "scenes/".
    static std::filesystem::path workDir() {
        return std::filesystem::temp_directory_path() /
               ("quarvel-engine-audio-" + std::to_string(::getpid()));
    }
    static void SetUpTestSuite() {
        std::filesystem::create_directories(workDir() / "scenes");
        writeToneWav(workDir() / "tone100ms.wav", 0.1);
        writeToneWav(workDir() / "tone400ms.wav", 0.4);
        writeToneWav(workDir() / "tone1s.wav", 1.0);
        writeToneWav(workDir() / "tone6s.wav", 6.0);
    }
    static void TearDownTestSuite() {
        std::error_code ignored;
        std::filesystem::remove_all(workDir(), ignored);
    }
    static AudioOptions testOptions() {
        AudioOptions options;
        options.headless = true;
        options.soundsDir = workDir().string();
        return options;
    }

    /// How the service opens; the test clips unless a fixture needs the generated ones.
    [[nodiscard]] virtual AudioOptions audioOptions() const { return testOptions(); }

    void SetUp() override {
        engine = std::make_unique<Engine>();
        service = &engine->addService(std::make_unique<AudioService>(audioOptions()));
        ASSERT_TRUE(service->isOpen()) << service->openStatus().error();
    }
    void TearDown() override { engine.reset(); }

    void frames(int n, float dt = 0.02f) {
        for (int i = 0; i < n; ++i) {
            engine->frame(dt);
        }
    }

    /// Writes the scenes ({name, json} pairs) and makes them the build list, in order.
    void writeScenes(const std::vector<std::pair<std::string, std::string>>& scenes) {
        std::vector<std::string> names;
        for (const auto& [name, json] : scenes) {
            std::ofstream(workDir() / "scenes" / (name + ".json")) << json;
            names.push_back(name);
        }
        engine->setBuildList(std::move(names), workDir() / "scenes");
    }

    std::unique_ptr<Engine> engine;
    AudioService* service = nullptr;
};

/// The number of requests with `action` in a history.
inline int countActions(const std::deque<SoundEvent>& history, SoundAction action) {
    int n = 0;
    for (const SoundEvent& e : history) {
        n += e.action == action ? 1 : 0;
    }
    return n;
}

} // namespace qv::test
