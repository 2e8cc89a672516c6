#pragma once

#include <cstdint>

namespace qv {

/// Slack when a moment of game time is compared with a due time. Frame times and delays are
/// floats summed in double, so 5 frames of 0.02f fall a few nanoseconds short of 0.1f: without
/// slack a 0.1 s wait at 50 frames a second would end a frame late.
constexpr double kTimeEpsilon = 1e-6;

/// The engine's time. Game time runs at `timeScale` (0 freezes it, along with fixed steps and
/// every wait of a timed routine); unscaled time always follows the frame time.
class Clock {
public:
    /// Seconds of scaled game time this frame.
    [[nodiscard]] float deltaTime() const { return m_delta; }
    [[nodiscard]] float unscaledDeltaTime() const { return m_unscaledDelta; }
    /// Seconds of game time since the engine started.
    [[nodiscard]] float time() const { return static_cast<float>(m_time); }
    [[nodiscard]] double timePrecise() const { return m_time; }
    [[nodiscard]] float unscaledTime() const { return static_cast<float>(m_unscaledTime); }
    [[nodiscard]] double unscaledTimePrecise() const { return m_unscaledTime; }
    [[nodiscard]] float timeScale() const { return m_timeScale; }
    void setTimeScale(float scale) { m_timeScale = scale < 0.0f ? 0.0f : scale; }
    /// A paused clock runs no game time whatever the time scale (the app in the background): the
    /// game's own time scale is kept for when it resumes. Unscaled time still runs.
    [[nodiscard]] bool isPaused() const { return m_paused; }
    void setPaused(bool paused) { m_paused = paused; }
    /// Takes back the game time of the frame begun last (a pause that comes with the frame's input,
    /// before anything read the frame's time).
    void withdrawFrame() {
        m_time -= m_delta;
        m_delta = 0.0f;
    }
    /// The fixed physics step: 50 Hz.
    [[nodiscard]] float fixedDeltaTime() const { return m_fixedDelta; }
    [[nodiscard]] int64_t frameCount() const { return m_frame; }
    /// Longest frame time counted, so a stall does not run a burst of catch-up steps.
    [[nodiscard]] float maximumDeltaTime() const { return m_maxDelta; }

    /// Starts a frame of `unscaledSeconds`.
    void advance(float unscaledSeconds) {
        if (unscaledSeconds < 0.0f) {
            unscaledSeconds = 0.0f;
        }
        if (unscaledSeconds > m_maxDelta) {
            unscaledSeconds = m_maxDelta;
        }
        ++m_frame;
        m_unscaledDelta = unscaledSeconds;
        m_delta = m_paused ? 0.0f : unscaledSeconds * m_timeScale;
        m_unscaledTime += unscaledSeconds;
        m_time += m_delta;
    }

private:
    float m_delta = 0.0f;
    float m_unscaledDelta = 0.0f;
    double m_time = 0.0;
    double m_unscaledTime = 0.0;
    float m_timeScale = 1.0f;
    bool m_paused = false;
    float m_fixedDelta = 0.02f;
    float m_maxDelta = 1.0f / 3.0f;
    int64_t m_frame = 0;
};

} // namespace qv
