/*
 * Counts the stays of each trigger contact under the other collider's packed handle: enter sets
 * the count to 0, stay raises it, and exit logs and erases it.
 */
#include "platform/physics/demo/trigger_zone_log.h"

#include "platform/core/log.h"
#include "platform/scene/game_object.h"

namespace qv {

void TriggerZoneLog::onTriggerEnter(Collider2D& other) {
    m_stays[other.handle().packed()] = 0;
    logInfo("PHYSICS: [" + gameObject().name() + "] enter " + other.gameObject().name());
}

void TriggerZoneLog::onTriggerStay(Collider2D& other) {
    int& n = m_stays[other.handle().packed()];
    // The increment comes first in the test, so stays that are not logged are counted too.
    if (n++ == 0 || logEveryStay) {
        logInfo("PHYSICS: [" + gameObject().name() + "] stay " + other.gameObject().name());
    }
}

void TriggerZoneLog::onTriggerExit(Collider2D& other) {
    const uint64_t key = other.handle().packed();
    // An exit with no recorded enter or stay reports 0 stays.
    const int n = m_stays.count(key) ? m_stays[key] : 0;
    m_stays.erase(key);
    logInfo("PHYSICS: [" + gameObject().name() + "] exit " + other.gameObject().name() + " after " +
            std::to_string(n) + " stays");
}

void TriggerZoneLog::reflect(ComponentBuilder<TriggerZoneLog>& b) {
    b.field("logEveryStay", &TriggerZoneLog::logEveryStay);
}

QV_REGISTER_COMPONENT(TriggerZoneLog);

} // namespace qv
