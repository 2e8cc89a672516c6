// The recorder after scripted rounds, field by field: the round-play code's calls are made here in
// the orders that code makes them (round start after the countdown's reset, finger events from the
// touch package, key reports bound in the key template, the two round ends).

#include "telemetry_test_support.h"

#include "platform/data/component_builder.h"
#include "platform/data/load_context.h"
#include "platform/data/registry.h"
#include "platform/input/finger_manager.h"
#include "platform/input/input_service.h"
#include "platform/prefs/prefs_service.h"
#include "platform/scene/game_object.h"
#include "telemetry/finger_forwarding.h"
#include "telemetry/info_touch_db.h"
#include "telemetry/random_id.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <map>

namespace qv::telemetry {
namespace {

using test::TelemetryWorld;

/// The key's identity marker as far as the reporter reads it (the real one belongs to round play).
class StandInCheckToPoint : public Component {
public:
    int proteinKeyMatchingID = 0;
    static void reflect(ComponentBuilder<StandInCheckToPoint>& b) {
        b.field("proteinKeyMatchingID", &StandInCheckToPoint::proteinKeyMatchingID);
    }
};

void registerStandIns() {
    if (!ComponentRegistry::instance().find("CheckToPoint")) {
        static const ComponentRegistration<StandInCheckToPoint> registration("CheckToPoint");
    }
}

constexpr Vec2 kScreen{1080.0f, 1920.0f};
constexpr int kPlayer = 48213;

/// Drives one level scene's recorder as the round-play code will.
class Round {
public:
    explicit Round(TelemetryWorld& world) : m_world(world) {}

    /// Spawns the keys (each with its reporter under a child carrying the identity marker), then
    /// makes the five round-start calls.
    void start(std::vector<RoundKey> keys, std::optional<int> dockId, bool mover = false,
               bool gravity = false) {
        m_reporters.clear();
        for (const RoundKey& key : keys) {
            GameObject* object = m_world.engine->createObject("Key");
            auto* reporter = object->addComponent<InfoTouchDB>();
            GameObject* marker = m_world.engine->createObject("Marker", &object->transform());
            // The marker is set through its registered field, as a key template's data sets it: the
            // real marker when the round chapter is linked, the stand-in otherwise.
            const ComponentType* type = ComponentRegistry::instance().find("CheckToPoint");
            Component* made = marker->attach(type->create(), type);
            LoadContext context(*m_world.engine, "(test)");
            ASSERT_TRUE(
                type->findField("proteinKeyMatchingID")->read(*made, key.proteinKeyMatchingID, context).ok());
            m_reporters.push_back(reporter);
        }
        m_world.frames(1); // the reporters start
        RoundStart round;
        round.keys = std::move(keys);
        if (dockId) {
            round.dock = RoundDock{*dockId};
        }
        round.moverExists = mover;
        round.gravityExists = gravity;
        m_world.recorder->StartRound(round);
    }
    void setTimeLeft(float timer) { m_world.countdown->timer = timer; }
    /// Finger down at a screen position, held for `frames` frames (its down frame included), then
    /// lifted unless `lift` is false.
    void touch(Vec2 at, int frames, bool lift = true, int finger = 0) {
        const FingerTouch f{finger, at, kScreen};
        m_world.recorder->HandleOnFingerDown(f);
        for (int i = 0; i < frames; ++i) {
            m_world.recorder->handle_onFingerSet(f);
        }
        if (lift) {
            m_world.recorder->OnFingerUp(f);
        }
    }
    /// The reporter of key `index` as the template's bindings call it.
    void select(std::size_t index, int times = 1) { call(index, "SendSelectedKey", times); }
    void rotate(std::size_t index, int times = 1) { call(index, "SendRotatedKey", times); }

    void endDocked(const SessionReadings& session) { m_world.recorder->EndRoundDocked(session); }
    void endTimedOut(const SessionReadings& session) { m_world.recorder->EndRoundTimedOut(session); }

private:
    void call(std::size_t index, const char* operation, int times) {
        InfoTouchDB* reporter = m_reporters.at(index);
        const OperationInfo* op = reporter->type()->findOperation(operation);
        ASSERT_NE(op, nullptr);
        for (int i = 0; i < times; ++i) {
            op->call(*reporter, {});
        }
    }

