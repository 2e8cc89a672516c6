#include "collector_server.h"

#include "telemetry/round_record_schema.h"

#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace qv::collector {
namespace {

const std::string kRoundPath = "/" + std::string(telemetry::kResearchEndpointPath);

void answer(httplib::Response& res, int status, const std::string& text) {
    res.status = status;
    res.set_content(text + "\n", "text/plain; charset=utf-8");
}

bool tokenMatches(std::string_view given, std::string_view expected) {
    // Same time whatever the position of the first difference.
    unsigned char diff = given.size() == expected.size() ? 0 : 1;
    for (std::size_t i = 0; i < given.size(); ++i) {
        diff |= static_cast<unsigned char>(given[i] ^ expected[i % (expected.empty() ? 1 : expected.size())]);
    }
    return diff == 0 && !expected.empty();
}

bool isFormContentType(const std::string& value) {
    std::string lower;
    for (char c : value.substr(0, value.find(';'))) {
        if (c != ' ') {
            lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        }
    }
    return lower == "application/x-www-form-urlencoded";
}

} // namespace

CollectorServer::CollectorServer(CollectorDb& db, CollectorOptions options)
    : m_db(db), m_options(std::move(options)) {
    if (!m_options.certFile.empty() && !m_options.keyFile.empty()) {
        m_server =
            std::make_unique<httplib::SSLServer>(m_options.certFile.c_str(), m_options.keyFile.c_str());
    } else {
        m_server = std::make_unique<httplib::Server>();
    }
    // cpp-httplib refuses a form body past its own 8 KiB limit however large this is set, so the
    // collector keeps to that one limit (see CollectorOptions::maxBodyBytes).
    m_server->set_payload_max_length(std::min(m_options.maxBodyBytes, kMaxFormBodyBytes));
    // Refusals cpp-httplib makes by itself (a body too large, a request it cannot read) come with
    // no text; every refusal says why.
    const httplib::Server::HandlerWithResponse withReason = [](const httplib::Request&,
                                                               httplib::Response& res) {
        if (!res.body.empty()) {
            return httplib::Server::HandlerResponse::Unhandled;
        }
        std::string why;
        switch (res.status) {
        case 400:
            why = "the request could not be read as HTTP/1.1";
            break;
        case 404:
            why = "no such path";
            break;
        case 405:
            why = "this path takes another method";
            break;
        case 413:
            why = "the body is larger than " + std::to_string(kMaxFormBodyBytes) + " bytes";
            break;
        case 414:
            why = "the request line is too long";
            break;
        default:
            why = "refused";
            break;
        }
        answer(res, res.status, why);
        return httplib::Server::HandlerResponse::Handled;
    };
    m_server->set_error_handler(withReason);
    // An answer goes out in several writes; without this, Nagle's algorithm and the client's
    // delayed acknowledgement hold each one back by tens of milliseconds.
    m_server->set_tcp_nodelay(true);
    route();
}

CollectorServer::~CollectorServer() = default;

Result<int> CollectorServer::bind() {
    if (!m_server->is_valid()) {
        return makeError("the server could not be set up (are the certificate and key readable PEM files?)");
    }
    int port = m_options.port;
    if (port == 0) {
        port = m_server->bind_to_any_port(m_options.bindAddress);
    } else if (!m_server->bind_to_port(m_options.bindAddress, port)) {
        port = -1;
    }
    if (port <= 0) {
        return makeError("cannot listen on " + m_options.bindAddress + ":" + std::to_string(m_options.port));
    }
    return port;
}

void CollectorServer::run() { m_server->listen_after_bind(); }

void CollectorServer::stop() { m_server->stop(); }

void CollectorServer::route() {
    httplib::Server& server = *m_server;
    const bool log = m_options.logRequests;

    server.Post(kRoundPath, [this, log](const httplib::Request& req, httplib::Response& res) {
        const std::size_t n = ++m_posts;
        auto finish = [&](int status, const std::string& text) {
            answer(res, status, text);
            if (log) {
                std::fprintf(stderr, "quarvel-collector: POST #%zu -> %d %s\n", n, status, text.c_str());
            }
        };
        if (m_options.testFailEvery > 0 && n % static_cast<std::size_t>(m_options.testFailEvery) == 0) {
            if (!m_options.testRetryAfter.empty()) {
                res.set_header("Retry-After", m_options.testRetryAfter);
            }
            finish(m_options.testFailStatus, "test fault: this request fails on purpose");
            return;
        }
        if (!isFormContentType(req.get_header_value("Content-Type"))) {
            finish(415, "expected Content-Type application/x-www-form-urlencoded");
            return;
        }
        std::optional<std::string> key;
        if (req.has_header(std::string(telemetry::kIdempotencyKeyHeader).c_str())) {
            key = req.get_header_value(std::string(telemetry::kIdempotencyKeyHeader).c_str());
            if (!isValidIdempotencyKey(*key)) {
                finish(400, "the Idempotency-Key header must be 1 to 200 visible ASCII characters");
                return;
            }
        }
        auto form = checkRoundForm(req.body);
        if (!form) {
            finish(400, form.error());
            return;
        }
        auto stored = m_db.store(key, form.value(), req.body);
        if (!stored) {
            std::fprintf(stderr, "quarvel-collector: %s\n", stored.error().c_str());
            finish(500, "the round could not be stored");
            return;
        }
        switch (stored.value()) {
        case StoreOutcome::Stored:
            finish(200, "stored");
            break;
        case StoreOutcome::Duplicate:
            finish(200, "duplicate: already stored");
            break;
        case StoreOutcome::KeyConflict:
            finish(422, "this Idempotency-Key was used before for a different round");
            return;
        }
        if (m_options.testDropEvery > 0 && n % static_cast<std::size_t>(m_options.testDropEvery) == 0) {
            // Headers go out, then the body provider gives up: the client sees a cut connection
            // after the round was stored, which is what a retry must survive.
            const std::size_t length = res.body.size() + 1;
            res.body.clear();
            res.headers.erase("Content-Type");
            res.set_content_provider(length, "text/plain",
                                     [](size_t, size_t, httplib::DataSink&) { return false; });
        }
    });

    server.Get("/export.csv", [this](const httplib::Request& req, httplib::Response& res) {
        if (m_options.exportToken.empty()) {
            answer(res, 404, "the export is off: start the collector with an export token");
            return;
        }
        const std::string header = req.get_header_value("Authorization");
        const std::string prefix = "Bearer ";
        if (header.rfind(prefix, 0) != 0 ||
            !tokenMatches(std::string_view(header).substr(prefix.size()), m_options.exportToken)) {
            res.set_header("WWW-Authenticate", "Bearer");
            answer(res, 401, "a valid export token is required");
            return;
        }
        std::ostringstream csv;
        auto rows = m_db.exportCsv(csv);
        if (!rows) {
            answer(res, 500, "the export failed");
            return;
        }
        res.status = 200;
        res.set_content(csv.str(), "text/csv; charset=utf-8");
    });

    server.Get("/health", [this](const httplib::Request&, httplib::Response& res) {
        auto count = m_db.count();
        answer(res, count ? 200 : 500,
               "quarvel-collector schema " + std::to_string(kCollectorSchemaVersion) + " round schema " +
                   std::to_string(telemetry::kRoundSchemaVersion) + " rounds " +
                   (count ? std::to_string(count.value()) : std::string("unknown")));
    });
}

} // namespace qv::collector
