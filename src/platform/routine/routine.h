#pragma once

#include <coroutine>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

namespace qv {

class RoutineScheduler;
struct RoutineTask;

/// What a suspended routine waits for.
struct RoutineWait {
    enum class Kind { None, Seconds, RealSeconds, NextFrame, Until };
    Kind kind = Kind::None;
    double until = 0.0; // game or unscaled time at which a seconds wait ends
    int64_t frame = 0;  // frame in which a next-frame wait was made
    std::function<bool()> predicate;
};

/// A timed routine: a C++20 coroutine that the engine resumes after its waits. Move-only; owns
/// its coroutine frame, so destroying it cancels the routine. Start it with
/// `Component::startRoutine`, or `co_await` it inside another routine to run it to its end.
/// Coroutine parameters are taken by value, and handles are fetched again after every wait.
class [[nodiscard]] Routine {
public:
    struct promise_type {
        RoutineWait wait;
        RoutineTask* task = nullptr;
        std::coroutine_handle<> continuation;

        Routine get_return_object() {
            return Routine(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        struct FinalAwaiter {
            bool await_ready() noexcept { return false; }
            std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept;
            void await_resume() noexcept {}
        };
        FinalAwaiter final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine() = default;
    explicit Routine(Handle h) : m_handle(h) {}
    Routine(Routine&& o) noexcept : m_handle(std::exchange(o.m_handle, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            reset();
            m_handle = std::exchange(o.m_handle, {});
        }
        return *this;
    }
    Routine(const Routine&) = delete;
    Routine& operator=(const Routine&) = delete;
    ~Routine() { reset(); }

    [[nodiscard]] bool valid() const { return static_cast<bool>(m_handle); }
    [[nodiscard]] bool done() const { return !m_handle || m_handle.done(); }
    [[nodiscard]] Handle handle() const { return m_handle; }

    /// Awaiting a routine runs it inside the awaiting one until it ends.
    struct Awaiter {
        Handle child;
        bool await_ready() const noexcept { return !child || child.done(); }
        template <class P> std::coroutine_handle<> await_suspend(std::coroutine_handle<P> parent) noexcept {
            return suspendInto(parent.promise().task, parent);
        }
        void await_resume() const noexcept {}
        std::coroutine_handle<> suspendInto(RoutineTask* task, std::coroutine_handle<> parent) noexcept;
    };
    Awaiter operator co_await() const& noexcept { return Awaiter{m_handle}; }
    Awaiter operator co_await() const&& noexcept { return Awaiter{m_handle}; }

private:
    void reset() {
        if (m_handle) {
            m_handle.destroy();
            m_handle = {};
        }
    }
    Handle m_handle;
};

/// Identifies a started routine; zero is none.
struct RoutineHandle {
    uint64_t id = 0;
    [[nodiscard]] bool valid() const { return id != 0; }
    bool operator==(const RoutineHandle&) const = default;
};

/// Awaitables of a routine. Seconds are game time (scaled: a time scale of 0 freezes them).
struct WaitAwaiter {
    RoutineWait wait;
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) noexcept {
        h.promise().wait = std::move(wait);
    }
    void await_resume() const noexcept {}
};

/// Resumes on the first frame at which `seconds` of game time have passed (at least the next frame).
[[nodiscard]] WaitAwaiter wait(float seconds);
/// As `wait`, in unscaled time: runs on while the game is frozen.
[[nodiscard]] WaitAwaiter waitRealtime(float seconds);
/// Resumes in the next frame's routine step.
[[nodiscard]] WaitAwaiter nextFrame();
/// As `wait`, but also resumes at the first routine step at which `cutShort` reads true (a player
/// hurrying a sequence on). `cutShort` must outlive the wait: a member of the routine's owner.
[[nodiscard]] WaitAwaiter waitUnless(float seconds, const bool& cutShort);
namespace detail {
WaitAwaiter untilPredicate(std::function<bool()> predicate);

// g++ 12 destroys a lambda temporary that appears in a co_await operand twice, so
// `co_await until([flag] { return *flag; })` with a shared_ptr (or string, vector...) capture
// frees it twice. Captures that need no destruction (this, Refs, numbers, pointers) are safe.
#if defined(__GNUC__) && !defined(__clang__)
inline constexpr bool kTemporaryLambdaInAwaitIsSafe = false;
#else
inline constexpr bool kTemporaryLambdaInAwaitIsSafe = true;
#endif
} // namespace detail

/// Resumes in the first routine step in which `predicate` holds (checked every frame). A
/// predicate whose captures need destruction must be a named value, not a temporary:
///     auto ready = [flag] { return *flag; };
///     co_await until(ready);
template <class Predicate> [[nodiscard]] WaitAwaiter until(Predicate&& predicate) {
    static_assert(detail::kTemporaryLambdaInAwaitIsSafe || std::is_lvalue_reference_v<Predicate> ||
                      std::is_trivially_destructible_v<std::remove_cvref_t<Predicate>>,
                  "until(): this compiler destroys a temporary predicate in a co_await twice; name the "
                  "predicate first (auto ready = [...] { ... }; co_await until(ready);)");
    return detail::untilPredicate(std::function<bool()>(std::forward<Predicate>(predicate)));
}

} // namespace qv
