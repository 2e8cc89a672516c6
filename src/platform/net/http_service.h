#pragma once

#include "platform/net/http_client.h"
#include "platform/scene/service.h"

namespace qv {

class Engine;

/// The engine's HTTP client as a service: transfers advance at the start of every frame, on the
/// main thread, without waiting. A timed routine waits for a post with
/// `auto done = [&req] { return req.isDone(); }; co_await until(done);`.
class HttpService : public Service {
public:
    explicit HttpService(const HttpClientSettings& settings = {}) : m_client(settings) {}

    void beginFrame(Engine& /*engine*/) override { m_client.poll(); }
    [[nodiscard]] HttpClient& client() { return m_client; }

    /// The running engine's service, installed on first use.
    [[nodiscard]] static HttpService& of(Engine& engine);

private:
    HttpClient m_client;
};

} // namespace qv
