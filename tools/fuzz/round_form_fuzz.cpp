// libFuzzer target: the collector's reading of a posted round, and the way a round's record takes
// there from the game. The first byte chooses (modulo 3):
//
// 0: the rest is a request body as a client on the internet may send it: it is refused with a
//    short reason or accepted, and an accepted form says the same once encoded again the way the
//    game encodes a form.
//
// 1: the rest is a round record (four bytes a field, in wire order), sent the way the game sends
//    it: its form (`toForm`) is queued as an outbox payload, read back, encoded (`encodeForm`) and
//    checked by the collector. A record whose floats are all finite is accepted with every integer
//    exact, every float within the 7 digits the game writes, and every text as sent; a record with
//    a NaN or an infinity is refused at that field. Accepted rounds are stored under a key made
//    from their body: a second store of the same round is a duplicate, the same key with another
//    body a conflict, and the export holds one row per stored round.
//
// 2: the rest is an outbox payload as a damaged store may hold it: it is refused with a reason or
//    read into fields that queue and read back the same.

#include "collector_db.h"
#include "round_form.h"

#include "platform/net/http_client.h"
#include "telemetry/dataquarvel.h"
#include "telemetry/round_record_schema.h"
#include "telemetry/telemetry_uploader.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <variant>

namespace {

namespace collector = qv::collector;
namespace telemetry = qv::telemetry;

// Inputs up to twice the largest body the collector takes.
constexpr std::size_t kLongestInput = 16 * 1024;
// A reason longer than this echoes what it was sent.
constexpr std::size_t kLongestReason = 400;
// Stored rounds after which the store is exported, checked and started again.
constexpr std::size_t kRoundsPerStore = 64;

[[noreturn]] void fault(const std::string& what, const std::string& body) {
    std::fprintf(stderr, "round form fuzz: %s\nbody (%zu bytes): %.2000s\n", what.c_str(), body.size(),
                 body.c_str());
    std::abort();
}

void checkReason(const qv::Result<collector::RoundForm>& checked, const std::string& body) {
    if (!checked && (checked.error().empty() || checked.error().size() > kLongestReason)) {
        fault("a refusal's reason is empty or " + std::to_string(checked.error().size()) + " bytes long",
              body);
    }
}

// The form of an accepted round, encoded again by the game's encoder.
std::string reencoded(const collector::RoundForm& form) {
    qv::FormFields fields;
    for (std::size_t i = 0; i < telemetry::kRoundFieldCount; ++i) {
        fields.emplace_back(std::string(telemetry::kRoundFields[i].wireName), form.texts[i]);
    }
    auto body = qv::encodeForm(fields);
    if (!body) {
        fault("an accepted form cannot be encoded again: " + body.error(), "");
    }
    return body.value();
}

bool sameValue(const collector::FieldValue& a, const collector::FieldValue& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (std::holds_alternative<int64_t>(a)) {
        return std::get<int64_t>(a) == std::get<int64_t>(b);
    }
    return std::get<double>(a) == std::get<double>(b);
}

void fuzzBody(const std::string& body) {
    const auto checked = collector::checkRoundForm(body);
    checkReason(checked, body);
    if (!checked) {
        return;
    }
    const std::string again = reencoded(checked.value());
    const auto second = collector::checkRoundForm(again);
    if (!second) {
        fault("an accepted form encoded again is refused: " + second.error(), body);
    }
    for (std::size_t i = 0; i < telemetry::kRoundFieldCount; ++i) {
        if (second->texts[i] != checked->texts[i] || !sameValue(second->values[i], checked->values[i])) {
            fault("field " + std::to_string(i + 1) + " reads differently once encoded again", body);
        }
    }
}

telemetry::Dataquarvel recordFrom(const uint8_t* data, size_t size) {
    telemetry::Dataquarvel record;
    auto* bytes = reinterpret_cast<unsigned char*>(&record);
    // Every field is 4 bytes, in wire order: the record is a plain block of them.
    static_assert(sizeof(telemetry::Dataquarvel) == 4 * telemetry::kRoundFieldCount);
    std::memcpy(bytes, data, std::min(size, sizeof record));
    return record;
}

struct Store {
    std::unique_ptr<collector::CollectorDb> db;
    std::size_t stored = 0;
};

Store& store() {
    static Store s;
    if (!s.db) {
        auto opened = collector::CollectorDb::open(":memory:");
        if (!opened) {
            fault("the collector's store does not open in memory: " + opened.error(), "");
        }
        s.db = std::move(opened.value());
        s.stored = 0;
    }
    return s;
}

void storeRound(const collector::RoundForm& form, const std::string& body, const std::string& key) {
    Store& s = store();
    auto first = s.db->store(key, form, body);
    if (!first) {
        fault("an accepted round is not stored: " + first.error(), body);
    }
    if (first.value() == collector::StoreOutcome::Stored) {
        ++s.stored;
    }
    auto again = s.db->store(key, form, body);
    if (!again || again.value() != collector::StoreOutcome::Duplicate) {
        fault("the same round under the same key is not a duplicate", body);
    }
    auto other = s.db->store(key, form, body + "&");
    if (!other || other.value() != collector::StoreOutcome::KeyConflict) {
        fault("the same key with another body is not a conflict", body);
    }
    if (s.stored >= kRoundsPerStore) {
        std::ostringstream csv;
        auto rows = s.db->exportCsv(csv);
        if (!rows || rows.value() != s.stored) {
            fault("the export does not hold one row per stored round", body);
        }
        s.db.reset();
    }
}

void fuzzRecord(const uint8_t* data, size_t size) {
    const telemetry::Dataquarvel record = recordFrom(data, size);
    const qv::FormFields fields = telemetry::toForm(record);
    // Queued, then read back for its post.
    auto queued = telemetry::decodeRoundPayload(telemetry::encodeRoundPayload(fields));
    if (!queued || queued.value() != fields) {
        fault("a record's form does not read back from its outbox payload the same", "");
    }
    auto encoded = qv::encodeForm(queued.value());
    if (!encoded) {
        fault("the game cannot encode a record: " + encoded.error(), "");
    }
    const std::string& body = encoded.value();
    const auto checked = collector::checkRoundForm(body);
    checkReason(checked, body);

    std::size_t firstNonFinite = telemetry::kRoundFieldCount;
    for (std::size_t i = 0; i < telemetry::kRoundFieldCount && firstNonFinite == telemetry::kRoundFieldCount;
         ++i) {
        float value = 0.0f;
        std::memcpy(&value, reinterpret_cast<const unsigned char*>(&record) + 4 * i, 4);
        if (telemetry::kRoundFields[i].type == telemetry::WireType::Float && !std::isfinite(value)) {
            firstNonFinite = i;
        }
    }
    if (firstNonFinite < telemetry::kRoundFieldCount) {
        const std::string label = "field " + std::to_string(firstNonFinite + 1) + " (";
        if (checked || checked.error().rfind(label, 0) != 0) {
            fault("a record with a NaN or infinity in field " + std::to_string(firstNonFinite + 1) +
                      " is not refused there: " + (checked ? "accepted" : checked.error()),
                  body);
        }
        return;
    }
    if (!checked) {
        fault("the collector refuses a record the game sends: " + checked.error(), body);
    }
    for (std::size_t i = 0; i < telemetry::kRoundFieldCount; ++i) {
        const unsigned char* raw = reinterpret_cast<const unsigned char*>(&record) + 4 * i;
        if (checked->texts[i] != fields[i].second) {
            fault("field " + std::to_string(i + 1) + " is stored as another text", body);
        }
        if (telemetry::kRoundFields[i].type == telemetry::WireType::Int) {
            int32_t sent = 0;
            std::memcpy(&sent, raw, 4);
            if (std::get<int64_t>(checked->values[i]) != sent) {
                fault("field " + std::to_string(i + 1) + " arrives as another integer", body);
            }
        } else {
            float sent = 0.0f;
            std::memcpy(&sent, raw, 4);
            const double got = std::get<double>(checked->values[i]);
            // Seven significant digits, rounded: within half a unit of the seventh digit.
            const double allowed = 5.0e-7 * std::fabs(static_cast<double>(sent)) + 1e-45;
            if (std::fabs(got - static_cast<double>(sent)) > allowed) {
                fault("field " + std::to_string(i + 1) + " arrives as " + fields[i].second + " for " +
                          std::to_string(sent),
                      body);
            }
        }
    }
    storeRound(checked.value(), body, "fuzz-" + std::to_string(std::hash<std::string>{}(body)));
}

} // namespace

void fuzzPayload(const std::string& payload) {
    auto fields = telemetry::decodeRoundPayload(payload);
    if (!fields) {
        if (fields.error().empty() || fields.error().size() > kLongestReason) {
            fault("a payload refused with a reason of " + std::to_string(fields.error().size()) + " bytes",
                  payload);
        }
        return;
    }
    auto again = telemetry::decodeRoundPayload(telemetry::encodeRoundPayload(fields.value()));
    if (!again || again.value() != fields.value()) {
        fault("a payload's fields do not queue and read back the same", payload);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > kLongestInput) {
        return 0;
    }
    const std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    switch (data[0] % 3) {
    case 0:
        fuzzBody(rest);
        break;
    case 1:
        fuzzRecord(data + 1, size - 1);
        break;
    default:
        fuzzPayload(rest);
        break;
    }
    return 0;
}
