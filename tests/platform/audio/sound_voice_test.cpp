/*
 * Checks what a SoundVoice says about itself against what SDL_mixer reports, on the device the
 * fixture provides. A voice sounds on a mixer channel of its own or, for a long clip looped at
 * pitch one, on the single music stream, which voices and playMusic take from one another.
 * Requests are recorded per voice and on the device, whether or not anything is heard. Clips wait
 * in a warm-up queue and are decoded by it or by the first play. Several tests run in real time,
 * so they poll with a generous limit instead of expecting an exact moment.
 */
#include "audio_fixture.h"

#include "platform/core/log.h"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>

namespace qv::test {
namespace {

using VoiceTest = AudioTest;
using Clock = std::chrono::steady_clock;

// Seconds elapsed since `t`, as a fraction. The steady clock never jumps, so a change of the
// system time cannot upset the timing checks.
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

TEST_F(VoiceTest, PlayingAgainRestartsFromTheBeginningAndNeverLayers) {
    SoundVoice voice(device);
    voice.setClip("tone400ms");
    // Replay 0.25 s into the 0.4 s clip; at 0.5 s a restarted clip is still sounding, one left to
    // run on would be over. The scheduler can oversleep, so a run whose timing missed the window
    // says nothing and is tried again.
    bool judged = false;
    for (int attempt = 0; attempt < 5 && !judged; ++attempt) {
        // A retry has to begin from silence, or the clip left from the last attempt would count in
        // the checks.
        voice.stop();
        const auto first = Clock::now();
        voice.play();
        sleepSeconds(0.25);
        const auto replay = Clock::now();
        voice.play();
        EXPECT_EQ(Mix_Playing(-1), 1) << "the replay must not start a second channel";
        // The sleep is measured from the first play, so a small delay in the first sleep is
        // absorbed here and not added on top.
        sleepSeconds(0.5 - since(first));
        // Sampled before the clocks are read. The replay is then no older than afterReplay at the
        // moment of the sample, which is what the upper limit below relies on.
        const bool playing = voice.isPlaying();
        const double afterFirst = since(first);
        const double afterReplay = since(replay);
        // Past 0.45 s the first 0.4 s run would be over by 0.05 s, and before 0.37 s the restarted
        // one has at least 0.03 s left. An undisturbed run reads about 0.50 and 0.25.
        if (afterFirst > 0.45 && afterReplay < 0.37) {
            judged = true;
            EXPECT_TRUE(playing) << "at " << afterFirst << " s after the first play";
        }
    }
    EXPECT_TRUE(judged) << "the machine was too busy to time the restart";
    EXPECT_TRUE(waitFor([&] { return !voice.isPlaying(); }, 2.0));
}

// The last column is the stored volume on SDL_mixer's scale of 0 to 128, so 0.25 gives 32. Values
// outside 0..1 are clamped, and NaN becomes silence.
TEST_F(VoiceTest, VolumeIsClampedAndAppliedToTheChannelAtOnce) {
    struct Case {
        float volume;
        float stored;
        int mixer;
    };
    const Case cases[] = {
        {0.0f, 0.0f, 0},
        {0.25f, 0.25f, 32},
        {0.5f, 0.5f, 64},
        {1.0f, 1.0f, 128},
        {1.5f, 1.0f, 128},
        {-0.2f, 0.0f, 0},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 0},
    };
    SoundVoice voice(device);
    voice.setClip("tone1s");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.volume);
        voice.setVolume(c.volume);
        // Played in each round so that the voice has a channel to ask about. Passing -1 to
        // Mix_Volume reads the volume without changing it.
        voice.play();
        EXPECT_EQ(voice.volume(), c.stored);
        EXPECT_EQ(Mix_Volume(voice.channel(), -1), c.mixer);
    }
    // While the sound plays, not only at the next play.
    voice.setVolume(0.75f);
    // 0.75 of 128, with no play() since the change.
    EXPECT_EQ(Mix_Volume(voice.channel(), -1), 96);
}

// Both voices play the same 0.1 s clip. The one that does not loop acts as the clock: when it has
// ended, the looping one must still be heard.
TEST_F(VoiceTest, LoopFlagDecidesWhetherTheClipRepeats) {
    SoundVoice looping(device);
    looping.setClip("tone100ms");
    looping.setLoop(true);
    looping.play();
    SoundVoice once(device);
    once.setClip("tone100ms");
    once.play();
    // Both must be heard at first, or the wait for the second voice's end would pass without it
    // ever having started.
    ASSERT_TRUE(looping.isPlaying());
    ASSERT_TRUE(once.isPlaying());

    EXPECT_TRUE(waitFor([&] { return !once.isPlaying(); }, 2.0));
    sleepSeconds(0.3); // three times the clip's length
    EXPECT_TRUE(looping.isPlaying());

    // The flag counts from the next play: switched off, the loop finishes its round and ends.
    looping.setLoop(false);
    looping.play();
    EXPECT_TRUE(waitFor([&] { return !looping.isPlaying(); }, 2.0));
}

