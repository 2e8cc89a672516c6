// The catalogue template the game's first scene uses: every name the game asks for, on the clip
// generated under the same name, playable on the real mixer.

#include "audio/audio_manager.h"
#include "platform/audio/audio_service.h"
#include "platform/core/log.h"
#include "platform/data/scene_loader.h"
#include "platform/scene/engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>

namespace qv::test {
namespace {

// The names other parts of the game pass to PlayAudio, and the catalogue's own "ThemeMusic".
const char* const kGameSounds[] = {
    "ThemeMusic",      "CountDownSound",     "GameOverSound",  "LiveLostSound", "newBest",
    "ScoringBarSound", "ScoreTextSound",     "WinningSound",   "anim3dSound",   "ChargesDockSound",
    "RepulsionSound",  "BounceProteinSound", "TapRotateSound", "OnSwipeSound",
};

TEST(CatalogueTemplate, NamesEveryGameSoundOnItsGeneratedClip) {
    Engine engine;
    AudioOptions options;
    options.headless = true; // the generated clips' folder is the default
    auto& service = engine.addService(std::make_unique<AudioService>(options));
    ASSERT_TRUE(service.isOpen());

    LogCapture log;
    auto spawned = instantiate("Prefabs/AudioManager");
    ASSERT_TRUE(spawned.ok()) << spawned.error();
    AudioManager* catalogue = AudioManager::instance();
    ASSERT_NE(catalogue, nullptr);
    EXPECT_EQ(&catalogue->gameObject(), spawned.value());
    EXPECT_EQ(log.count(LogLevel::Warning), 0) << "every clip must load";
    EXPECT_EQ(service.device().decodedClips(), 0u) << "coming up decodes no clip; the warm-up and plays do";
    EXPECT_EQ(service.device().warmUpPending(), std::size(kGameSounds));

    for (const char* name : kGameSounds) {
        SCOPED_TRACE(name);
        const auto entry = std::find_if(catalogue->sounds.begin(), catalogue->sounds.end(),
                                        [&](const Sound& s) { return s.name == name; });
        ASSERT_NE(entry, catalogue->sounds.end());
        EXPECT_EQ(entry->clip, name);
        EXPECT_EQ(entry->loop, std::string(name) == "ThemeMusic");
        EXPECT_GT(entry->volume, 0.0f);
        EXPECT_LE(entry->volume, 1.0f);
        EXPECT_TRUE(service.device().loadClip(entry->clip).ok());
    }
    EXPECT_EQ(catalogue->sounds.size(), std::size(kGameSounds)) << "one entry per name";

    engine.frame(0.02f);
    const Sound& theme = catalogue->sounds.front();
    ASSERT_EQ(theme.name, "ThemeMusic");
    EXPECT_TRUE(theme.audioSource->isPlaying());
    EXPECT_TRUE(theme.audioSource->isLooping());
    EXPECT_EQ(theme.audioSource->voice()->channel(), -1) << "the theme streams";
    for (const Sound& s : catalogue->sounds) {
        SCOPED_TRACE(s.name);
        catalogue->PlayAudio(s.name);
        EXPECT_TRUE(s.audioSource->isPlaying());
    }
    EXPECT_EQ(log.count(LogLevel::Warning), 0);
}

} // namespace
} // namespace qv::test
