/*
 * Keeps one note in the outbox per round in play, opened at the start and closed at the end; m_key
 * is empty whenever no note is open.
 */
#include "telemetry/round_in_play.h"

#include "platform/outbox/outbox_service.h"
#include "platform/scene/engine.h"
#include "telemetry/research_sharing.h"

#include <chrono>
#include <cstdint>

namespace qv::telemetry {
namespace {

double secondsSinceEpoch() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

} // namespace

void RoundInPlay::begin(Engine& engine) {
    // Comes before the sharing test, so an open note is closed even after sharing was switched
    // off.
    end(engine);
    auto* outbox = engine.service<OutboxService>();
    if (outbox == nullptr || !isResearchSharingEnabled()) {
        return;
    }
    static uint64_t s_rounds = 0;
    const double now = secondsSinceEpoch();
    // The counter separates rounds begun within one millisecond: the first one, at 12.5 s, gets
    // "round-12500-1".
    std::string key =
        "round-" + std::to_string(static_cast<int64_t>(now * 1000.0)) + "-" + std::to_string(++s_rounds);
    // A failure has been logged by the outbox; the round plays on without a note.
    if (outbox->store().openRound(key, now)) {
        m_key = std::move(key);
    }
}

void RoundInPlay::end(Engine& engine) {
    if (m_key.empty()) {
        return;
    }
    if (auto* outbox = engine.service<OutboxService>()) {
        (void)outbox->store().closeRound(m_key);
    }
    m_key.clear();
}

} // namespace qv::telemetry