TEST_F(VoiceTest, PitchResamplesTheClipToAMatchingLength) {
    // The measured length is the reference for the pitched ones, so a small deviation in the test
    // file does not add to their error.
    const double base = device.clipSeconds("tone400ms");
    ASSERT_NEAR(base, 0.4, 0.001);
    struct Case {
        float pitch;
        float used;
    };
    // Pitch is kept within 0.1 to 3, so 10 is used as 3 and 0.01 as 0.1.
    const Case cases[] = {{1.0f, 1.0f}, {2.0f, 2.0f},  {0.5f, 0.5f},
                          {1.5f, 1.5f}, {10.0f, 3.0f}, {0.01f, 0.1f}};
    SoundVoice voice(device);
    voice.setClip("tone400ms");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pitch);
        voice.setPitch(c.pitch);
        EXPECT_EQ(voice.pitch(), c.used);
        // The length is divided by the pitch: 0.4 s at pitch 2 gives 0.2 s, with 0.004 s allowed.
        // The slack is one percent plus a fixed 2 ms, because rounding weighs more on short clips.
        EXPECT_NEAR(voice.clipSeconds(), base / c.used, 0.01 * base / c.used + 0.002);
        voice.play();
        EXPECT_TRUE(voice.isPlaying());
    }
    // The original is untouched by its variants.
    EXPECT_EQ(device.clipSeconds("tone400ms", 1.0f), base);
}

// Compares two voices that run side by side instead of measuring a duration, so a slow machine
// delays both. The normal voice starts last and therefore also ends last.
TEST_F(VoiceTest, HigherPitchFinishesSooner) {
    SoundVoice fast(device);
    fast.setClip("tone1s");
    fast.setPitch(3.0f);
    SoundVoice normal(device);
    normal.setClip("tone1s");
    fast.play();
    normal.play();
    // A third of a second for the fast one; the normal one still has most of its second to go.
    EXPECT_TRUE(waitFor([&] { return !fast.isPlaying(); }, 2.0));
    EXPECT_TRUE(normal.isPlaying());
}

// The warning is given once per clip name and not once per voice: three plays from two voices log
// one line but leave three events.
TEST_F(VoiceTest, UnknownClipWarnsOnceAndPlaysNothing) {
    LogCapture capture;
    SoundVoice voice(device);
    voice.setClip("NoSuchClip");
    voice.play();
    voice.play();
    SoundVoice other(device);
    other.setClip("NoSuchClip");
    other.play();

    // Must be an ASSERT, since the next line reads the first entry. The rfind from position 0 is a
    // test for the prefix.
    ASSERT_EQ(capture.count(LogLevel::Warning), 1);
    EXPECT_EQ(capture.lines()[0].text.rfind("AUDIO: [NoSuchClip] ", 0), 0u) << capture.lines()[0].text;
    EXPECT_FALSE(voice.isPlaying());
    EXPECT_EQ(Mix_Playing(-1), 0);
    EXPECT_EQ(voice.clipSeconds(), 0.0);
    // Asked for all the same, and recorded as asked.
    EXPECT_EQ(device.countEvents("NoSuchClip"), 3);
}

// With no clip name to show, the warning identifies the voice by its id.
TEST_F(VoiceTest, PlayWithoutAClipWarnsAndPlaysNothing) {
    LogCapture capture;
    SoundVoice voice(device);
    voice.play();
    EXPECT_TRUE(
        capture.contains("AUDIO: [voice " + std::to_string(voice.id()) + "] play() with no clip set"));
    EXPECT_EQ(Mix_Playing(-1), 0);
}

// Covers the two ways to cut a sound short. After a clip change the voice stays silent until the
// next play(); the new clip does not start by itself.
TEST_F(VoiceTest, StopAndAClipChangeHaltAtOnce) {
    SoundVoice voice(device);
    voice.setClip("tone1s");
    voice.play();
    ASSERT_TRUE(voice.isPlaying());
    voice.stop();
    EXPECT_FALSE(voice.isPlaying());

    voice.play();
    voice.setClip("tone400ms");
    EXPECT_FALSE(voice.isPlaying()) << "the old clip must not play on under the new name";
    voice.play();
    EXPECT_TRUE(voice.isPlaying());
}

