#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/component.h"
#include "telemetry/dataquarvel.h"

namespace qv::telemetry {

/// The uploader of a level scene. It hands finished rounds to the engine's `TelemetryUploader`,
/// which keeps them in the outbox until the research endpoint has taken them.
///
/// A round is copied out of the shared record when it is handed over, which is the moment the
/// round ends: the delayed send after a correct dock carries the round that ended, never values
/// the next round has already written.
class SendDB : public Component {
public:
    /// The shared round record (never null).
    Dataquarvel* dataquarvel = &Dataquarvel::Shared();
    /// Scene-authored: false sends nothing from this scene.
    bool DATABASE_is_ON = true;

    static void reflect(ComponentBuilder<SendDB>& b);

    /// The time-out's upload: the record as it is now, due at once.
    void SendToDataBase();
    /// Queues the record as it is now, due `delaySeconds` later. Nothing when `DATABASE_is_ON` is
    /// false or the player switched sharing off; a warning when no uploader is installed.
    void PostData(double delaySeconds);
};

} // namespace qv::telemetry
