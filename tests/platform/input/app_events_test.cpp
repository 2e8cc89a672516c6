// The app as a whole: the system's background / foreground / ending events come in through the
// input path (here a script, as in headless runs), reach the services before the game, let go of
// what was held, and the engine's pause stops game time, fixed steps and routines.

#include "input_fixture.h"

#include "platform/input/input_script.h"
#include "platform/routine/routine.h"

#include <memory>
#include <string>
#include <vector>

namespace qv::test {
namespace {

/// Writes down the app events a service hears.
class AppEventJournal : public Service {
public:
    explicit AppEventJournal(std::vector<std::string>& lines) : m_lines(lines) {}
    void appEvent(Engine& /*engine*/, AppEvent event) override {
        m_lines.push_back("service " + std::string(appEventName(event)));
    }

private:
    std::vector<std::string>& m_lines;
};

/// Counts fixed steps, and frames of a routine that waits one frame at a time.
class PauseProbe : public Component {
public:
    int fixedSteps = 0;
    int routineFrames = 0;
    void fixedUpdate() override { ++fixedSteps; }
    void onStart() override { startRoutine(count(ref<PauseProbe>())); }

private:
    static Routine count(Ref<PauseProbe> self) {
        for (;;) {
            co_await nextFrame();
            if (PauseProbe* p = self.get()) {
                ++p->routineFrames;
            }
        }
    }
};

class AppEventsTest : public InputTest {
protected:
    AppEventsTest() {
        engine.addService(std::make_unique<AppEventJournal>(lines));
        (void)engine.appEvents.add(
            [this](AppEvent e) { lines.push_back("game " + std::string(appEventName(e))); });
    }

    void play(const char* text) {
        auto script = parseInputScript(text, "app.txt");
        ASSERT_TRUE(script.ok()) << script.error();
        input.playScript(std::move(script.value()));
    }

    std::vector<std::string> lines;
};

TEST_F(AppEventsTest, ScriptedAppEventsReachTheServicesThenTheGameAndLeavingLetsGo) {
    play("frame 0 touch down 1 50% 50%\n"
         "frame 0 key down Space\n"
         "frame 2 app will-enter-background\n"
         "frame 2 app did-enter-background\n"
         "frame 4 app did-enter-foreground\n"
         "frame 5 app low-memory\n");
    step(2);
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_TRUE(input.keyHeld("Space"));
    EXPECT_TRUE(lines.empty());
    step();
    EXPECT_EQ(lines, (std::vector<std::string>{"service will-enter-background", "game will-enter-background",
                                               "service did-enter-background", "game did-enter-background"}));
    // The finger is taken away (no drop, no tap), the key let go, in the frame the app left.
    ASSERT_EQ(input.touchCount(), 1);
    EXPECT_EQ(input.touches()[0].phase, TouchPhase::Canceled);
    EXPECT_TRUE(input.keyWentUp("Space"));
    lines.clear();
    step(3);
    EXPECT_EQ(lines, (std::vector<std::string>{"service did-enter-foreground", "game did-enter-foreground",
                                               "service low-memory", "game low-memory"}));
    EXPECT_EQ(input.touchCount(), 0);
    EXPECT_EQ(input.appEventCount(), 4);
}

TEST_F(AppEventsTest, APauseStopsGameTimeFixedStepsAndRoutinesFromTheFrameOfTheEvent) {
    auto* probe = engine.createObject("Probe")->addComponent<PauseProbe>();
    (void)engine.appEvents.add([this](AppEvent e) {
        if (isAppLeave(e)) {
            engine.setPaused(true);
        }
    });
    step(30);
    const double time = engine.clock().timePrecise();
    const int fixed = probe->fixedSteps;
    const int frames = probe->routineFrames;
    EXPECT_GT(fixed, 20);
    EXPECT_GT(frames, 25);
    input.injectAppEvent(AppEvent::FocusLost);
    step(30);
    EXPECT_TRUE(engine.isPaused());
    // Paused in the input step: not even the frame of the event ran game time.
    EXPECT_DOUBLE_EQ(engine.clock().timePrecise(), time);
    EXPECT_EQ(engine.clock().deltaTime(), 0.0f);
    EXPECT_EQ(probe->fixedSteps, fixed);
    EXPECT_EQ(probe->routineFrames, frames);
    EXPECT_GT(engine.clock().unscaledTimePrecise(), time + 0.4);
    // The game's own time scale is kept for when it resumes.
    engine.clock().setTimeScale(0.5f);
    engine.setPaused(false);
    step(30);
    EXPECT_NEAR(engine.clock().timePrecise(), time + 0.25, 1e-4);
    EXPECT_GT(probe->fixedSteps, fixed + 10);
    EXPECT_EQ(probe->routineFrames, frames + 30);
}

} // namespace
} // namespace qv::test
