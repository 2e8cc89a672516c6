/*
 * Passes a finished round on to the active scene's SendDB, which is looked up on each call, so the
 * manager holds no pointer to an object that a scene change could destroy.
 */
#include "telemetry/db_manager.h"

#include "platform/core/log.h"
#include "telemetry/send_db.h"
#include "telemetry/telemetry_uploader.h"

namespace qv::telemetry {

QV_REGISTER_COMPONENT(DBManager);

void DBManager::reflect(ComponentBuilder<DBManager>& b) {
    b.op("SendDataToDatabaseFromManager", &DBManager::SendDataToDatabaseFromManager);
}

void DBManager::onCreate() { (void)claimInstance(); }

void DBManager::SendDataToDatabaseFromManager() { waitAndSend(); }

void DBManager::waitAndSend() {
    SendDB* sender = engine().findObjectOfType<SendDB>();
    if (sender == nullptr) {
        logInfo("TELEMETRY: [DBManager] no SendDB in the active scene; this docked round is not queued");
        return;
    }
    sender->PostData(TelemetryUploader::kDelayAfterDock);
}

} // namespace qv::telemetry
