/*
 * Runs AudioDevice and SoundVoice against the real SDL_mixer on the dummy driver and checks them
 * from two sides: the mixer's own state, and the recorded histories and captured log lines. The
 * fixture opens a device before each DeviceTest, so tests that need another way of opening close
 * it first. Sounds run in real time, so the tests poll for an end and sleep to show that something
 * is still going.
 */
#include "audio_fixture.h"

#include "platform/core/log.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>

namespace qv::test {
namespace {

using DeviceTest = AudioTest;

/// Sets an environment variable for one scope and puts the old value back.
class EnvGuard {
  public:
    EnvGuard(const char* name, const char* value) : m_name(name) {
        // The old value is copied into a string because the pointer from getenv may no longer be
        // valid after setenv.
        if (const char* old = std::getenv(name)) {
            m_old = old;
        }
        ::setenv(name, value, 1);
    }
    ~EnvGuard() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    // A copy would restore the variable twice, the second time perhaps over a newer value.
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

  private:
    // Only the pointer is kept, so the name must outlive the guard; a string literal does.
    const char* m_name;
    // Empty means the variable was not set, and the destructor then unsets it instead of writing
    // an empty value.
    std::optional<std::string> m_old;
};

TEST_F(DeviceTest, HeadlessOpensTheDummyDriverAndTheMixerStillPlays) {
    EXPECT_TRUE(device.isOpen());
    EXPECT_TRUE(device.isDummy());
    EXPECT_EQ(device.frequency(), 22050) << "the rate the game's clips are made at";
    // Under the dummy driver SDL_mixer keeps mixing in real time, so a sound starts and ends.
    SoundVoice voice(device);
    voice.setClip("tone100ms");
    voice.play();
    EXPECT_TRUE(voice.isPlaying());
    EXPECT_TRUE(waitFor([&] { return !voice.isPlaying(); }, 2.0));
}

TEST_F(DeviceTest, MissingSoundDeviceFallsBackToTheDummyDriver) {
    // The headless open in SetUp left our "dummy" override behind: a normal open must give the
    // environment's choice back, and then fall back when that driver does not exist.
    device.close();
    EnvGuard driver("SDL_AUDIODRIVER", "quarvel-no-such-driver");
    LogCapture capture;
    AudioOptions options = testOptions();
    options.headless = false;
    // The open has to succeed although the driver is bogus: the fallback shows in isDummy() and
    // the log line, not as an error.
    const Status opened = device.open(options);
    ASSERT_TRUE(opened.ok()) << opened.error();
    EXPECT_TRUE(device.isDummy());
    EXPECT_TRUE(capture.contains("AUDIO: [device] no usable sound device"));
    SoundVoice voice(device);
    voice.setClip("tone400ms");
    voice.play();
    EXPECT_TRUE(voice.isPlaying());
}

TEST_F(DeviceTest, OnlyOneDeviceIsOpenAtATime) {
    const Status again = device.open(testOptions());
    ASSERT_FALSE(again.ok());
    EXPECT_NE(again.error().find("already open"), std::string::npos);

    // The limit holds across objects, not just for one device: a second AudioDevice is refused
    // with its own message until the first is closed.
    AudioDevice second;
    const Status other = second.open(testOptions());
    ASSERT_FALSE(other.ok());
    EXPECT_NE(other.error().find("another audio device is open"), std::string::npos);
    EXPECT_FALSE(second.isOpen());

    device.close();
    EXPECT_TRUE(second.open(testOptions()).ok());
}

TEST_F(DeviceTest, ChannelsGrowOnDemandAndAreReusedAfterAVoiceGoes) {
    std::vector<std::unique_ptr<SoundVoice>> voices;
    std::set<int> channels;
    for (int i = 0; i < 40; ++i) {
        auto& voice = voices.emplace_back(std::make_unique<SoundVoice>(device));
        voice->setClip("tone1s");
        // Looping keeps all 40 sounds going, so no channel comes free and gets reused while the
        // others are still being started.
        voice->setLoop(true);
        voice->play();
        channels.insert(voice->channel());
    }
    EXPECT_EQ(channels.size(), 40u);
    // Checked apart from the size, since a single -1 would count as one of the 40 distinct values.
    EXPECT_FALSE(channels.contains(-1));
    EXPECT_GE(device.channelCount(), 40);
    EXPECT_EQ(Mix_Playing(-1), 40);
    for (const auto& voice : voices) {
        EXPECT_TRUE(voice->isPlaying());
    }

    const int freed = voices[7]->channel();
    voices[7].reset();
    EXPECT_EQ(Mix_Playing(freed), 0) << "a destroyed voice's sound must stop";
    // The other 39 voices still loop, so getting the same number back shows reuse of the freed
    // channel rather than growth.
    SoundVoice next(device);
    next.setClip("tone1s");
    next.play();
    EXPECT_EQ(next.channel(), freed);
}

TEST_F(DeviceTest, CloseStopsVoicesAndAReopenGivesThemNewChannels) {
    SoundVoice voice(device);
    voice.setClip("tone1s");
    voice.setLoop(true);
    voice.play();
    ASSERT_TRUE(voice.isPlaying());

    device.close();
    device.close(); // repeating is harmless
    EXPECT_FALSE(voice.isPlaying());
    EXPECT_EQ(voice.channel(), -1);
    voice.play(); // recorded, not heard
    EXPECT_FALSE(voice.isPlaying());

    ASSERT_TRUE(device.open(testOptions()).ok());
    voice.play();
    EXPECT_TRUE(voice.isPlaying());
    // The three plays are the one before the close, the one while closed and the one after the
    // reopen, so the history survives both close and open.
    EXPECT_EQ(device.countEvents("tone1s"), 3);
}

// Uses no fixture because the device must die before the voice. The voice keeps its own history,
// so play and stop are still recorded there, while the clip length reads 0.
TEST(DeviceLifetime, VoicesOutlivingTheirDeviceKeepRecording) {
    auto device = std::make_unique<AudioDevice>();
    SoundVoice voice(*device);
    voice.setClip("anything");
    device.reset();
    voice.play();
    voice.stop();
    EXPECT_FALSE(voice.isPlaying());
    EXPECT_EQ(voice.clipSeconds(), 0.0);
    ASSERT_EQ(voice.history().size(), 2u);
    EXPECT_EQ(voice.history()[1].action, SoundAction::Stop);
}

TEST_F(DeviceTest, MusicPlaysStopsAndTakesItsVolume) {
    device.setMusicVolume(0.25f);
    device.playMusic("tone1s", true);
    EXPECT_TRUE(device.isMusicPlaying());
    // Passing -1 asks for the volume without changing it. 0.25 of MIX_MAX_VOLUME, which is 128,
    // gives 32; the 3.0 set below is clamped to 1.0.
    EXPECT_EQ(Mix_VolumeMusic(-1), 32);
    device.setMusicVolume(3.0f);
    EXPECT_FLOAT_EQ(device.musicVolume(), 1.0f);
    EXPECT_EQ(Mix_VolumeMusic(-1), MIX_MAX_VOLUME);
    // A looping stream is still going after its own length.
    sleepSeconds(1.2);
    EXPECT_TRUE(device.isMusicPlaying());
    device.stopMusic();
    EXPECT_FALSE(device.isMusicPlaying());

    device.playMusic("tone100ms", false);
    EXPECT_TRUE(waitFor([&] { return !device.isMusicPlaying(); }, 2.0));

    LogCapture capture;
    device.playMusic("tone1s", true);
    device.playMusic("NoSuchMusic", true);
    EXPECT_FALSE(device.isMusicPlaying()) << "unknown music plays nothing, not the previous track";
    EXPECT_TRUE(capture.contains("AUDIO: [NoSuchMusic] cannot load music"));

    const std::deque<SoundEvent>& history = device.history();
    // Three plays that worked, one explicit stop and the failed NoSuchMusic request make five. The
    // natural end of tone100ms and the replacement of tone1s add no events.
    ASSERT_EQ(history.size(), 5u);
    // The event holds the volume at the time of the request, 0.25, and is not changed by the later
    // setMusicVolume.
    EXPECT_EQ(history[0], (SoundEvent{0, "tone1s", 0.25f, 1.0f, true, SoundAction::PlayMusic}));
    EXPECT_EQ(history[1].action, SoundAction::StopMusic);
    EXPECT_EQ(history[2], (SoundEvent{0, "tone100ms", 1.0f, 1.0f, false, SoundAction::PlayMusic}));
    EXPECT_EQ(device.countEvents("NoSuchMusic", SoundAction::PlayMusic), 1);
}

TEST_F(DeviceTest, PauseHoldsEverySoundWhereItIsUntilResumed) {
    SoundVoice once(device);
    once.setClip("tone100ms");
    once.play();
    SoundVoice music(device);
    // Looped at this length the clip is streamed as mixer music, which is paused separately from
    // the channels; the Mix_PausedMusic checks cover that path.
    music.setClip("tone6s");
    music.setLoop(true);
    music.play();
    device.pause();
    EXPECT_TRUE(device.isPaused());
    sleepSeconds(0.3); // three times the short clip
    EXPECT_TRUE(once.isPlaying()) << "a paused sound has not run out";
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(Mix_PausedMusic(), 1);
    SoundVoice later(device);
    later.setClip("tone100ms");
    later.play();
    EXPECT_EQ(Mix_Paused(later.channel()), 1) << "a sound started while away waits too";

    device.resume();
    EXPECT_FALSE(device.isPaused());
    EXPECT_TRUE(waitFor([&] { return !once.isPlaying() && !later.isPlaying(); }, 2.0));
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(Mix_PausedMusic(), 0);

    device.pause();
    device.close();
    EXPECT_FALSE(device.isPaused()) << "a closed device is not paused";
}

TEST_F(DeviceTest, ClipNamesCannotReachOutsideTheSoundsFolder) {
    // A real file one folder up, which a careless path join would find.
    writeToneWav(clipsDir().parent_path() / "quarvel-audio-outside.wav", 0.1);
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"../quarvel-audio-outside", "must not start with '.'"},
        {"sub/tone100ms", "may hold only letters"},
        {".hidden", "must not start with '.'"},
        {"tone 100ms", "may hold only letters"},
        {"", "clip name is empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture capture;
        EXPECT_FALSE(device.loadClip(c.name).ok());
        // Exactly one warning: a refused name must not go on to a load attempt that logs a second
        // one. The capture is new in each round, so the count starts at zero.
        ASSERT_EQ(capture.count(LogLevel::Warning), 1);
        const std::string& line = capture.lines()[0].text;
        // rfind with position 0 tests for a prefix, here for instance "AUDIO: [sub/tone100ms] ".
        EXPECT_EQ(line.rfind("AUDIO: [" + std::string(c.name) + "] ", 0), 0u) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;
    }
    // The file lies beside the clips folder, so the suite's teardown would not remove it.
    std::filesystem::remove(clipsDir().parent_path() / "quarvel-audio-outside.wav");
}

} // namespace
} // namespace qv::test
