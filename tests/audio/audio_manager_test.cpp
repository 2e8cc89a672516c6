// The sound catalogue: one player per entry, exact names, first entry wins, restart on repeat,
// the volumes of sounds and "ThemeMusic" apart, and one catalogue across scene loads.

#include "audio/audio_level.h"
#include "audio/audio_manager.h"
#include "audio/on_swipe_sound.h"
#include "platform/audio/engine_audio_fixture.h"
#include "platform/core/log.h"
#include "platform/data/registry.h"
#include "platform/scene/game_object.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

namespace qv::test {
namespace {

// Entry order matters: "Dup" twice (the first must win), "ThemeMusic" twice (the volume operation
// must reach both, the start plays the first).
constexpr const char* kCatalogueScene = R"({"objects": [
    {"name": "Catalogue", "components": [{"type": "AudioManager", "sounds": [
        {"name": "ThemeMusic", "clip": "tone1s", "volume": 0.4, "loop": true},
        {"name": "WinningSound", "clip": "tone400ms", "volume": 0.9},
        {"name": "Dup", "clip": "tone100ms", "volume": 0.7, "pitch": 1.25},
        {"name": "Dup", "clip": "tone1s", "volume": 0.6},
        {"name": "OnSwipeSound", "clip": "tone100ms", "volume": 0.5},
        {"name": "ThemeMusic", "clip": "tone100ms", "volume": 0.2}
    ]}]},
    {"name": "Settings", "components": [{"type": "AudioLevel"}, {"type": "OnSwipeSound"}]}
]})";

// Brings a second catalogue with a ThemeMusic of its own, so a refused copy that started anyway
// would show up as an extra play request, and an AudioLevel that has to find the surviving
// catalogue.
constexpr const char* kLaterScene = R"({"objects": [
    {"name": "LaterCatalogue", "components": [{"type": "AudioManager", "sounds": [
        {"name": "ThemeMusic", "clip": "tone100ms", "loop": true},
        {"name": "LaterOnly", "clip": "tone100ms"}
    ]}]},
    {"name": "LaterSettings", "components": [{"type": "AudioLevel"}]}
]})";

// Positions in the "sounds" list of kCatalogueScene, so a change of order there must be repeated
// here. The first ThemeMusic is entry 0 and is written as a plain 0 in the tests.
constexpr int kWinning = 1;
constexpr int kFirstDup = 2;
constexpr int kSecondDup = 3;
constexpr int kOnSwipe = 4;
constexpr int kSecondTheme = 5;

// Loads the "Catalogue" scene but runs no frame after it, so each test begins with the players
// created and the music not yet started. A test that needs started components calls frames()
// itself. The catalogue pointer is borrowed from the engine's live instance.
class CatalogueTest : public EngineAudioTest {
protected:
    void SetUp() override {
        EngineAudioTest::SetUp();
        writeScenes({{"Catalogue", kCatalogueScene}, {"Later", kLaterScene}});
        const Status loaded = engine->loadSceneNow("Catalogue");
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        catalogue = AudioManager::instance();
        ASSERT_NE(catalogue, nullptr);
    }

    // An index outside the list throws from at(), and an entry without a player fails the check,
    // so callers can use the reference directly.
    SoundPlayer& player(int entry) {
        SoundPlayer* p = catalogue->sounds.at(static_cast<size_t>(entry)).audioSource.get();
        QV_CHECK(p != nullptr, "the entry has no player");
        return *p;
    }
    int plays(int entry) { return countActions(player(entry).history(), SoundAction::Play); }
    // One count per entry, in catalogue order, so a single comparison shows both that the expected
    // entry played and that its neighbours did not.
    std::vector<int> playsOfEveryEntry() {
        std::vector<int> out;
        for (size_t i = 0; i < catalogue->sounds.size(); ++i) {
            out.push_back(plays(static_cast<int>(i)));
        }
        return out;
    }
    /// Calls a bindable operation the way a scene binding does.
    static void callOperation(Component& target, const char* operation, ArgValue arg = {}) {
        // The ASSERT macros return from the function they stand in, which is why this helper has
        // to be void.
        ASSERT_NE(target.type(), nullptr);
        const OperationInfo* op = target.type()->findOperation(operation);
        ASSERT_NE(op, nullptr) << operation;
        op->call(target, arg);
    }

