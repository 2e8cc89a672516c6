#pragma once

// The certificates a TLS connection trusts, read from a CA bundle once per client and off the main
// thread. Parsing a full system bundle takes tens of milliseconds; done inside HttpClient::poll() at
// the first handshake it would stall a frame. Internal to the net library: nothing here includes
// curl or OpenSSL.

#include "platform/core/result.h"

#include <future>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace qv::detail {

/// A parsed CA bundle, shared by every connection that trusts it. Holds OpenSSL's store.
class TrustStore {
public:
    /// Reads and parses every certificate of the PEM bundle at `path`. Any thread.
    [[nodiscard]] static Result<std::shared_ptr<TrustStore>> load(const std::string& path);
    ~TrustStore();
    TrustStore(const TrustStore&) = delete;
    TrustStore& operator=(const TrustStore&) = delete;

    /// Makes `sslContext` (OpenSSL's SSL_CTX of a connection about to shake hands) trust exactly
    /// this store. The context takes its own reference, so the store may go before the connection.
    bool installOn(void* sslContext) const;

private:
    explicit TrustStore(void* store) : m_store(store) {}
    void* m_store; // X509_STORE*
};

/// True when this process's curl speaks TLS through OpenSSL and so can take a ready-made store;
/// with another TLS library curl reads the bundle itself.
[[nodiscard]] bool curlTakesTrustStores();

/// Bundles being read on workers and the stores already read, by path. One thread (the client's).
class TrustStores {
public:
    TrustStores() = default;
    /// Waits for any worker still reading: a client that goes while a load runs.
    ~TrustStores() = default;
    TrustStores(const TrustStores&) = delete;
    TrustStores& operator=(const TrustStores&) = delete;

    /// Starts reading `path` on a worker unless it is read or being read already.
    void request(const std::string& path);
    /// Never waits. Nothing while the bundle at `path` is still being read (or was never
    /// requested); else the store, or why it could not be read.
    [[nodiscard]] std::optional<Result<std::shared_ptr<TrustStore>>> ready(const std::string& path);
    /// Drops what is known of `path`, so that the next request reads the file again (after a
    /// failed read: the bundle may be there by the next post).
    void forget(const std::string& path) { m_loads.erase(path); }

private:
    std::unordered_map<std::string, std::shared_future<Result<std::shared_ptr<TrustStore>>>> m_loads;
};

} // namespace qv::detail
