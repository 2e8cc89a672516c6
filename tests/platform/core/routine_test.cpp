// Timed routines: waits in game and real time, nesting, stopping, and the owner's lifetime.

#include "core_test_support.h"

#include "platform/routine/routine.h"

namespace qv::test {

/// A component whose bindable operations routines and delayed calls can name.
class RoutineHost : public Component {
public:
    int pings = 0;
    static void reflect(ComponentBuilder<RoutineHost>& b) {
        b.op("Ping", &RoutineHost::Ping).op("PingBy", &RoutineHost::PingBy);
    }
    void Ping() {
        ++pings;
        Journal::add("Ping");
    }
    // Takes an argument, unlike Ping, so that a delayed call by name alone has something to
    // refuse.
    void PingBy(int n) { pings += n; }
};

QV_REGISTER_COMPONENT(RoutineHost);

namespace {

/// What a routine saw, kept alive outside its frame.
struct Seen {
    std::vector<int64_t> resumedAt; // frame numbers
    // Set right after a wait, so it stays false when the routine is ended while suspended.
    bool resumed = false;
    bool finished = false;
    int framesDestroyed = 0;
};

/// Counts the destruction of the routine frame that holds it.
struct FrameGuard {
    std::shared_ptr<Seen> seen;
    // Runs both when a routine reaches its end and when its suspended frame is destroyed, so one
    // count covers both ways out.
    ~FrameGuard() { ++seen->framesDestroyed; }
};

int64_t frameNow() { return Engine::current().clock().frameCount(); }

// The shared pointer is taken by value because the coroutine frame then owns a copy; a reference
// could dangle across the wait.
Routine waitSeconds(std::shared_ptr<Seen> seen, float seconds) {
    FrameGuard guard{seen};
    co_await wait(seconds);
    seen->resumed = true;
    seen->resumedAt.push_back(frameNow());
    seen->finished = true;
}

Routine waitReal(std::shared_ptr<Seen> seen, float seconds) {
    co_await waitRealtime(seconds);
    seen->resumedAt.push_back(frameNow());
    seen->finished = true;
}

Routine everyFrame(std::shared_ptr<Seen> seen, int times) {
    for (int i = 0; i < times; ++i) {
        co_await nextFrame();
        seen->resumedAt.push_back(frameNow());
    }
    seen->finished = true;
}

// Waits on the same flag twice, clearing it in between so that the second wait cannot pass on the
// old value.
Routine untilFlag(std::shared_ptr<Seen> seen, std::shared_ptr<bool> flag) {
    // A capture that needs destruction: the predicate is named (see `until`).
    auto raised = [flag] { return *flag; };
    co_await until(raised);
    seen->resumedAt.push_back(frameNow());
    // The raw pointer stays valid through the second wait because the frame still holds the shared
    // pointer it came from.
    bool* raw = flag.get();
    *raw = false;
    co_await until([raw] { return *raw; }); // trivially destructible captures may be a temporary
    seen->resumedAt.push_back(frameNow());
    seen->finished = true;
}

// The name is a by-value parameter too, since it is read again after each wait.
Routine child(std::shared_ptr<Seen> seen, std::string name) {
    Journal::add(name + " begins");
    co_await nextFrame();
    Journal::add(name + " after a frame");
    co_await wait(0.25f);
    Journal::add(name + " ends");
    seen->resumedAt.push_back(frameNow());
}

Routine parent(std::shared_ptr<Seen> seen) {
    Journal::add("parent begins");
    co_await child(seen, "child");
    Journal::add("parent after child");
    // Kept in a variable so that the same routine can be awaited twice; its journal lines must
    // still appear once.
    Routine second = child(seen, "second");
    co_await second;
    co_await second; // awaiting a finished routine goes straight on
    Journal::add("parent ends");
    seen->finished = true;
}

// Adds a third level of nesting. The guard sits in this outermost frame alone, so its count is 1
// however many children ran.
Routine grandparent(std::shared_ptr<Seen> seen) {
    FrameGuard guard{seen};
    co_await parent(seen);
    seen->resumed = true;
}

// The handle exists only once startRoutine has returned, so it comes through a shared slot. The
// first wait gives the test time to fill that slot before it is read.
Routine stopsItself(std::shared_ptr<Seen> seen, std::shared_ptr<RoutineHandle> self) {
    co_await nextFrame();
    Engine::current().routines().stop(*self);
    seen->resumedAt.push_back(frameNow()); // runs on to the next wait
    co_await nextFrame();
    seen->resumed = true;
}

class RoutineTest : public EngineTest {
public:
    // Uses the engine the fixture holds at the time of the call, so a test that replaces the
    // engine has to ask for a new host.
    RoutineHost* host(const std::string& name = "host") {
        return engine->createObject(name)->addComponent<RoutineHost>();
    }
};

TEST_F(RoutineTest, WaitsResumeOnTheRightFrame) {
    struct Case {
        const char* name;
        std::function<Routine(std::shared_ptr<Seen>)> make;
        float dt;
        std::vector<int64_t> framesAfterStart; // resume frames relative to the start frame
    };
    // Steps of 0.125 s are exact in binary, so four of them make exactly 0.5 s and the expected
    // frame does not hang on rounding. Waits of 0 and 0.01 s both resume one frame later, as a
    // wait never goes straight on.
    const Case cases[] = {
        {"wait 0.5 s at 0.125 s a frame", [](auto s) { return waitSeconds(s, 0.5f); }, 0.125f, {4}},
        {"wait 0 waits one frame", [](auto s) { return waitSeconds(s, 0.0f); }, 0.125f, {1}},
        {"wait shorter than a frame", [](auto s) { return waitSeconds(s, 0.01f); }, 0.125f, {1}},
        {"wait realtime 0.25 s", [](auto s) { return waitReal(s, 0.25f); }, 0.125f, {2}},
        {"three next frames", [](auto s) { return everyFrame(s, 3); }, 0.02f, {1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_unique<Engine>();
        RoutineHost* h = host();
        // Starting after a first frame makes the start frame differ from zero, which is why the
        // results are compared relative to it: a start in frame 1 and a resume in frame 5 give 4.
        engine->frame(c.dt);
        auto seen = std::make_shared<Seen>();
        const int64_t start = frameNow();
        RoutineHandle handle = h->startRoutine(c.make(seen));
        EXPECT_TRUE(handle.valid());
        // Eight frames go beyond the longest case, so a second resume would show up as an extra
        // entry.
        for (int i = 0; i < 8; ++i) {
            engine->frame(c.dt);
        }
        std::vector<int64_t> relative;
        for (int64_t f : seen->resumedAt) {
            relative.push_back(f - start);
        }
        EXPECT_EQ(relative, c.framesAfterStart);
        EXPECT_TRUE(seen->finished);
        EXPECT_FALSE(engine->routines().isRunning(handle));
        EXPECT_EQ(engine->routines().routineCount(), 0u);
    }
}

TEST_F(RoutineTest, UntilResumesInTheFirstStepItHolds) {
    RoutineHost* h = host();
    auto seen = std::make_shared<Seen>();
    auto flag = std::make_shared<bool>(false);
    // The flag is false in frames 1 and 2 and raised before frame 3, where the first wait ends.
    // The routine then clears it, so frame 4 passes without effect and the second wait ends in
    // frame 5.
    h->startRoutine(untilFlag(seen, flag));
    engine->frame(0.02f);
    engine->frame(0.02f);
    EXPECT_TRUE(seen->resumedAt.empty());
    *flag = true;
    engine->frame(0.02f);
    EXPECT_EQ(seen->resumedAt, (std::vector<int64_t>{3}));
    engine->frame(0.02f);
    *flag = true;
    engine->frame(0.02f);
    EXPECT_EQ(seen->resumedAt, (std::vector<int64_t>{3, 5}));
    EXPECT_TRUE(seen->finished);
    // The frame's parameter and the named predicate each held a copy; only the test's own pointer
    // is left.
    EXPECT_EQ(flag.use_count(), 1) << "the finished routine let go of its predicate";
}

TEST_F(RoutineTest, NestedRoutinesRunToTheirEndInsideTheAwaitingOne) {
    RoutineHost* h = host();
    auto seen = std::make_shared<Seen>();
    h->startRoutine(grandparent(seen));
    for (int i = 0; i < 12; ++i) {
        engine->frame(0.125f);
    }
    const std::vector<std::string> expected = {
        "parent begins", "child begins",         "child after a frame", "child ends", "parent after child",
        "second begins", "second after a frame", "second ends",         "parent ends"};
    EXPECT_EQ(Journal::lines(), expected);
    // child: start frame 0, next frame 1, 0.25 s later frame 3; second: 4, 6.
    EXPECT_EQ(seen->resumedAt, (std::vector<int64_t>{3, 6}));
    EXPECT_TRUE(seen->finished);
    EXPECT_TRUE(seen->resumed);
    EXPECT_EQ(seen->framesDestroyed, 1);
}

TEST_F(RoutineTest, NestedRoutineStoppedMidWaitFreesEveryFrame) {
    RoutineHost* h = host();
    auto seen = std::make_shared<Seen>();
    RoutineHandle r = h->startRoutine(grandparent(seen));
    engine->frame(0.125f);
    engine->frame(0.125f); // inside child's 0.25 s wait
    // The test holds only the outermost handle, while the routine actually suspended is two levels
    // further in. The count is read before another frame runs, so the stop itself has to free the
    // outer frame.
    h->stopRoutine(r);
    EXPECT_EQ(seen->framesDestroyed, 1);
    for (int i = 0; i < 10; ++i) {
        engine->frame(0.125f);
    }
    EXPECT_FALSE(seen->finished);
    // The child would have resumed in frame 3; the journal ending here shows that it went down
    // with its parents.
    EXPECT_EQ(Journal::lines().back(), "child after a frame");
}

// One way for a routine to end. The callback gets the engine, the owner and the handle, and uses
// whichever its case needs.
struct EndCase {
    const char* name;
    std::function<void(Engine&, RoutineHost&, RoutineHandle)> end;
};

TEST_F(RoutineTest, RoutinesEndWithoutResumingWhenStoppedOrTheirOwnerGoes) {
    const EndCase cases[] = {
        {"stop by handle", [](Engine&, RoutineHost& h, RoutineHandle r) { h.stopRoutine(r); }},
        {"stop all", [](Engine&, RoutineHost& h, RoutineHandle) { h.stopAllRoutines(); }},
        {"owner object destroyed",
         [](Engine& e, RoutineHost& h, RoutineHandle) { e.destroy(&h.gameObject()); }},
        {"owner component destroyed", [](Engine& e, RoutineHost& h, RoutineHandle) { e.destroy(&h); }},
        {"owner destroyed now",
         [](Engine& e, RoutineHost& h, RoutineHandle) { e.destroyImmediate(&h.gameObject()); }},
        {"owner deactivated",
         [](Engine&, RoutineHost& h, RoutineHandle) { h.gameObject().setActive(false); }},
        {"owner's parent deactivated",
         [](Engine&, RoutineHost& h, RoutineHandle) {
             h.transform().parent()->gameObject().setActive(false);
         }},
        {"scene unloaded", [](Engine& e, RoutineHost&, RoutineHandle) { e.createEmptyScene("Next"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        engine = std::make_unique<Engine>();
        // The parent exists for the case that switches the host off through the hierarchy instead
        // of directly.
        GameObject* top = engine->createObject("top");
        RoutineHost* h = engine->createObject("host", &top->transform())->addComponent<RoutineHost>();
        auto seen = std::make_shared<Seen>();
        auto other = std::make_shared<Seen>();
        // The wait takes about five frames of 0.02 s. The case ends it after one frame, and the
        // ten that follow run well past the time it was due.
        RoutineHandle r = h->startRoutine(waitSeconds(seen, 0.1f));
        // The bystander waits just as long under another owner, which shows that ending one
        // owner's routines leaves the rest alone. Unloading the scene takes its owner too, so that
        // case expects the opposite.
        RoutineHandle keeps = engine->createObject("bystander")
                                  ->addComponent<RoutineHost>()
                                  ->startRoutine(waitSeconds(other, 0.1f));
        engine->frame(0.02f);
        // Without this check a routine that never started would pass the test below for not
        // resuming.
        ASSERT_TRUE(engine->routines().isRunning(r));

        c.end(*engine, *h, r);
        for (int i = 0; i < 10; ++i) {
            engine->frame(0.02f);
        }
        EXPECT_FALSE(seen->resumed) << "a routine never resumes after its end";
        // Read ten frames after the end, so this shows that the frame was freed exactly once, not
        // at what moment.
        EXPECT_EQ(seen->framesDestroyed, 1) << "its frame is freed";
        EXPECT_FALSE(engine->routines().isRunning(r));
        // The name is a plain character pointer; without the string, the comparison would be
        // between addresses.
        if (std::string(c.name) != "scene unloaded") {
            EXPECT_TRUE(other->resumed) << "other routines run on";
        } else {
            EXPECT_FALSE(other->resumed);
        }
        (void)keeps;
        if (std::string(c.name).find("deactivated") != std::string::npos) {
            // Coming back does not revive an ended routine.
            h->gameObject().setActive(true);
            // One case switched off the host and the other its parent, so both are switched on to
            // make the host active again in either.
            top->setActive(true);
            for (int i = 0; i < 10; ++i) {
                engine->frame(0.02f);
            }
            EXPECT_FALSE(seen->resumed);
        }
    }
}

TEST_F(RoutineTest, ARoutineThatStopsItselfRunsOnlyToItsNextWait) {
    RoutineHost* h = host();
    auto seen = std::make_shared<Seen>();
    auto self = std::make_shared<RoutineHandle>();
    *self = h->startRoutine(stopsItself(seen, self));
    for (int i = 0; i < 5; ++i) {
        engine->frame(0.02f);
    }
    // The single entry comes from the line after the stop, which still ran; the wait after it
    // never returned.
    EXPECT_EQ(seen->resumedAt.size(), 1u);
    EXPECT_FALSE(seen->resumed);
    EXPECT_EQ(engine->routines().routineCount(), 0u);
}

TEST_F(RoutineTest, TimeScaleZeroFreezesGameTimeWaitsAndDelayedCalls) {
    RoutineHost* h = host();
    auto game = std::make_shared<Seen>();
    auto real = std::make_shared<Seen>();
    h->startRoutine(waitSeconds(game, 0.1f));
    h->startRoutine(waitReal(real, 0.1f));
    bool called = false;
    h->invoke([&called] { called = true; }, 0.1f);
    // Set after the waits and the call were started, so the scale has to act on time that is
    // already being counted.
    engine->clock().setTimeScale(0.0f);
    // Fifty frames of 0.02 s make one real second, ten times the 0.1 s that each of the three is
    // waiting for.
    for (int i = 0; i < 50; ++i) {
        engine->frame(0.02f);
    }
    EXPECT_FALSE(game->resumed);
    EXPECT_FALSE(called);
    EXPECT_TRUE(real->finished) << "real-time waits run on while the game is frozen";
    engine->clock().setTimeScale(1.0f);
    // Six frames give 0.12 s of game time, just past the 0.1 s the frozen waits still need in
    // full.
    for (int i = 0; i < 6; ++i) {
        engine->frame(0.02f);
    }
    EXPECT_TRUE(game->resumed);
    EXPECT_TRUE(called);
}

TEST_F(RoutineTest, DelayedCallsByFunctionAndByOperationName) {
    RoutineHost* h = host();
    std::vector<int64_t> calledAt;
    h->invoke([&] { calledAt.push_back(frameNow()); }, 0.1f);
    h->invoke("Ping", 0.05f);
    engine->frame(0.02f);
    // Only 0.04 s have passed by now, short of the 0.05 s delay.
    engine->frame(0.02f);
    EXPECT_EQ(h->pings, 0);
    engine->frame(0.02f); // 0.06 s
    EXPECT_EQ(h->pings, 1);
    for (int i = 0; i < 3; ++i) {
        engine->frame(0.02f);
    }
    // The 0.1 s delay is reached in frame 5, at 5 * 0.02 s; the sixth frame shows that the call
    // does not repeat.
    EXPECT_EQ(calledAt, (std::vector<int64_t>{5}));
    EXPECT_EQ(h->pings, 1) << "each call runs once";

    LogCapture log;
    h->invoke("Nope", 0.0f);
    h->invoke("PingBy", 0.0f); // takes an argument: cannot be called by name alone
    // No frame has run since the two calls, so a bad name is reported when the call is requested,
    // not when it falls due.
    EXPECT_EQ(log.count(LogLevel::Error), 2);
    EXPECT_TRUE(log.contains("'Nope'"));

    // Calls of a component that goes, or is cancelled, never run.
    h->invoke("Ping", 0.05f);
    // The -1 is no possible frame number; if this call ran, the vector would grow to two entries.
    h->invoke([&] { calledAt.push_back(-1); }, 0.05f);
    h->cancelInvokes();
    RoutineHost* doomed = host("doomed");
    bool doomedCalled = false;
    doomed->invoke([&] { doomedCalled = true; }, 0.02f);
    // Destroyed before any frame runs, so the pending call never gets a chance to fall due on a
    // living owner.
    engine->destroy(&doomed->gameObject());
    for (int i = 0; i < 5; ++i) {
        engine->frame(0.02f);
    }
    EXPECT_EQ(h->pings, 1);
    EXPECT_EQ(calledAt.size(), 1u);
    EXPECT_FALSE(doomedCalled);
}

TEST_F(RoutineTest, StartOnAnInactiveObjectIsRefused) {
    RoutineHost* h = host();
    h->gameObject().setActive(false);
    auto seen = std::make_shared<Seen>();
    LogCapture log;
    // Even a wait of 0 s, which would be over after one frame, is not accepted while the owner is
    // inactive.
    RoutineHandle r = h->startRoutine(waitSeconds(seen, 0.0f));
    EXPECT_FALSE(r.valid());
    EXPECT_EQ(log.count(LogLevel::Warning), 1);
    EXPECT_EQ(seen.use_count(), 1) << "the refused routine's frame is freed at once";
}

} // namespace
} // namespace qv::test