    AudioManager* catalogue = nullptr;
};

// Looks at the catalogue twice: after the load, when players carry their authored settings and
// have no plays, and after a few frames, when entry 0 alone has played. Entry 5 is also named
// ThemeMusic and must stay at 0.
TEST_F(CatalogueTest, EachEntryGetsItsOwnPlayerAndThemeMusicPlaysWhenTheCatalogueStarts) {
    GameObject& object = catalogue->gameObject();
    EXPECT_TRUE(object.scene().isPersistent());
    EXPECT_EQ(object.getComponents<SoundPlayer>().size(), catalogue->sounds.size());
    std::vector<int> channels;
    for (const Sound& s : catalogue->sounds) {
        SCOPED_TRACE(s.name + " / " + s.clip);
        ASSERT_TRUE(s.audioSource);
        EXPECT_EQ(&s.audioSource->gameObject(), &object);
        EXPECT_EQ(s.audioSource->clip(), s.clip);
        EXPECT_FLOAT_EQ(s.audioSource->volume(), s.volume);
        EXPECT_FLOAT_EQ(s.audioSource->pitch(), s.pitch);
        EXPECT_EQ(s.audioSource->isLooping(), s.loop);
    }
    EXPECT_EQ(playsOfEveryEntry(), (std::vector<int>{0, 0, 0, 0, 0, 0})) << "nothing plays before the start";

    frames(3);
    EXPECT_EQ(playsOfEveryEntry(), (std::vector<int>{1, 0, 0, 0, 0, 0}));
    EXPECT_TRUE(player(0).isPlaying());
    EXPECT_TRUE(player(0).history().front().loop);
    // The history keeps the volume the request was made with, so this shows the authored 0.4 was
    // in place before the music began.
    EXPECT_FLOAT_EQ(player(0).history().front().volume, 0.4f);
}

// The names differ from real entries by case, a trailing space or being empty, so a lookup that
// folds case or trims would fail here.
TEST_F(CatalogueTest, PlayAudioPlaysTheFirstEntryOfExactlyThatName) {
    const struct {
        std::string name;
        std::optional<int> entry; // none: the warning, and nothing plays
    } cases[] = {
        {"WinningSound", kWinning},
        {"winningsound", std::nullopt},
        {"WINNINGSOUND", std::nullopt},
        {"WinningSound ", std::nullopt},
        {"", std::nullopt},
        {"Dup", kFirstDup},
        {"Dup", kFirstDup},
        {"OnSwipeSound", kOnSwipe},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.name + "'");
        // Counts carry over from case to case, so the expectation starts from the present ones and
        // adds one on a hit: the two "Dup" cases take entry 2 from 0 to 1, then from 1 to 2.
        std::vector<int> expected = playsOfEveryEntry();
        // Taken from the device as well as the players, so a request that bypassed the catalogue's
        // own players would also be noticed.
        const int requestsBefore = static_cast<int>(service->device().history().size());
        // Created anew for each case, so a warning about an earlier name does not count against a
        // later one.
        LogCapture log;
        catalogue->PlayAudio(c.name);
        if (c.entry) {
            ++expected[static_cast<size_t>(*c.entry)];
            EXPECT_EQ(log.count(LogLevel::Warning), 0);
            EXPECT_TRUE(player(*c.entry).isPlaying());
        } else {
            EXPECT_TRUE(log.has(LogLevel::Warning, "Sound: " + c.name + " not found!!!!"));
            EXPECT_EQ(static_cast<int>(service->device().history().size()), requestsBefore)
                << "an unknown name must not reach any player";
        }
        EXPECT_EQ(playsOfEveryEntry(), expected);
    }
    EXPECT_EQ(plays(kSecondDup), 0) << "the second entry of a shared name never plays";
    EXPECT_FLOAT_EQ(player(kFirstDup).history().back().pitch, 1.25f);
}

