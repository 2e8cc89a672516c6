#pragma once

#include "platform/prefs/prefs_store.h"
#include "platform/scene/service.h"

#include <string>
#include <string_view>

namespace qv {

/// The engine's preference store as a service, so that game code reaches it through `Prefs`.
class PrefsService : public Service {
public:
    explicit PrefsService(PrefsStore store) : m_store(std::move(store)) {}
    [[nodiscard]] PrefsStore& store() { return m_store; }
    /// The app leaving or ending commits the store to the disk (a failure is logged by the store).
    void appEvent(Engine& /*engine*/, AppEvent event) override {
        if (isAppLeave(event) || event == AppEvent::Terminating || event == AppEvent::LowMemory) {
            (void)m_store.commit();
        }
    }

private:
    PrefsStore m_store;
};

/// The player's preferences of the running engine. Writes are committed before they return; a
/// failed write has been logged already, so its status may be ignored. Without a store service
/// the engine gets an in-memory one (and a warning), so nothing persists.
namespace Prefs {
[[nodiscard]] PrefsStore& store();
[[nodiscard]] int getInt(std::string_view key, int defaultValue = 0);
[[nodiscard]] float getFloat(std::string_view key, float defaultValue = 0.0f);
[[nodiscard]] std::string getString(std::string_view key, std::string_view defaultValue = {});
void setInt(std::string_view key, int value);
void setFloat(std::string_view key, float value);
void setString(std::string_view key, std::string_view value);
[[nodiscard]] bool hasKey(std::string_view key);
void deleteKey(std::string_view key);
void deleteAll();
} // namespace Prefs

} // namespace qv
