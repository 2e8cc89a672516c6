/*
 * Finds the engine's HTTP service, or installs one with default settings on first use.
 */
#include "platform/net/http_service.h"

#include "platform/scene/engine.h"

namespace qv {

HttpService& HttpService::of(Engine& engine) {
    if (auto* service = engine.service<HttpService>()) {
        return *service;
    }
    return engine.addService(std::make_unique<HttpService>());
}

} // namespace qv
