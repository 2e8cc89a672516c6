#pragma once

#include "platform/core/result.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

/// File name of the outbox inside the player's data directory.
inline constexpr std::string_view kOutboxFileName = "telemetry_outbox.sqlite";
/// Records the outbox holds at most; a record arriving when it is full is refused (and logged).
inline constexpr std::size_t kDefaultOutboxCapacity = 50'000;

/// A record waiting to be delivered.
struct OutboxRecord {
    /// Row number, increasing in the order records were queued; never reused.
    int64_t id = 0;
    /// The idempotency key the record is sent with, every time: unique within the outbox.
    std::string key;
    /// The record itself, opaque to the outbox.
    std::string payload;
    /// When it was queued, seconds since the Unix epoch.
    double createdAt = 0.0;
    /// It may not be sent before this time (a send delay, or the back-off after a failure).
    double notBefore = 0.0;
    /// Failed deliveries so far.
    int attempts = 0;
    /// Why the last delivery failed; empty before the first failure.
    std::string lastError;
};

/// A record the receiver refused for good, kept with the receiver's answer.
struct RejectedRecord {
    int64_t id = 0;
    std::string key;
    std::string payload;
    double createdAt = 0.0;
    double rejectedAt = 0.0;
    /// Failed deliveries before the refusal.
    int attempts = 0;
    /// The receiver's status code (e.g. 400) and its answer, cut to a few kilobytes.
    long status = 0;
    std::string answer;
};

/// A durable queue of records on their way to a server (the game's research telemetry), on SQLite.
///
/// Durability: the file is in WAL mode with synchronous=FULL, and each call that changes it is one
/// transaction committed before it returns. A record for which `enqueue` returned an id survives the
/// process being killed or the power being cut the moment after; so does `clear`. The bookkeeping
/// after a delivery attempt (`remove`, `reschedule`, `reject`, `makeAllDue`) survives a kill too but
/// does not wait for the disk (synchronous=NORMAL for that commit): a power cut may undo it, which
/// only sends a record again under its idempotency key. That keeps a frame that settles posts free
/// of disk syncs. Nor does a frame pay for SQLite's WAL checkpoint (copying the WAL into the file,
/// with two more syncs): a persistent outbox turns the automatic checkpoint off and runs it on a
/// thread of its own, on a second connection, once the WAL has grown past about 4 MiB; closing the
/// store checkpoints the rest and removes the WAL.
///
/// The store keeps order and bookkeeping only; when to send, how to back off and what counts as
/// delivered belong to its user. Records leave through `remove` (delivered) or `reject` (refused
/// for good: moved to the rejected table with the answer). `clear` deletes everything, both tables.
///
/// Opening never stops the game. A damaged file is moved aside (kept as `<file>.corrupt-<UTC time>`
/// with its -wal/-shm) and a fresh outbox begins with every record SQLite can still read from it
/// (queued and rejected, ids, keys and attempts kept; see outbox_salvage.h); when no file can be used at all
/// the outbox lives in memory for this run (`isPersistent` is false). Each is logged once as a warning
/// "OUTBOX: [file]
/// ...". Failures of single calls are returned and logged as warnings. Nothing is thrown.
///
/// One store per connection, used from one thread (the checkpoint thread never touches the store's
/// connection). Several processes may open the same file (the game and `quarvel telemetry status`):
/// SQLite's locks keep them consistent, and each one's checkpoints wait for none of the others.
class OutboxStore {
public:
    /// Opens (or creates) the outbox at `file`, creating its directory when missing. An error only
    /// when not even an in-memory outbox could be made.
    [[nodiscard]] static Result<OutboxStore> open(const std::filesystem::path& file,
                                                  std::size_t capacity = kDefaultOutboxCapacity);
    /// Opens `dataDir / kOutboxFileName`.
    [[nodiscard]] static Result<OutboxStore> openInDataDir(const std::filesystem::path& dataDir,
                                                           std::size_t capacity = kDefaultOutboxCapacity);
    /// Opens an existing outbox to look at it (`quarvel telemetry status`, export): nothing is
    /// created, moved, checkpointed or written, and every call that would change it fails. A
    /// damaged file is an error starting "damaged: " and stays where it is.
    [[nodiscard]] static Result<OutboxStore> openReadOnly(const std::filesystem::path& file);
    /// An outbox in memory only (headless runs without a data directory, tests).
    [[nodiscard]] static Result<OutboxStore> openInMemory(std::size_t capacity = kDefaultOutboxCapacity);

