/*
 * Runs timed coroutines and delayed calls against the game clock. A `co_await` on a wait function
 * leaves a `RoutineWait` in the promise of the innermost coroutine; `step` reads it through
 * `RoutineTask::current`, and `resume` continues that coroutine once `ready` agrees. Nested
 * routines move `current` down to the child and back up when it ends. Stopping only sets flags;
 * `reap` frees the frames later. The wait functions need `currentRoutineScheduler` to be set.
 */
#include "platform/routine/routine.h"

#include "platform/core/clock.h"
#include "platform/core/log.h"
#include "platform/routine/routine_scheduler.h"
#include "platform/scene/component.h"

#include <algorithm>
#include <exception>

namespace qv {

RoutineScheduler*& currentRoutineScheduler() {
    static RoutineScheduler* scheduler = nullptr;
    return scheduler;
}

namespace {
const Clock& schedulerClock() {
    RoutineScheduler* s = currentRoutineScheduler();
    QV_CHECK(s != nullptr, "a routine waited outside a running engine");
    return s->clock();
}
} // namespace

// A nested routine that ends hands control straight to its parent. `current` must move up first,
// or `step` would look for the parent's next wait in the finished child. A root has no
// continuation: the no-op handle returns control to `resume`, and the frame stays suspended at its
// end until its `Routine` destroys it.
std::coroutine_handle<>
Routine::promise_type::FinalAwaiter::await_suspend(std::coroutine_handle<promise_type> h) noexcept {
    promise_type& p = h.promise();
    if (p.continuation) {
        if (p.task) {
            p.task->current = std::coroutine_handle<promise_type>::from_address(p.continuation.address());
        }
        return p.continuation;
    }
    return std::noop_coroutine();
}

void Routine::promise_type::unhandled_exception() {
    logError("ROUTINE: [exception] a timed routine threw; routines must not throw");
    std::terminate();
}

// The child was created suspended; returning its handle starts it at once, without waiting for a
// step. It gets `task` so that deeper awaits can pass it on.
std::coroutine_handle<> Routine::Awaiter::suspendInto(RoutineTask* task,
                                                      std::coroutine_handle<> parent) noexcept {
    promise_type& cp = child.promise();
    cp.continuation = parent;
    cp.task = task;
    if (task) {
        task->current = child;
    }
    return child;
}

// The end is an absolute time, and the frame is kept so that even a zero wait lasts until the next
// frame. A wait(0.5) made at time 10.0 in frame 600 ends at 10.5: `ready` accepts it from frame
// 601 on, once the clock is within `kTimeEpsilon` of 10.5.
WaitAwaiter wait(float seconds) {
    const Clock& c = schedulerClock();
    RoutineWait w;
    w.kind = RoutineWait::Kind::Seconds;
    w.until = c.timePrecise() + static_cast<double>(seconds);
    w.frame = c.frameCount();
    return WaitAwaiter{std::move(w)};
}

WaitAwaiter waitRealtime(float seconds) {
    const Clock& c = schedulerClock();
    RoutineWait w;
    w.kind = RoutineWait::Kind::RealSeconds;
    w.until = c.unscaledTimePrecise() + static_cast<double>(seconds);
    w.frame = c.frameCount();
    return WaitAwaiter{std::move(w)};
}

WaitAwaiter nextFrame() {
    RoutineWait w;
    w.kind = RoutineWait::Kind::NextFrame;
    w.frame = schedulerClock().frameCount();
    return WaitAwaiter{std::move(w)};
}

// The flag is held by address and read again at each check. It is tested ahead of the frame count,
// so a true flag can end the wait within the same frame.
WaitAwaiter waitUnless(float seconds, const bool& cutShort) {
    const Clock* c = &schedulerClock();
    const double until = c->timePrecise() + static_cast<double>(seconds);
    const int64_t frame = c->frameCount();
    const bool* flag = &cutShort;
    // The seconds' test is the one `wait` makes, so that nobody hurrying changes no frame.
    return detail::untilPredicate([c, until, frame, flag] {
        return *flag || (c->frameCount() > frame && c->timePrecise() >= until - kTimeEpsilon);
    });
}

WaitAwaiter detail::untilPredicate(std::function<bool()> predicate) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Until;
    w.frame = schedulerClock().frameCount();
    w.predicate = std::move(predicate);
    return WaitAwaiter{std::move(w)};
}

// ---------------------------------------------------------------------------------------------

RoutineScheduler::~RoutineScheduler() {
    // Frames are destroyed with their tasks; nothing resumes any more.
    m_tasks.clear();
}

RoutineHandle RoutineScheduler::start(Component& owner, Routine routine) {
    if (!routine.valid() || routine.done()) {
        return {};
    }
    auto task = std::make_unique<RoutineTask>();
    task->id = ++m_nextId;
    task->owner = owner.handle();
    task->current = routine.handle();
    // Must be set before the first resume, since a nested `co_await` takes the task from this
    // promise.
    routine.handle().promise().task = task.get();
    task->root = std::move(routine);
    // The task lives on the heap, so this pointer survives growth of `m_tasks` when the routine
    // starts others during its first run.
    RoutineTask* raw = task.get();
    m_tasks.push_back(std::move(task));
    const RoutineHandle handle{raw->id};
    // Like any routine start, it runs at once up to its first wait.
    resume(*raw);
    reap();
    return handle;
}

