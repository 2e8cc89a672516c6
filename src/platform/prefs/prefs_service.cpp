/*
 * Lets game code use preferences through free functions that forward to the store of the current
 * engine. Each call looks the store up again through store(), so an engine must be current.
 */
#include "platform/prefs/prefs_service.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"

namespace qv::Prefs {

// The fallback is registered as a service, so later calls find it: the warning comes once per
// engine and values last as long as that service. The reference belongs to the service, so don't
// keep it beyond the engine.
PrefsStore& store() {
    Engine& engine = Engine::current();
    if (auto* service = engine.service<PrefsService>()) {
        return service->store();
    }
    logWarning("PREFS: [engine] no preference store was set up; using one in memory");
    auto memory = PrefsStore::openInMemory();
    QV_CHECK(memory.ok(), "an in-memory preference store could not be made");
    return engine.addService(std::make_unique<PrefsService>(std::move(memory.value()))).store();
}

int getInt(std::string_view key, int defaultValue) { return store().getInt(key, defaultValue); }
float getFloat(std::string_view key, float defaultValue) { return store().getFloat(key, defaultValue); }
std::string getString(std::string_view key, std::string_view defaultValue) {
    return store().getString(key, defaultValue);
}
void setInt(std::string_view key, int value) { (void)store().setInt(key, value); }
void setFloat(std::string_view key, float value) { (void)store().setFloat(key, value); }
void setString(std::string_view key, std::string_view value) { (void)store().setString(key, value); }
bool hasKey(std::string_view key) { return store().hasKey(key); }
void deleteKey(std::string_view key) { (void)store().deleteKey(key); }
void deleteAll() { (void)store().deleteAll(); }

} // namespace qv::Prefs