// The voices get different settings and their calls are interleaved, so a mix-up of voices, order
// or values shows in the comparison. Settings left alone appear as the defaults: volume 1, pitch
// 1, no loop.
TEST_F(VoiceTest, EveryRequestIsRecordedPerVoiceAndDeviceWide) {
    SoundVoice a(device);
    SoundVoice b(device);
    ASSERT_NE(a.id(), b.id());
    a.setClip("tone100ms");
    a.setVolume(0.5f);
    a.play();
    b.setClip("tone400ms");
    b.setLoop(true);
    b.setPitch(2.0f);
    b.play();
    a.stop();

    const SoundEvent aPlay{a.id(), "tone100ms", 0.5f, 1.0f, false, SoundAction::Play};
    const SoundEvent bPlay{b.id(), "tone400ms", 1.0f, 2.0f, true, SoundAction::Play};
    // A stop carries the clip and settings in force when it was asked for, so it differs from the
    // play only in its action.
    const SoundEvent aStop{a.id(), "tone100ms", 0.5f, 1.0f, false, SoundAction::Stop};
    EXPECT_EQ(device.history(), (std::deque<SoundEvent>{aPlay, bPlay, aStop}));
    EXPECT_EQ(a.history(), (std::deque<SoundEvent>{aPlay, aStop}));
    EXPECT_EQ(b.history(), (std::deque<SoundEvent>{bPlay}));
    EXPECT_EQ(device.countEvents("tone100ms", SoundAction::Stop), 1);

    // A closed device hears nothing but keeps the record.
    device.close();
    b.play();
    EXPECT_EQ(device.history().back().voice, b.id());
    // The three requests from before the close plus this one: closing the device does not clear
    // its history.
    EXPECT_EQ(device.history().size(), 4u);

    // Long sessions keep only the latest requests.
    for (std::size_t i = 0; i < SoundVoice::kHistoryLimit + 10; ++i) {
        a.play();
    }
    // The voice already had two entries, so twelve more requests than the limit were made. The
    // oldest are dropped and the newest stays at the back.
    EXPECT_EQ(a.history().size(), SoundVoice::kHistoryLimit);
    EXPECT_EQ(a.history().back().action, SoundAction::Play);
    a.clearHistory();
    device.clearHistory();
    EXPECT_TRUE(a.history().empty());
    EXPECT_TRUE(device.history().empty());
}

// There is only one music stream, so this follows who owns it: the first voice, the next one,
// playMusic, the next one again and at last a voice that is destroyed. A voice that has lost the
// stream must not affect it.
TEST_F(VoiceTest, ALongLoopPlaysOnTheMusicStreamAndTheVoiceStillOwnsIt) {
    SoundVoice music(device);
    music.setClip("tone6s");
    music.setLoop(true);
    music.setVolume(0.5f);
    music.play();
    EXPECT_TRUE(music.isPlaying());
    EXPECT_EQ(music.channel(), -1) << "a stream takes no mixer channel";
    EXPECT_EQ(Mix_PlayingMusic(), 1);
    EXPECT_EQ(Mix_Playing(-1), 0);
    // Half of 128. The stream has a volume of its own in the mixer, apart from those of the
    // channels.
    EXPECT_EQ(Mix_VolumeMusic(-1), 64);
    EXPECT_EQ(device.decodedClips(), 0u) << "a stream is decoded as it plays, never whole";
    EXPECT_FALSE(device.isMusicPlaying()) << "that is the music of playMusic, not a voice's stream";
    EXPECT_NEAR(music.clipSeconds(), 6.0, 0.01);
    music.setVolume(0.25f);
    EXPECT_EQ(Mix_VolumeMusic(-1), 32) << "volume applies to the stream as it plays";

    // Another long loop takes the stream; the first reads as stopped and no longer steers it.
    SoundVoice next(device);
    next.setClip("tone6s");
    next.setLoop(true);
    next.setVolume(0.75f);
    next.play();
    EXPECT_FALSE(music.isPlaying());
    EXPECT_TRUE(next.isPlaying());
    // The voice no longer owns the stream. If these calls still reached it, the volume would read
    // 128 or the music would stop; instead it stays at 96, the new owner's 0.75.
    music.setVolume(1.0f);
    music.stop();
    EXPECT_EQ(Mix_VolumeMusic(-1), 96);
    EXPECT_TRUE(next.isPlaying());
    // playMusic takes it the same way.
    device.playMusic("tone1s", true);
    EXPECT_FALSE(next.isPlaying());
    EXPECT_TRUE(device.isMusicPlaying());
    // Ownership passes both ways: a voice can take the stream back from playMusic, which then no
    // longer counts as playing.
    next.play();
    EXPECT_FALSE(device.isMusicPlaying());
    next.stop();
    EXPECT_FALSE(next.isPlaying());
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    {
        SoundVoice gone(device);
        gone.setClip("tone6s");
        gone.setLoop(true);
        gone.play();
        ASSERT_EQ(Mix_PlayingMusic(), 1);
    }
    EXPECT_EQ(Mix_PlayingMusic(), 0) << "a destroyed voice's stream stops";

    // What plays is recorded as before, whichever way it is heard.
    ASSERT_EQ(music.history().size(), 2u);
    EXPECT_EQ(music.history()[0], (SoundEvent{music.id(), "tone6s", 0.5f, 1.0f, true, SoundAction::Play}));
    // One play from the first voice, two from the second and one from the destroyed one.
    EXPECT_EQ(device.countEvents("tone6s"), 4);
}