void RoutineScheduler::resume(RoutineTask& task) {
    if (task.cancelled || task.root.done()) {
        return;
    }
    // The handle is copied because the run may change `current`. The old wait is cleared
    // beforehand, since the next one is written during the run and clearing afterwards could erase
    // it.
    auto leaf = task.current;
    leaf.promise().wait = RoutineWait{};
    task.running = true;
    leaf.resume();
    task.running = false;
}

void RoutineScheduler::stop(RoutineHandle handle) {
    for (auto& t : m_tasks) {
        if (t->id == handle.id) {
            t->cancelled = true;
        }
    }
    reap();
}

void RoutineScheduler::stopAll(Handle owner) {
    for (auto& t : m_tasks) {
        if (t->owner == owner) {
            t->cancelled = true;
        }
    }
    // Delayed calls are only flagged, and `step` erases them, because a call running in its loop
    // may lead here.
    for (auto& d : m_delayed) {
        if (d.owner == owner) {
            d.cancelled = true;
        }
    }
    reap();
}

void RoutineScheduler::invoke(Component& owner, std::function<void()> fn, float seconds) {
    m_delayed.push_back(Delayed{owner.handle(), m_clock->timePrecise() + seconds, std::move(fn)});
}

void RoutineScheduler::cancelInvokes(Handle owner) {
    for (auto& d : m_delayed) {
        if (d.owner == owner) {
            d.cancelled = true;
        }
    }
}

bool RoutineScheduler::ready(const RoutineWait& w) const {
    switch (w.kind) {
    case RoutineWait::Kind::None:
        return true;
    case RoutineWait::Kind::NextFrame:
        return m_clock->frameCount() > w.frame;
    case RoutineWait::Kind::Seconds:
        return m_clock->frameCount() > w.frame && m_clock->timePrecise() >= w.until - kTimeEpsilon;
    case RoutineWait::Kind::RealSeconds:
        return m_clock->frameCount() > w.frame && m_clock->unscaledTimePrecise() >= w.until - kTimeEpsilon;
    case RoutineWait::Kind::Until:
        return w.predicate && w.predicate();
    }
    return false;
}

void RoutineScheduler::step(const std::function<bool(Handle)>& canRun) {
    ++m_stepping;
    // Routines started during this loop have already run to their first wait and are left for the
    // next step. Indices stay valid because `reap` removes nothing while `m_stepping` is above
    // zero.
    const size_t count = m_tasks.size();
    for (size_t i = 0; i < count; ++i) {
        RoutineTask* task = m_tasks[i].get();
        if (task->cancelled || task->root.done()) {
            continue;
        }
        if (!handleTable().get(task->owner)) {
            task->cancelled = true;
            continue;
        }
        // The wait is kept but not prolonged: a seconds wait that runs out meanwhile is over as
        // soon as the owner may run again.
        if (!canRun(task->owner)) {
            continue;
        }
        if (ready(task->current.promise().wait)) {
            resume(*task);
        }
    }
    // Delayed calls: index loop, since a call may add more.
    for (size_t i = 0; i < m_delayed.size(); ++i) {
        if (m_delayed[i].cancelled || m_delayed[i].due > m_clock->timePrecise() + kTimeEpsilon) {
            continue;
        }
        // Flagged first so that it runs only once; the function is moved out because the call may
        // grow `m_delayed` and relocate its elements.
        m_delayed[i].cancelled = true;
        if (handleTable().get(m_delayed[i].owner)) {
            auto fn = std::move(m_delayed[i].fn);
            fn();
        }
    }
    std::erase_if(m_delayed, [](const Delayed& d) { return d.cancelled; });
    --m_stepping;
    reap();
}

void RoutineScheduler::reap() {
    // A routine that cancels itself (or its owner) is freed once it has suspended; while the
    // step loop walks the list, freeing waits for its end.
    if (m_stepping > 0) {
        return;
    }
    std::vector<std::unique_ptr<RoutineTask>> dead;
    for (auto& t : m_tasks) {
        if ((t->cancelled || t->root.done()) && !t->running) {
            dead.push_back(std::move(t));
        }
    }
    if (dead.empty()) {
        return;
    }
    // The emptied slots go before any frame is destroyed, so a destructor that calls `stop` meets
    // no null task.
    std::erase_if(m_tasks, [](const std::unique_ptr<RoutineTask>& t) { return !t; });
    // Destroying frames runs destructors of their locals, which may stop other routines.
    dead.clear();
}

size_t RoutineScheduler::routineCount() const {
    return static_cast<size_t>(std::count_if(m_tasks.begin(), m_tasks.end(),
                                             [](const auto& t) { return !t->cancelled && !t->root.done(); }));
}

bool RoutineScheduler::isRunning(RoutineHandle handle) const {
    for (const auto& t : m_tasks) {
        if (t->id == handle.id) {
            return !t->cancelled && !t->root.done();
        }
    }
    return false;
}

} // namespace qv