    OutboxStore(OutboxStore&& other) noexcept;
    OutboxStore& operator=(OutboxStore&& other) noexcept;
    OutboxStore(const OutboxStore&) = delete;
    OutboxStore& operator=(const OutboxStore&) = delete;
    ~OutboxStore();

    /// Queues a record and commits. `key` must be non-empty and not already queued or rejected;
    /// `now` and `notBefore` are seconds since the Unix epoch. Returns the new row's id. Refused
    /// (with a warning) when the outbox already holds `capacity()` records.
    [[nodiscard]] Result<int64_t> enqueue(std::string_view key, std::string_view payload, double now,
                                          double notBefore);

    /// Up to `limit` records that may be sent at `now` (notBefore <= now), oldest due first, leaving
    /// out the ids in `skip` (records already on their way).
    [[nodiscard]] Result<std::vector<OutboxRecord>> due(double now, std::size_t limit,
                                                        std::span<const int64_t> skip = {}) const;
    /// The earliest notBefore among queued records not in `skip`; a negative value when there is none.
    [[nodiscard]] Result<double> nextDueTime(std::span<const int64_t> skip = {}) const;
    /// Every queued record (or the oldest `limit`), in queue order.
    [[nodiscard]] Result<std::vector<OutboxRecord>> queued(std::size_t limit = SIZE_MAX) const;
    /// Every rejected record, in the order they were rejected.
    [[nodiscard]] Result<std::vector<RejectedRecord>> rejected() const;

    /// Deletes delivered records, all in one transaction. Ids no longer queued are ignored.
    Status remove(std::span<const int64_t> ids);
    /// Records a failed delivery: the new attempt count, the time before which it is not sent again
    /// and why it failed. An id no longer queued is ignored.
    Status reschedule(int64_t id, int attempts, double notBefore, std::string_view error);
    /// Moves a queued record to the rejected table with the receiver's status and answer (cut to
    /// 4 KiB), in one transaction. An id no longer queued is ignored.
    Status reject(int64_t id, long status, std::string_view answer, double now);
    /// Makes every queued record due at once (`notBefore` = `now` for those due later).
    Status makeAllDue(double now);
    /// Deletes every queued and every rejected record.
    Status clear();

    /// Rounds in play. A round is noted when it starts (`openRound`, under a key of its own) and
    /// dropped when it ends (`closeRound`), whether its record is queued or the player walked away.
    /// A round still noted when the app starts again was being played when the process died (on a
    /// phone: killed in the background): `settleInterruptedRounds`, once at start, moves every
    /// such note to the interrupted rounds and returns how many it moved. Interrupted rounds are
    /// counted, never sent: their record was never finished. Both notes survive a kill; a power cut
    /// may undo them (synchronous=NORMAL), losing a count, never a record.
    Status openRound(std::string_view key, double now);
    Status closeRound(std::string_view key);
    [[nodiscard]] Result<std::size_t> settleInterruptedRounds(double now);
    /// Rounds found interrupted so far (`clear` keeps them: they hold no play data).
    [[nodiscard]] Result<std::size_t> interruptedCount() const;
    /// Rounds noted as in play: the running game's, or those of a run that died, until the game
    /// next starts.
    [[nodiscard]] Result<std::size_t> openRoundCount() const;

    [[nodiscard]] Result<std::size_t> queuedCount() const;
    [[nodiscard]] Result<std::size_t> rejectedCount() const;
    /// SQLite's integrity check: "ok" for a sound file.
    [[nodiscard]] Result<std::string> integrityCheck() const;

    /// Makes every change so far safe against a power cut as well as a kill (the bookkeeping commits
    /// above do not wait for the disk) and folds the WAL into the file as far as it can. For the app
    /// going to the background or ending; nothing to do in memory or read-only.
    Status commit();

    [[nodiscard]] std::size_t capacity() const;
    /// False when the outbox lives in memory: records last until exit.
    [[nodiscard]] bool isPersistent() const;
    /// The file, or empty when in memory.
    [[nodiscard]] const std::filesystem::path& filePath() const;

    /// The connection and its statements; defined in the implementation only.
    struct Impl;

private:
    explicit OutboxStore(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> m_impl;
};

} // namespace qv