TEST_F(CatalogueTest, ASoundAskedForAgainWhilePlayingStartsOverAndIsNotLayered) {
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count();
    };
    SoundPlayer& winning = player(kWinning); // a 0.4 s clip
    // Ask again 0.25 s in; at 0.5 s a sound that started over still plays, one that ran on is over.
    // The scheduler can oversleep, so a run that missed the window proves nothing and is repeated.
    bool judged = false;
    for (int attempt = 0; attempt < 5 && !judged; ++attempt) {
        // Each attempt starts from silence; a sound left over from the attempt before would blur
        // the timing.
        winning.stop();
        const auto first = Clock::now();
        catalogue->PlayAudio("WinningSound");
        // The same channel after the repeat means the voice was reused and no second one was laid
        // over it.
        const int channel = winning.voice()->channel();
        sleepSeconds(0.25);
        const auto again = Clock::now();
        catalogue->PlayAudio("WinningSound");
        EXPECT_EQ(winning.voice()->channel(), channel);
        // Sleeps only what is left of 0.5 s since the first request, which absorbs a late wake-up:
        // if 0.27 s have gone by, it waits 0.23 s.
        sleepSeconds(0.5 - since(first));
        const bool playing = winning.isPlaying();
        // The clip lasts 0.4 s. Past 0.45 s from the first request, a sound that was not restarted
        // has ended; under 0.37 s from the second, a restarted one must still be running. Outside
        // that window the result could mean either, so the attempt is not judged.
        if (since(first) > 0.45 && since(again) < 0.37) {
            judged = true;
            EXPECT_TRUE(playing) << "the repeat must start the clip over";
        }
    }
    EXPECT_TRUE(judged) << "the machine was too busy to time the restart";
    EXPECT_EQ(catalogue->gameObject().getComponents<SoundPlayer>().size(), catalogue->sounds.size())
        << "a repeat must not add a player";
    // Has to follow the loop closely: about 0.15 s of the restarted clip remains. No frame has
    // run, so ThemeMusic is silent and the one player counted is WinningSound's.
    int playingPlayers = 0;
    for (SoundPlayer* p : catalogue->gameObject().getComponents<SoundPlayer>()) {
        playingPlayers += p->isPlaying() ? 1 : 0;
    }
    EXPECT_EQ(playingPlayers, 1);
}

TEST_F(CatalogueTest, SoundsVolumeAndThemeMusicVolumeAreSetApart) {
    // The level copies the catalogue's entries when it starts, so a frame must pass before its
    // operations have players to act on.
    frames(1);
    auto* level = engine->find("Settings")->getComponent<AudioLevel>();
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->sounds.size(), catalogue->sounds.size()) << "the level takes the catalogue at start";

    callOperation(*level, "SetVolumeOnSounds", 0.3f);
    // Placed between the two sound settings on purpose: the later 0.25 must replace 0.3 on the
    // sounds yet leave the music at 0.8.
    callOperation(*level, "SetVolumeOnThemeMusic", 0.8f);
    callOperation(*level, "SetVolumeOnSounds", 0.25f);
    // Entries 0 and 5 are both named ThemeMusic and take 0.8; the four between them take 0.25.
    const float expected[] = {0.8f, 0.25f, 0.25f, 0.25f, 0.25f, 0.8f};
    for (size_t i = 0; i < catalogue->sounds.size(); ++i) {
        SCOPED_TRACE(catalogue->sounds[i].name + " #" + std::to_string(i));
        EXPECT_FLOAT_EQ(player(static_cast<int>(i)).volume(), expected[i]);
    }
    EXPECT_FLOAT_EQ(player(0).voice()->volume(), 0.8f) << "the playing music takes its level at once";
    const float authored[] = {0.4f, 0.9f, 0.7f, 0.6f, 0.5f, 0.2f};
    // The operations change the players, not the entries, so the authored numbers must read as
    // they did in the scene.
    for (size_t i = 0; i < catalogue->sounds.size(); ++i) {
        EXPECT_FLOAT_EQ(catalogue->sounds[i].volume, authored[i]) << "the catalogue's own volumes stay";
    }
}

