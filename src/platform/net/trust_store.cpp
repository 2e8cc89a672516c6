#include "platform/net/trust_store.h"

#include <curl/curl.h>

#include <chrono>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <string_view>

namespace qv::detail {

namespace {

/// OpenSSL's oldest queued error as text, and the queue emptied.
std::string takeSslError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) {
        return "no certificate in it";
    }
    char text[256];
    ERR_error_string_n(code, text, sizeof(text));
    return text;
}

} // namespace

Result<std::shared_ptr<TrustStore>> TrustStore::load(const std::string& path) {
    ERR_clear_error();
    X509_STORE* store = X509_STORE_new();
    if (store == nullptr) {
        return makeError("out of memory reading the CA bundle '" + path + "'");
    }
    // The flags curl gives the stores it builds itself: a trusted certificate ends the chain where
    // it is met, and an intermediate named in the bundle is an anchor of its own.
    X509_STORE_set_flags(store, X509_V_FLAG_TRUSTED_FIRST | X509_V_FLAG_PARTIAL_CHAIN);
    if (X509_STORE_load_locations(store, path.c_str(), nullptr) != 1) {
        X509_STORE_free(store);
        return makeError("the CA bundle '" + path + "' could not be read: " + takeSslError());
    }
    STACK_OF(X509_OBJECT)* objects = X509_STORE_get0_objects(store);
    if (objects == nullptr || sk_X509_OBJECT_num(objects) == 0) {
        X509_STORE_free(store);
        return makeError("the CA bundle '" + path + "' could not be read: no certificate in it");
    }
    return std::shared_ptr<TrustStore>(new TrustStore(store));
}

TrustStore::~TrustStore() { X509_STORE_free(static_cast<X509_STORE*>(m_store)); }

bool TrustStore::installOn(void* sslContext) const {
    // set1: the context holds a reference of its own.
    SSL_CTX_set1_cert_store(static_cast<SSL_CTX*>(sslContext), static_cast<X509_STORE*>(m_store));
    return true;
}

bool curlTakesTrustStores() {
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    return info != nullptr && info->ssl_version != nullptr &&
           std::string_view(info->ssl_version).starts_with("OpenSSL/");
}

void TrustStores::request(const std::string& path) {
    if (m_loads.contains(path)) {
        return;
    }
    m_loads.emplace(path, std::async(std::launch::async, [path] { return TrustStore::load(path); }).share());
}

std::optional<Result<std::shared_ptr<TrustStore>>> TrustStores::ready(const std::string& path) {
    const auto found = m_loads.find(path);
    if (found == m_loads.end() ||
        found->second.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        return std::nullopt;
    }
    return found->second.get();
}

} // namespace qv::detail