// Streaming needs a long clip, pitch one and the loop flag together. Each row breaks just one of
// these, so each condition is tested by itself.
TEST_F(VoiceTest, OnlyLongClipsLoopedAtPitchOneStream) {
    struct Case {
        const char* clip;
        float pitch;
        bool loop;
    };
    const Case onChannels[] = {{"tone1s", 1.0f, true}, {"tone6s", 1.5f, true}, {"tone6s", 1.0f, false}};
    for (const Case& c : onChannels) {
        SCOPED_TRACE(std::string(c.clip) + " pitch " + std::to_string(c.pitch) + (c.loop ? " loop" : ""));
        SoundVoice voice(device);
        voice.setClip(c.clip);
        voice.setPitch(c.pitch);
        voice.setLoop(c.loop);
        voice.play();
        EXPECT_TRUE(voice.isPlaying());
        EXPECT_GE(voice.channel(), 0);
        EXPECT_EQ(Mix_PlayingMusic(), 0);
    }
    // A voice that streamed and then plays on a channel leaves the stream.
    SoundVoice voice(device);
    voice.setClip("tone6s");
    voice.setLoop(true);
    voice.play();
    ASSERT_EQ(Mix_PlayingMusic(), 1);
    voice.setLoop(false);
    // The changed flag moves this play to a channel. Unless the stream is halted as well, the clip
    // would be heard twice.
    voice.play();
    EXPECT_EQ(Mix_PlayingMusic(), 0);
    EXPECT_TRUE(voice.isPlaying());
    EXPECT_GE(voice.channel(), 0);
}

TEST_F(VoiceTest, ClipsAreDecodedAtTheFirstPlayOrByTheWarmUpNeverWhenGiven) {
    LogCapture capture;
    SoundVoice first(device);
    SoundVoice pitched(device);
    SoundVoice missing(device);
    SoundVoice music(device);
    first.setClip("tone100ms");
    pitched.setClip("tone400ms");
    pitched.setPitch(1.5f);
    missing.setClip("NoSuchClip");
    music.setLoop(true);
    music.setClip("tone6s");
    EXPECT_EQ(device.decodedClips(), 0u);
    EXPECT_EQ(capture.count(LogLevel::Warning), 0) << "nothing is read before it is needed";
    // One entry per voice, even for the missing clip and the one that will stream. What each needs
    // is only found out when the queue reaches it.
    EXPECT_EQ(device.warmUpPending(), 4u);

    first.play();
    EXPECT_TRUE(first.isPlaying());
    EXPECT_EQ(device.decodedClips(), 1u) << "the first play decodes its clip";
    // The warm-up passes over what is decoded, then decodes the pitched clip (base and variant).
    EXPECT_EQ(device.warmUp(1), 1);
    EXPECT_EQ(device.decodedClips(), 3u);
    // Then tries the missing clip (its one warning) and passes over the stream.
    EXPECT_EQ(device.warmUp(5), 1);
    EXPECT_EQ(device.decodedClips(), 3u);
    EXPECT_EQ(device.warmUpPending(), 0u);
    EXPECT_EQ(capture.count(LogLevel::Warning), 1);
    missing.play();
    EXPECT_EQ(capture.count(LogLevel::Warning), 1) << "an unknown clip warns once";

    // A voice that goes leaves the queue.
    {
        SoundVoice gone(device);
        gone.setClip("tone1s");
        EXPECT_EQ(device.warmUpPending(), 1u);
    }
    // An entry left behind would outlive its voice, and the warm-up would work for something that
    // is gone.
    EXPECT_EQ(device.warmUpPending(), 0u);
    EXPECT_EQ(device.warmUp(5), 0);
}

} // namespace
} // namespace qv::test
