#pragma once

#include <string>

namespace qv {
class Engine;
}

namespace qv::telemetry {

/// The outbox's note of the round being played, so that a round the app is killed in (a phone
/// kills apps in the background without a word) leaves a trace: the next start counts it as
/// interrupted (`telemetry status` shows the count) and sends nothing for it, since its record was
/// never finished. The recorder begins the note when a round starts and ends it when the round
/// ends or the recorder goes. Nothing is noted while research sharing is off or without an outbox.
class RoundInPlay {
public:
    RoundInPlay() = default;
    RoundInPlay(const RoundInPlay&) = delete;
    RoundInPlay& operator=(const RoundInPlay&) = delete;

    /// Notes a new round (ending the note of one still open).
    void begin(Engine& engine);
    /// Ends the note; nothing when none is open.
    void end(Engine& engine);
    [[nodiscard]] bool isOpen() const { return !m_key.empty(); }

private:
    std::string m_key;
};

} // namespace qv::telemetry