TEST_F(CatalogueTest, TheSwipeBindingAsksTheCatalogueForOnSwipeSound) {
    auto* swipe = engine->find("Settings")->getComponent<OnSwipeSound>();
    ASSERT_NE(swipe, nullptr);
    callOperation(*swipe, "OnSwipePlaySound");
    EXPECT_EQ(plays(kOnSwipe), 1);
    // With no frame run the music still has 0 plays, so the list shows the swipe sound alone.
    EXPECT_EQ(playsOfEveryEntry(), (std::vector<int>{0, 0, 0, 0, 1, 0}));
}

TEST_F(CatalogueTest, TheFirstCatalogueSurvivesLoadsAndLaterOnesNeverGetPlayers) {
    frames(2);
    // A Ref can be asked later whether its target still exists, which a plain pointer could not
    // tell after the loads.
    const Ref<AudioManager> first = catalogue->ref<AudioManager>();
    const size_t entries = catalogue->sounds.size();
    const struct {
        const char* scene;
        const char* copy;
    } loads[] = {{"Later", "LaterCatalogue"}, {"Catalogue", "Catalogue"}, {"Later", "LaterCatalogue"}};
    for (const auto& load : loads) {
        SCOPED_TRACE(load.scene);
        // Unlike loadSceneNow in the set-up, this load is carried out during the following frame,
        // so the scene name is checked after it.
        engine->loadScene(load.scene);
        frames(1);
        ASSERT_EQ(engine->activeSceneName(), load.scene);
        ASSERT_TRUE(first);
        EXPECT_EQ(AudioManager::instance(), first.get());

        // The later copy was created and refused in the load; its object is freed at the next frame.
        const GameObject* copy = nullptr;
        // In the second load the copy has the survivor's object name, "Catalogue". The survivor
        // lives in the persistent scene, so searching the active scene's objects finds the copy.
        for (const auto& object : engine->activeScene().objects()) {
            if (object->name() == load.copy) {
                copy = object.get();
            }
        }
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->isDestroyRequested());
        int copyPlayers = 0;
        const AudioManager* refused = nullptr;
        // One walk over the components both counts players and finds the refused manager, whose
        // entries must have empty audioSource references too.
        for (const auto& c : copy->components()) {
            copyPlayers += dynamic_cast<SoundPlayer*>(c.get()) != nullptr ? 1 : 0;
            if (auto* m = dynamic_cast<AudioManager*>(c.get())) {
                refused = m;
            }
        }
        ASSERT_NE(refused, nullptr);
        EXPECT_EQ(copyPlayers, 0);
        for (const Sound& s : refused->sounds) {
            EXPECT_FALSE(s.audioSource) << s.name;
        }

        // This second frame frees the refused object, so the counts below cover the survivor
        // alone: one manager and its six players.
        frames(1);
        EXPECT_EQ(engine->findObjectsOfType<AudioManager>(true).size(), 1u);
        EXPECT_EQ(engine->findObjectsOfType<SoundPlayer>(true).size(), entries);
        EXPECT_EQ(plays(0), 1) << "the surviving catalogue does not start again, a refused one never starts";
        EXPECT_EQ(service->device().history().size(), 1u) << "nothing but the first start asked for a sound";
    }

    // The later scene's volume control reaches the surviving catalogue's players.
    auto* level = engine->find("LaterSettings")->getComponent<AudioLevel>();
    ASSERT_NE(level, nullptr);
    // This level came with the last load and started during the loop's frames. Setting 0.1 moves
    // WinningSound's player from its authored 0.9, while the music keeps 0.4.
    level->SetVolumeOnSounds(0.1f);
    EXPECT_FLOAT_EQ(player(kWinning).volume(), 0.1f);
    EXPECT_FLOAT_EQ(player(0).volume(), 0.4f);
}

} // namespace
} // namespace qv::test
