#pragma once

#include "platform/core/handle.h"
#include "platform/routine/routine.h"

#include <functional>
#include <memory>
#include <vector>

namespace qv {

class Clock;
class Component;

/// One started routine: its owner and the chain of nested routines it is running.
struct RoutineTask {
    uint64_t id = 0;
    Handle owner;
    Routine root;
    std::coroutine_handle<Routine::promise_type> current; // innermost running routine
    bool running = false;
    bool cancelled = false;
};

/// Resumes routines and delayed calls once a frame, after `update`.
class RoutineScheduler {
public:
    explicit RoutineScheduler(const Clock& clock) : m_clock(&clock) {}
    ~RoutineScheduler();

    RoutineHandle start(Component& owner, Routine routine);
    void stop(RoutineHandle handle);
    /// Ends every routine of the owner (destroyed, deactivated, or asked to stop all).
    void stopAll(Handle owner);
    void invoke(Component& owner, std::function<void()> fn, float seconds);
    void cancelInvokes(Handle owner);

    /// Resumes every routine whose wait is over, then runs due calls. `isLive` says whether an
    /// owner may run now (alive, active); a dead owner's routines are dropped.
    void step(const std::function<bool(Handle)>& canRun);

    [[nodiscard]] size_t routineCount() const;
    [[nodiscard]] bool isRunning(RoutineHandle handle) const;
    [[nodiscard]] const Clock& clock() const { return *m_clock; }

private:
    bool ready(const RoutineWait& wait) const;
    void resume(RoutineTask& task);
    void reap();

    struct Delayed {
        Handle owner;
        double due;
        std::function<void()> fn;
        bool cancelled = false;
    };

    const Clock* m_clock;
    std::vector<std::unique_ptr<RoutineTask>> m_tasks;
    std::vector<Delayed> m_delayed;
    uint64_t m_nextId = 0;
    int m_stepping = 0;
};

/// The scheduler awaitables talk to; set by the engine that owns it.
RoutineScheduler*& currentRoutineScheduler();

} // namespace qv
