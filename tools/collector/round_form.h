#pragma once

// Checking one posted round: the URL-encoded form of the 43 fields, by name, type and order.

#include "platform/core/result.h"
#include "telemetry/round_record_schema.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace qv::collector {

/// A field's checked value: integers as 64-bit (every one fits in 32 bits), floats as double.
using FieldValue = std::variant<int64_t, double>;

/// A round that passed every check.
struct RoundForm {
    /// Each field's value as it came on the wire (percent-decoded).
    std::array<std::string, telemetry::kRoundFieldCount> texts;
    std::array<FieldValue, telemetry::kRoundFieldCount> values;
};

/// Decodes "%41" and "+" of a form component; an error for a broken escape.
[[nodiscard]] Result<std::string> decodeFormComponent(std::string_view text);

/// Checks a request body: exactly the 43 fields of `telemetry::kRoundFields`, in their order, each
/// a 32-bit integer (plain decimal) or a finite 32-bit float (decimal, optional exponent) as its
/// type says. The error is the reason the collector answers with 400, naming the first field at
/// fault by position and name, e.g. `field 19: expected "question_on", got "questions_on"`.
[[nodiscard]] Result<RoundForm> checkRoundForm(std::string_view body);

/// An idempotency key the collector accepts: 1 to 200 visible ASCII characters.
[[nodiscard]] bool isValidIdempotencyKey(std::string_view key);

} // namespace qv::collector
