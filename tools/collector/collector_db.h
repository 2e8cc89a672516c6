#pragma once

// The collector's store: one row per round on SQLite, typed columns named after the form fields.

#include "round_form.h"

#include "platform/core/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

namespace qv::collector {

/// Version of the collector's database layout (tables and columns). Stored as the file's
/// user_version and in the `collector_meta` table beside the round layout's version.
inline constexpr int kCollectorSchemaVersion = 1;

/// What storing a round did.
enum class StoreOutcome {
    Stored,      ///< a new row
    Duplicate,   ///< the key was stored before with the same form: nothing written
    KeyConflict, ///< the key was stored before with a different form: nothing written
    Full,        ///< the file has reached its size cap: nothing written
};

/// The rounds received, in a WAL-mode SQLite file with synchronous=FULL: a round the collector
/// acknowledged is on disk. Thread-safe (one connection behind a mutex).
class CollectorDb {
public:
    /// Opens or creates the file; an error names it and the reason (e.g. not a collector database,
    /// or one written by a newer collector).
    [[nodiscard]] static Result<std::unique_ptr<CollectorDb>> open(const std::filesystem::path& file);
    ~CollectorDb();
    CollectorDb(const CollectorDb&) = delete;
    CollectorDb& operator=(const CollectorDb&) = delete;

    /// Stores a checked round, de-duplicated on `key` when there is one. `body` is kept as received.
    [[nodiscard]] Result<StoreOutcome> store(std::optional<std::string_view> key, const RoundForm& form,
                                             std::string_view body);
    /// What storing `body` under `key` would be if it was stored before: Duplicate or KeyConflict;
    /// nothing when the key is new.
    [[nodiscard]] Result<std::optional<StoreOutcome>> lookup(std::string_view key,
                                                             std::string_view body) const;
    [[nodiscard]] Result<std::size_t> count() const;
    /// Caps the file's size: once its pages reach `bytes`, `store` answers Full. 0: no cap.
    void setSizeCap(std::uint64_t bytes);
    [[nodiscard]] std::uint64_t sizeCap() const;
    /// A header row of the 43 field names, then one row per round in the order received: integers
    /// in decimal, floats in their shortest exact form. Returns the rows written.
    [[nodiscard]] Result<std::size_t> exportCsv(std::ostream& out) const;

    struct Impl;

private:
    explicit CollectorDb(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv::collector
