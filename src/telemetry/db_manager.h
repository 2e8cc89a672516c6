#pragma once

#include "platform/data/component_builder.h"
#include "platform/scene/singleton.h"

namespace qv::telemetry {

/// The delayed sender after a correct dock: one for the whole run, on an object of a scene loaded
/// before the first level; it survives scene loads (a later copy destroys its own object).
class DBManager : public SingletonComponent<DBManager> {
public:
    /// The surviving manager, or nullptr.
    [[nodiscard]] static DBManager* Instance() { return instance(); }

    static void reflect(ComponentBuilder<DBManager>& b);
    void onCreate() override;

    /// For scene bindings: `waitAndSend()`.
    void SendDataToDatabaseFromManager();
    /// Called by the correct-dock sequence right after the recorder's round end: the active
    /// scene's uploader (`SendDB`) queues the record as it is now, due three seconds later
    /// (`TelemetryUploader::kDelayAfterDock`). The wait is kept by the outbox, so a round survives
    /// the game being closed within those seconds. No uploader in the active scene: nothing is sent
    /// (a plain log line says so).
    void waitAndSend();
};

} // namespace qv::telemetry
