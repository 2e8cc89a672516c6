/*
 * Turns the shared round record into form fields at the moment of the call and passes them to the
 * engine's TelemetryUploader; SendToDataBase is PostData without a delay.
 */
#include "telemetry/send_db.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "telemetry/telemetry_uploader.h"

namespace qv::telemetry {

QV_REGISTER_COMPONENT(SendDB);

void SendDB::reflect(ComponentBuilder<SendDB>& b) {
    b.field("DATABASE_is_ON", &SendDB::DATABASE_is_ON).op("SendToDataBase", &SendDB::SendToDataBase);
}

void SendDB::SendToDataBase() { PostData(0.0); }

void SendDB::PostData(double delaySeconds) {
    if (!DATABASE_is_ON) {
        return;
    }
    auto* uploader = engine().service<TelemetryUploader>();
    if (uploader == nullptr) {
        logWarning("TELEMETRY: [SendDB] no uploader is installed; the round is not queued");
        return;
    }
    // Tested here because queueRound would answer with an error, while a player's choice is no
    // failure.
    if (!uploader->isSharingEnabled()) {
        return;
    }
    // A failure has been logged by the outbox already.
    (void)uploader->queueRound(toForm(*dataquarvel), delaySeconds);
}

} // namespace qv::telemetry