    TelemetryWorld& m_world;
    std::vector<InfoTouchDB*> m_reporters;
};

SessionReadings sessionAt(int roundsCompleted, int score) {
    SessionReadings s;
    s.TotalRoundsCompleted = roundsCompleted;
    s.ScorePlayerTotal = score;
    s.Educational = true;
    s.QuestionsType = 1;
    s.NumberOfCorrectAnswers = 3;
    s.Attempts = 2;
    s.HighScore = 30;
    s.TimesHintsPressedByThePlayer = 1;
    return s;
}

// What every round below shares once it ended: the player, the session's values, the level's time.
Dataquarvel endedRound() {
    Dataquarvel r;
    r.random_id = kPlayer;
    r.questions_on = 1;
    r.question_type = 1;
    r.questions_correct = 3;
    r.attempts_dock = 2;
    r.high_score = 30;
    r.hint_pressed = 1;
    r.timer_of_level = 60.0f;
    return r;
}

struct RoundCase {
    const char* name;
    /// Plays the rounds of the case; the record is checked after the last.
    std::function<void(Round&)> play;
    Dataquarvel expected;
};

std::vector<RoundCase> roundCases() {
    std::vector<RoundCase> cases;
    {
        // Docked: three keys, two touches of 10 and 20 frames, finger up at the end; the second key
        // selected twice and turned three times.
        Dataquarvel want = endedRound();
        want.key_id_1 = 11;
        want.key_id_2 = 12;
        want.key_id_3 = 13;
        want.dock_id = 12;
        want.key_id_2_rot_z = 90.0f;
        want.key_id_3_rot_z = 180.0f;
        want.key_id_1_pos_x = -1.5f;
        want.key_id_3_pos_x = 1.5f;
        want.current_round = 4;
        want.docked = 1;
        want.time_completed_round = 14.75f;
        want.current_score = 12;
        want.initial_touch_pos_x = 0.5f;
        want.initial_touch_pos_y = 0.25f;
        want.key_id_2_times_selected = 2;
        want.key_id_2_times_rotate = 3;
        want.drag_average = 15.0f;
        want.drag_std = 7.071068f;
        want.drag_min = 10.0f;
        want.drag_max = 20.0f;
        want.first_touch_time = 1.5f;
        want.isMover = 1;
        want.how_many_drags = 2;
        cases.push_back({"docked, two touches of 10 and 20 frames",
                         [](Round& r) {
                             r.start({{11, -1.5f, 0.0f}, {12, 0.0f, 90.0f}, {13, 1.5f, 180.0f}}, 12, true);
                             r.setTimeLeft(58.5f);
                             r.touch({540.0f, 480.0f}, 10);
                             r.select(1, 2);
                             r.rotate(1, 3);
                             r.touch({100.0f, 100.0f}, 20);
                             r.setTimeLeft(45.25f);
                             r.endDocked(sessionAt(4, 12));
                         },
                         want});
    }
    {
        // Timed out with a finger still down after 15 frames and one earlier touch of 5. The round
        // number stays what the last docked round left.
        Dataquarvel want = endedRound();
        want.key_id_1 = 21;
        want.key_id_2 = 22;
        want.dock_id = 22;
        want.key_id_2_rot_z = 270.0f;
        want.key_id_1_pos_x = -1.0f;
        want.key_id_2_pos_x = 1.0f;
        want.current_round = 4;
        want.docked = 0;
        want.time_completed_round = 60.02f;
        want.current_score = 12;
        want.initial_touch_pos_x = 1.0f;
        want.initial_touch_pos_y = 1.0f;
        want.drag_average = 10.0f;
        want.drag_std = 7.071068f;
        want.drag_min = 5.0f;
        want.drag_max = 15.0f;
        want.first_touch_time = 3.0f;
        want.how_many_drags = 2;
        want.gravity = 1;
        cases.push_back({"timed out, finger still down",
                         [](Round& r) {
                             r.start({{31, 0.0f, 0.0f}}, 31);
                             r.endDocked(sessionAt(4, 12));
                             r.start({{21, -1.0f, 0.0f}, {22, 1.0f, 270.0f}}, 22, false, true);
                             r.setTimeLeft(57.0f);
                             r.touch({1080.0f, 1920.0f}, 5);
                             r.touch({10.0f, 10.0f}, 15, false);
                             r.setTimeLeft(-0.02f);
                             r.endTimedOut(sessionAt(9, 12));
                         },
                         want});
    }
    {
        // Three keys after four: the fourth slot is empty, not the last round's key.
        Dataquarvel want = endedRound();
        want.key_id_1 = 41;
        want.key_id_2 = 42;
        want.key_id_3 = 43;
        want.dock_id = 41;
        want.key_id_1_pos_x = -2.0f;
        want.key_id_2_pos_x = -1.0f;
        want.key_id_3_pos_x = 0.5f;
        want.key_id_1_rot_z = 90.0f;
        want.current_round = 2;
        want.docked = 1;
        want.time_completed_round = 10.0f;
        want.current_score = 4;
        want.key_id_3_times_selected = 1;
        cases.push_back(
            {"three keys after four",
             [](Round& r) {
                 r.start({{51, -3.0f, 90.0f}, {52, -1.0f, 180.0f}, {53, 1.0f, 0.0f}, {54, 3.0f, 270.0f}}, 54);
                 r.select(3, 4);
                 r.rotate(3, 2);
                 r.endDocked(sessionAt(1, 2));
                 r.start({{41, -2.0f, 90.0f}, {42, -1.0f, 0.0f}, {43, 0.5f, 0.0f}}, 41);
                 r.select(2);
                 r.setTimeLeft(50.0f);
                 r.endDocked(sessionAt(2, 4));
             },
             want});
    }
    {
        // No touch at all, after a round with one: no touch is invented, and neither the first touch
        // time nor the touch position of the earlier round stays.
        Dataquarvel want = endedRound();
        want.key_id_1 = 61;
        want.dock_id = 61;
        want.current_round = 1;
        want.docked = 0;
        want.time_completed_round = 60.0f;
        want.current_score = 0;
        cases.push_back({"no touch at all",
                         [](Round& r) {
                             r.start({{61, 0.0f, 0.0f}}, 61);
                             r.setTimeLeft(58.0f);
                             r.touch({540.0f, 960.0f}, 8);
                             r.setTimeLeft(40.0f);
                             r.endDocked(sessionAt(1, 0));
                             r.start({{61, 0.0f, 0.0f}}, 61);
                             r.setTimeLeft(0.0f);
                             r.endTimedOut(sessionAt(1, 0));
                         },
                         want});
    }
    {
        // Five keys: the record has four slots, so no key (and no selection) of the round is written.
        Dataquarvel want = endedRound();
        want.current_round = 3;
        want.docked = 1;
        want.time_completed_round = 20.0f;
        want.current_score = 6;
        want.dock_id = 71;
        cases.push_back({"more than four keys",
                         [](Round& r) {
                             r.start({{71, 1.0f, 0.0f},
                                      {72, 2.0f, 0.0f},
                                      {73, 3.0f, 0.0f},
                                      {74, 4.0f, 0.0f},
                                      {75, 5.0f, 0.0f}},
                                     71);
                             r.select(0, 2);
                             r.setTimeLeft(40.0f);
                             r.endDocked(sessionAt(3, 6));
                         },
                         want});
    }
    {
        // Two keys with one matching id cannot be told apart: a selection of either counts for both.
        Dataquarvel want = endedRound();
        want.key_id_1 = 81;
        want.key_id_2 = 81;
        want.dock_id = 81;
        want.current_round = 1;
        want.docked = 1;
        want.current_score = 2;
        want.key_id_1_times_selected = 1;
        want.key_id_2_times_selected = 1;
        want.key_id_1_times_rotate = 1;
        want.key_id_2_times_rotate = 1;
        want.time_completed_round = 1.0f;
        cases.push_back({"two keys sharing an id",
                         [](Round& r) {
                             r.start({{81, 0.0f, 0.0f}, {81, 0.0f, 0.0f}}, 81);
                             r.select(0);
                             r.rotate(1);
                             r.setTimeLeft(59.0f);
                             r.endDocked(sessionAt(1, 2));
                         },
                         want});
    }
    return cases;
}

class RecorderRounds : public ::testing::Test {
protected:
    void SetUp() override {
        registerStandIns();
        world.reset();
        world = std::make_unique<TelemetryWorld>();
        Prefs::setInt(kRandomIdKey, kPlayer);
        world->countdown->mainTimer = 60.0f;
        world->countdown->timer = 60.0f;
        // The recorder started in the world's first frame; start it again now that the player's
        // number is stored, as a level scene loaded after the boot scene would.
        world->recorder->onStart();
    }
    std::unique_ptr<TelemetryWorld> world;
};

TEST_F(RecorderRounds, RecordAfterScriptedRoundsFieldByField) {
    for (const RoundCase& c : roundCases()) {
        SCOPED_TRACE(c.name);
        SetUp();
        Round round(*world);
        c.play(round);
        EXPECT_EQ(test::recordDiff(Dataquarvel::Shared(), c.expected), "");
    }
}

TEST_F(RecorderRounds, RecorderStartTakesThePlayerAndTheLevelsTime) {
    EXPECT_EQ(Dataquarvel::Shared().random_id, kPlayer);
    EXPECT_EQ(Dataquarvel::Shared().timer_of_level, 60.0f);
    // Without a countdown the level's time reads 0.
    world->recorder->countDown = {};
    world->recorder->onStart();
    EXPECT_EQ(Dataquarvel::Shared().timer_of_level, 0.0f);
}

// Only the round's first finger down counts, a round without touch leaves nothing listening, and
// fingers outside a round are not counted.
TEST_F(RecorderRounds, ListeningStartsAtRoundStartAndEndsAtRoundEnd) {
    CollectData& recorder = *world->recorder;
    Round round(*world);
    recorder.handle_onFingerSet({0, {}, kScreen});
    EXPECT_EQ(recorder.currentTimeTouchedFrame, 0.0f) << "a finger before any round counted";

    round.start({{1, 0.0f, 0.0f}}, 1);
    EXPECT_TRUE(recorder.isListeningForFirstTouch());
    EXPECT_TRUE(recorder.isRecordingTouches());
    round.setTimeLeft(59.0f);
    round.touch({270.0f, 480.0f}, 3);
    round.setTimeLeft(50.0f);
    round.touch({810.0f, 1440.0f}, 3);
    EXPECT_EQ(Dataquarvel::Shared().initial_touch_pos_x, 0.25f);
    EXPECT_EQ(Dataquarvel::Shared().first_touch_time, 1.0f);
    round.endDocked(sessionAt(1, 2));
    EXPECT_FALSE(recorder.isListeningForFirstTouch());
    EXPECT_FALSE(recorder.isRecordingTouches());

    // A round without touch: at its end nothing listens on, so the next round's first touch is
    // taken once, by that round.
    round.start({{1, 0.0f, 0.0f}}, 1);
    round.endTimedOut(sessionAt(1, 2));
    EXPECT_FALSE(recorder.isListeningForFirstTouch());
    round.touch({540.0f, 960.0f}, 4);
    EXPECT_EQ(Dataquarvel::Shared().initial_touch_pos_x, 0.0f) << "a touch between rounds was taken";
    EXPECT_EQ(recorder.currentTimeTouchedFrame, 0.0f);
    EXPECT_TRUE(recorder.touchingTimesList.empty());
}

// The frames of a finger held across the end of a round belong to that round only.
TEST_F(RecorderRounds, AFingerHeldOverTheRoundEndDoesNotCarryFramesOver) {
    Round round(*world);
    round.start({{1, 0.0f, 0.0f}}, 1);
    round.touch({1.0f, 1.0f}, 12, false);
    round.endDocked(sessionAt(1, 2));
    EXPECT_EQ(Dataquarvel::Shared().drag_max, 12.0f);
    round.start({{1, 0.0f, 0.0f}}, 1);
    round.touch({1.0f, 1.0f}, 3);
    round.endDocked(sessionAt(2, 4));
    EXPECT_EQ(Dataquarvel::Shared().drag_max, 3.0f);
    EXPECT_EQ(Dataquarvel::Shared().how_many_drags, 1);
}

// The real touch package's events reach the recorder through the forwarding helper: a touch at the
// screen's centre, held for 10 frames, another of 20, as the finger manager reports them.
TEST_F(RecorderRounds, FingerManagerEventsReachTheRecorder) {
    auto& input = world->engine->addService(std::make_unique<InputService>());
    input.setScreenSize({1080, 1920});
    FingerManager* manager = world->engine->createObject("Fingers")->addComponent<FingerManager>();
    forwardFingerEvents(*manager, *world->recorder, [&input] {
        return Vec2{static_cast<float>(input.screenWidth()), static_cast<float>(input.screenHeight())};
    });
    Round round(*world);
    round.start({{1, 0.0f, 0.0f}}, 1);
    round.setTimeLeft(58.0f);
    input.injectTouchDown(1, {540.0f, 960.0f});
    world->frames(10);
    input.injectTouchUp(1);
    world->frames(2);
    input.injectTouchDown(2, {100.0f, 100.0f});
    world->frames(20);
    input.injectTouchUp(2);
    world->frames(1);
    round.endDocked(sessionAt(1, 2));
    const Dataquarvel& r = Dataquarvel::Shared();
    EXPECT_EQ(r.initial_touch_pos_x, 0.5f);
    EXPECT_EQ(r.initial_touch_pos_y, 0.5f);
    EXPECT_EQ(r.first_touch_time, 2.0f);
    EXPECT_EQ(r.how_many_drags, 2);
    EXPECT_EQ(r.drag_min, 10.0f);
    EXPECT_EQ(r.drag_max, 20.0f);

    // Once the recorder is gone its forwarding does nothing.
    world->engine->destroyImmediate(&world->recorder->gameObject());
    input.injectTouchDown(3, {1.0f, 1.0f});
    world->frames(2);
}

TEST(RecorderStatistics, SampleStandardDeviation) {
    const std::pair<std::vector<double>, double> cases[] = {{{}, 0.0},
                                                            {{4.0}, 0.0},
                                                            {{10.0, 20.0}, 7.0710678},
                                                            {{10.0, 20.0, 0.0}, 10.0},
                                                            {{2, 4, 4, 4, 5, 5, 7, 9}, 2.13809}};
    for (const auto& [values, want] : cases) {
        EXPECT_NEAR(CollectData::CalculateStdDev(values), want, 1e-5) << values.size() << " values";
    }
}

} // namespace
} // namespace qv::telemetry
