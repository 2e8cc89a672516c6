#pragma once

#include "platform/outbox/outbox_store.h"
#include "platform/scene/service.h"

#include <utility>

namespace qv {

/// The telemetry outbox as an engine service: the app opens the store in the player's data
/// directory and installs it; game code reaches it with `engine.service<OutboxService>()`. The
/// service does no work of its own during a frame: delivery belongs to the telemetry's uploader.
class OutboxService : public Service {
public:
    explicit OutboxService(OutboxStore store) : m_store(std::move(store)) {}
    [[nodiscard]] OutboxStore& store() { return m_store; }
    /// The app leaving or ending commits the store to the disk (a failure is logged by the store).
    void appEvent(Engine& /*engine*/, AppEvent event) override {
        if (isAppLeave(event) || event == AppEvent::Terminating || event == AppEvent::LowMemory) {
            (void)m_store.commit();
        }
    }

private:
    OutboxStore m_store;
};

} // namespace qv
