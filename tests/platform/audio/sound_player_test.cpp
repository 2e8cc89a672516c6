// The engine side of sound: the AudioService and the SoundPlayer component on a real mixer (dummy
// driver), and the request recorder that stands in when an engine has no service.

#include "engine_audio_fixture.h"

#include "platform/core/log.h"
#include "platform/data/registry.h"
#include "platform/scene/game_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace qv::test {
namespace {

using PlayerTest = EngineAudioTest;

// Looks the object up by name on each call. A missing object gives null instead of a crash, so a
// test can assert on the pointer and say which player was absent.
SoundPlayer* playerOn(Engine& engine, const std::string& objectName) {
    GameObject* object = engine.find(objectName);
    return object != nullptr ? object->getComponent<SoundPlayer>() : nullptr;
}

// Loading the scene is enough to start the players that ask for it: no frame is run before the
// checks. Two of the four objects should play, and the other two hold the two reasons for staying
// silent.
TEST_F(PlayerTest, AuthoredPlayersPlayOnCreateWithTheirSettings) {
    writeScenes({{"Players", R"({"objects": [
        {"name": "Chime", "components": [{"type": "SoundPlayer", "clip": "tone1s", "volume": 0.5,
                                          "pitch": 1.5, "loop": true, "playOnCreate": true}]},
        {"name": "Loud", "components": [{"type": "SoundPlayer", "clip": "tone1s", "volume": 1.7,
                                         "playOnCreate": true}]},
        {"name": "Waiting", "components": [{"type": "SoundPlayer", "clip": "tone1s"}]},
        {"name": "Switched", "components": [{"type": "SoundPlayer", "clip": "tone1s", "enabled": false,
                                             "playOnCreate": true}]}
    ]})"}});
    ASSERT_TRUE(engine->loadSceneNow("Players").ok());

    SoundPlayer* chime = playerOn(*engine, "Chime");
    ASSERT_NE(chime, nullptr);
    // Exactly one event, carrying the authored values, shows that the settings were applied before
    // the play on create. Had the play come first, the event would hold the defaults.
    ASSERT_EQ(chime->history().size(), 1u);
    const SoundEvent& played = chime->history().front();
    EXPECT_EQ(played.clipName, "tone1s");
    EXPECT_EQ(played.action, SoundAction::Play);
    EXPECT_FLOAT_EQ(played.volume, 0.5f);
    EXPECT_FLOAT_EQ(played.pitch, 1.5f);
    EXPECT_TRUE(played.loop);
    EXPECT_TRUE(chime->isPlaying());

    // The authored 1.7 must be cut to 1.0 both in the player's own volume and in the request it
    // sent.
    SoundPlayer* loud = playerOn(*engine, "Loud");
    ASSERT_NE(loud, nullptr);
    EXPECT_FLOAT_EQ(loud->volume(), 1.0f) << "authored volumes are kept in 0..1";
    ASSERT_EQ(loud->history().size(), 1u);
    EXPECT_FLOAT_EQ(loud->history().front().volume, 1.0f);

    // Waiting does not ask to play on create; Switched asks but is disabled. An empty history
    // means that no request was made at all, which is stricter than a player that is merely not
    // heard.
    for (const char* silent : {"Waiting", "Switched"}) {
        SCOPED_TRACE(silent);
        SoundPlayer* player = playerOn(*engine, silent);
        ASSERT_NE(player, nullptr);
        EXPECT_TRUE(player->history().empty());
        EXPECT_FALSE(player->isPlaying());
    }
    // Counted on the device, so it covers all four players: one play from Chime and one from Loud.
    // Without an action argument, countEvents counts plays and leaves stops out.
    EXPECT_EQ(service->device().countEvents("tone1s"), 2);
}

// Drives the player through the operations its registered type offers by name, and checks that
// they have the same effect as the direct methods.
TEST_F(PlayerTest, BindableOperationsPlayStopAndSetTheVolume) {
    auto* player = engine->createObject("Button")->addComponent<SoundPlayer>();
    player->setClip("tone1s");
    const ComponentType* type = player->type();
    ASSERT_NE(type, nullptr) << "SoundPlayer must be registered for data";
    const OperationInfo* play = type->findOperation("Play");
    const OperationInfo* stop = type->findOperation("Stop");
    const OperationInfo* setVolume = type->findOperation("SetVolume");
    // Must be an ASSERT, because the three pointers are dereferenced right below.
    ASSERT_TRUE(play && stop && setVolume);
    EXPECT_EQ(setVolume->argKind, ArgKind::Float);

    play->call(*player, {});
    EXPECT_TRUE(player->isPlaying());
    // The argument is a float to match the ArgKind checked above; Play and Stop are called with an
    // empty one.
    setVolume->call(*player, 0.25f);
    EXPECT_FLOAT_EQ(player->volume(), 0.25f);
    EXPECT_FLOAT_EQ(player->voice()->volume(), 0.25f) << "a playing sound takes the volume at once";
    stop->call(*player, {});
    EXPECT_FALSE(player->isPlaying());

    // Two entries for three calls: a volume change is applied to the voice but is not recorded as
    // a request.
    ASSERT_EQ(player->history().size(), 2u);
    EXPECT_EQ(player->history()[0].action, SoundAction::Play);
    EXPECT_EQ(player->history()[1].action, SoundAction::Stop);
}

// Both players use the same clip, so the differing channels show that a channel belongs to a
// player and not to a clip.
TEST_F(PlayerTest, PlayingAgainRestartsOnThePlayersOwnChannel) {
    auto* first = engine->createObject("First")->addComponent<SoundPlayer>();
    auto* second = engine->createObject("Second")->addComponent<SoundPlayer>();
    first->setClip("tone1s");
    second->setClip("tone1s");
    first->play();
    // Read after the first play and kept in a local, so that the channel after the repeat has
    // something to be compared with.
    const int channel = first->voice()->channel();
    first->play();
    second->play();
    EXPECT_EQ(first->voice()->channel(), channel) << "a repeat must not take another channel";
    EXPECT_NE(second->voice()->channel(), channel) << "each player sounds on a channel of its own";
    EXPECT_TRUE(first->isPlaying());
    EXPECT_TRUE(second->isPlaying());
    // The restart is recorded as a second Play, so the history shows how often a sound was asked
    // for, not how many sounds overlap.
    EXPECT_EQ(countActions(first->history(), SoundAction::Play), 2);
}

// One player and the music are set up before the master volume changes and one player after it, so
// both orders are covered. Each keeps its own volume, and only the product with the master reaches
// the mixer.
TEST_F(PlayerTest, MasterVolumeScalesWhatTheMixerGetsNotThePlayersOwnVolume) {
    auto* early = engine->createObject("Early")->addComponent<SoundPlayer>();
    early->setClip("tone1s");
    early->setVolume(0.8f);
    service->setMusicVolume(0.6f);
    service->playMusic("tone1s", true);
    EXPECT_TRUE(service->isMusicPlaying());

    service->setMasterVolume(0.5f);
    auto* late = engine->createObject("Late")->addComponent<SoundPlayer>();
    late->setClip("tone1s");
    late->setVolume(0.4f);
    early->play();

    EXPECT_FLOAT_EQ(early->volume(), 0.8f);
    // 0.8 of its own times the master's 0.5 gives 0.4.
    EXPECT_FLOAT_EQ(early->voice()->volume(), 0.4f);
    EXPECT_FLOAT_EQ(early->history().back().volume, 0.4f) << "the history has what the mixer got";
    // 0.4 times 0.5. This player has not played yet, so its voice must hold the scaled volume
    // without a play.
    EXPECT_FLOAT_EQ(late->voice()->volume(), 0.2f) << "a player made later takes the master volume too";
    EXPECT_FLOAT_EQ(service->musicVolume(), 0.6f);
    EXPECT_FLOAT_EQ(service->device().musicVolume(), 0.3f);

    // The stored value is the master clamped to 0..1, with NaN taken as 0. The first row also goes
    // back from 0.5 to 1.0: early must return to 0.8, which works only if scaling never overwrote
    // its own volume.
    const struct {
        float master;
        float stored;
    } cases[] = {{1.0f, 1.0f}, {1.5f, 1.0f}, {-1.0f, 0.0f}, {std::numeric_limits<float>::quiet_NaN(), 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.master);
        service->setMasterVolume(c.master);
        EXPECT_EQ(service->masterVolume(), c.stored);
        EXPECT_FLOAT_EQ(early->voice()->volume(), 0.8f * c.stored);
        EXPECT_FLOAT_EQ(service->device().musicVolume(), 0.6f * c.stored);
    }
    // Stopping must also clear the name, so that the service does not go on reporting a track that
    // has ended.
    service->stopMusic();
    EXPECT_FALSE(service->isMusicPlaying());
    EXPECT_TRUE(service->musicName().empty());
}

// A player can be silenced through its own enabled flag or through its object's active flag. Both
// must behave alike, so one sequence runs for each switch.
TEST_F(PlayerTest, DisabledOrInactivePlayersAreSilent) {
    GameObject* object = engine->createObject("Speaker");
    auto* player = object->addComponent<SoundPlayer>();
    player->setClip("tone1s");

    const struct {
        const char* what;
        std::function<void(bool)> set;
    } switches[] = {
        {"component", [&](bool on) { player->setEnabled(on); }},
        {"object", [&](bool on) { object->setActive(on); }},
    };
    for (const auto& sw : switches) {
        SCOPED_TRACE(sw.what);
        // Each round needs a player that is switched on and stopped. The first round gets it from
        // the setup, the second from the last lines of the round before.
        player->play();
        ASSERT_TRUE(player->isPlaying());
        sw.set(false);
        EXPECT_FALSE(player->isPlaying()) << "switching off stops the sound";
        // Switching off goes into the history as a Stop, just as an explicit stop() does.
        EXPECT_EQ(player->history().back().action, SoundAction::Stop);

        // Taken after the automatic Stop was recorded, so the comparison below sees only what the
        // refused play might add.
        const size_t before = player->history().size();
        LogCapture log;
        player->play();
        EXPECT_FALSE(player->isPlaying());
        EXPECT_EQ(player->history().size(), before) << "a refused play is not a request";
        EXPECT_TRUE(log.contains("AUDIO: [Speaker] play() on an inactive or disabled sound player"));

        // The refusal must not stick: once switched on again, the player takes a play as usual.
        sw.set(true);
        player->play();
        EXPECT_TRUE(player->isPlaying());
        player->stop();
    }
}

// The player is not touched after the destroy. Its channel is copied out beforehand, and the Stop
// is looked up in the device's history, which outlives the player.
TEST_F(PlayerTest, DestroyingAPlayerStopsItAndGivesItsChannelBack) {
    GameObject* object = engine->createObject("Gone");
    auto* player = object->addComponent<SoundPlayer>();
    player->setClip("tone1s");
    player->play();
    const int channel = player->voice()->channel();
    engine->destroy(object);
    // One frame runs before the check, so the Stop is required by the end of that frame and not at
    // the moment of the call.
    frames(1);
    EXPECT_EQ(service->device().countEvents("tone1s", SoundAction::Stop), 1);

    auto* next = engine->createObject("Next")->addComponent<SoundPlayer>();
    // A different clip from the first player's, so getting the same channel cannot come from the
    // clip.
    next->setClip("tone100ms");
    next->play();
    EXPECT_EQ(next->voice()->channel(), channel) << "the freed channel is reused";
}

// Only one device can be open at a time. The fixture's service holds it, so a second service must
// report the failure and still be usable as a recorder.
TEST_F(PlayerTest, TheServiceClosesItsDeviceWithTheEngineAndASecondOneOnlyRecords) {
    {
        LogCapture log;
        // The same options open a device without trouble at the end of the test, so the failure
        // here comes from the device already in use.
        AudioService second(testOptions());
        EXPECT_FALSE(second.isOpen());
        EXPECT_FALSE(second.openStatus().ok());
        EXPECT_TRUE(log.contains("another audio device is open"));
        EXPECT_TRUE(log.contains("sound players only record requests"));
    }
    auto* player = engine->createObject("Speaker")->addComponent<SoundPlayer>();
    player->setClip("tone1s");
    player->play();
    // The engine goes down right after a play was requested, without a stop, so closing the device
    // must not depend on players having been stopped.
    engine.reset();

    AudioDevice after;
    EXPECT_TRUE(after.open(testOptions()).ok()) << "the engine's device must be closed with it";
}

// Uses a plain Engine instead of the fixture, so there is no AudioService and deviceFor has to
// fall back to the shared recorder.
TEST(PlayerWithoutService, RecordsEveryRequestOnTheSharedRecorder) {
    Engine engine;
    ASSERT_EQ(engine.service<AudioService>(), nullptr);
    AudioDevice& recorder = AudioService::deviceFor(engine);
    EXPECT_EQ(&recorder, &AudioService::recorder());
    // The recorder is shared by engines without a service, so requests from elsewhere could still
    // be in it. The counts below need an empty history.
    recorder.clearHistory();

    auto* player = engine.createObject("Speaker")->addComponent<SoundPlayer>();
    player->setClip("WinningSound");
    player->setVolume(0.7f);
    player->setLoop(true);
    player->play();
    player->play();
    player->stop();

    // Nothing sounds on a closed device, yet all three requests are kept, including the second
    // play made without a stop between.
    EXPECT_FALSE(player->isPlaying());
    EXPECT_FALSE(recorder.isOpen());
    ASSERT_EQ(player->history().size(), 3u);
    EXPECT_EQ(player->history()[0],
              (SoundEvent{player->voice()->id(), "WinningSound", 0.7f, 1.0f, true, SoundAction::Play}));
    EXPECT_EQ(recorder.countEvents("WinningSound"), 2);
    EXPECT_EQ(recorder.countEvents("WinningSound", SoundAction::Stop), 1);
}

// Decoding is spread over frames so that loading does not pay for every clip at once. The count
// stays 0 after the load and after the first frame, then reaches 1, 2 and 3 on the next three
// frames.
TEST_F(PlayerTest, AScenesClipsAreDecodedOneAFrameAfterItsFirstFrame) {
    writeScenes({{"Effects", R"({"objects": [
        {"name": "Music", "components": [{"type": "SoundPlayer", "clip": "tone6s", "loop": true,
                                          "playOnCreate": true}]},
        {"name": "A", "components": [{"type": "SoundPlayer", "clip": "tone100ms"}]},
        {"name": "B", "components": [{"type": "SoundPlayer", "clip": "tone400ms"}]},
        {"name": "C", "components": [{"type": "SoundPlayer", "clip": "tone1s"}]}
    ]})"}});
    ASSERT_TRUE(engine->loadSceneNow("Effects").ok());
    AudioDevice& device = service->device();
    EXPECT_TRUE(playerOn(*engine, "Music")->isPlaying()) << "the music streams from the start";
    EXPECT_EQ(device.decodedClips(), 0u);
    frames(1);
    EXPECT_EQ(device.decodedClips(), 0u) << "a scene's first frame decodes nothing";
    for (std::size_t decoded = 1; decoded <= 3; ++decoded) {
        frames(1);
        EXPECT_EQ(device.decodedClips(), decoded);
    }
    // Three more frames would give the warm-up time for a fourth clip, if the looping music were
    // wrongly counted as one to decode.
    frames(3);
    EXPECT_EQ(device.decodedClips(), 3u) << "the stream is never decoded whole";
}

// The rows share one device, so their order matters: each event starts from the state the last one
// left. LowMemory comes while the app is minimized and must leave the pause alone, and Restored
// then ends it.
TEST_F(PlayerTest, SoundsPauseWhileTheAppIsAway) {
    struct Case {
        AppEvent event;
        bool paused;
    };
    const Case cases[] = {
        {AppEvent::WillEnterBackground, true}, {AppEvent::DidEnterForeground, false},
        {AppEvent::FocusLost, true},           {AppEvent::FocusGained, false},
        {AppEvent::Minimized, true},           {AppEvent::LowMemory, true},
        {AppEvent::Restored, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(appEventName(c.event));
        engine->notifyAppEvent(c.event);
        EXPECT_EQ(service->device().isPaused(), c.paused);
    }
}

} // namespace
} // namespace qv::test
