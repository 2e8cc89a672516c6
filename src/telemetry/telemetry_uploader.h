#pragma once

#include "platform/core/random.h"
#include "platform/core/result.h"
#include "platform/net/http_client.h"
#include "platform/outbox/outbox_store.h"
#include "platform/scene/service.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::telemetry {

/// A fresh idempotency key: 128 bits from the operating system's random source as 32 lower-case
/// hex digits. Never from the game's seeded random source: two headless runs with the same seed
/// must not send their records under the same keys, or the collector would take one for a retry
/// of the other.
[[nodiscard]] std::string makeIdempotencyKey();

/// The outbox's payload for a round: its form fields as a JSON array of [name, value] pairs.
[[nodiscard]] std::string encodeRoundPayload(const FormFields& fields);
/// The form fields back from a payload; an error for text that is not such an array.
[[nodiscard]] Result<FormFields> decodeRoundPayload(std::string_view payload);

/// How the uploader behaves. The defaults are the game's; tests shorten the delays and the timeouts.
struct UploaderSettings {
    /// The endpoint setting (see `researchEndpointUrl`); empty: none, records stay queued.
    std::string endpoint;
    /// Back-off after the n-th failed delivery of a record: firstRetryDelaySeconds * 2^(n-1), at
    /// most maxRetryDelaySeconds, times a random factor in [0.5, 1) so that many installs coming
    /// back online do not retry in step.
    double firstRetryDelaySeconds = 5.0;
    double maxRetryDelaySeconds = 6.0 * 3600.0;
    /// Seed of the back-off's random factor (the engine's seed in headless runs).
    uint64_t jitterSeed = 1;
    /// Records on the wire at once.
    std::size_t maxInFlight = 2;
    /// Timeouts and the CA bundle of every post; the idempotency header is added per record.
    HttpOptions http;
    HttpClientSettings client;
    /// Seconds since the Unix epoch; empty: the system clock. Send delays and back-off are kept in
    /// this time so that they carry across runs of the app.
    std::function<double()> clock;
    /// When off, new rounds are not queued (the player's privacy switch; see research_sharing.h).
    bool sharingEnabled = true;
};

/// What a drain achieved.
struct DrainReport {
    std::size_t sent = 0;
    std::size_t rejected = 0;
    /// Records still queued when the drain ended.
    std::size_t left = 0;
    /// Rounds the outbox could not save, still held in memory when the drain ended (lost at exit).
    std::size_t unsaved = 0;
    /// Posts still without an answer when the drain's time was up (counted as failed attempts).
    std::size_t unanswered = 0;
    bool endpointSet = false;
};

/// Counts for `quarvel telemetry status`.
struct OutboxStatus {
    std::size_t queued = 0;
    std::size_t rejected = 0;
    std::size_t inFlight = 0;
    /// Rounds the outbox could not commit (a full disk, a failing file), held in memory.
    std::size_t unsaved = 0;
    /// Why the last of them could not be saved; empty when none is held.
    std::string saveError;
    /// When the oldest queued record was made (seconds since the Unix epoch); 0 when none.
    double oldestCreatedAt = 0.0;
};

/// Delivers the outbox to the research endpoint. An engine service: every frame (`beginFrame`) it
/// polls its HTTP client, settles finished posts and starts posts for records that are due, never
/// waiting on the network and touching the outbox file only when something changed.
///
/// A record leaves the outbox only when the endpoint answered 2xx. Network errors (refused
/// connections, resets, timeouts), 5xx, 429, 408 and redirects leave it queued with its attempt
/// count raised and its next try put off by the back-off; all of this is stored, so it carries
/// across runs. Any other 4xx moves it to the rejected table with the server's answer and logs a
/// warning. Every send of a record carries the same `Idempotency-Key` header, made once when the
/// record was queued, so the server can drop a retry of a record it already stored.
///
/// A retryable answer with a Retry-After header (a 503 or 429 asking clients to slow down) puts the
/// record's next try off by the longer of its back-off and the wait asked for (at most
/// maxRetryDelaySeconds), and pauses the whole endpoint for that wait: the server spoke for itself,
/// not for one record, so no post of any record starts before the time given. Posts already on the
/// wire finish; a record that fails during the pause is not due again before it ends. The pause is
/// kept in memory only: after a restart the record that carried the header still waits (its time is
/// stored), the others may go at once, and the server will say so again if it must.
///
/// The store must outlive the uploader. Main thread only.
class TelemetryUploader : public Service {
public:
    /// Delay of the upload after a correct dock, seconds.
    static constexpr double kDelayAfterDock = 3.0;

    /// An invalid endpoint setting is logged as an error and leaves the uploader without one.
    TelemetryUploader(OutboxStore& store, UploaderSettings settings = {});
    ~TelemetryUploader() override;
    TelemetryUploader(const TelemetryUploader&) = delete;
    TelemetryUploader& operator=(const TelemetryUploader&) = delete;

    /// Sets the endpoint (empty: none; posts in flight finish). The error says why a setting is refused.
    Status setEndpoint(std::string_view setting);
    [[nodiscard]] bool hasEndpoint() const { return !m_url.empty(); }
    /// The full URL rounds are posted to; empty when there is no endpoint.
    [[nodiscard]] const std::string& endpointUrl() const { return m_url; }

    /// Queues one round (a snapshot of its 43 form fields) under a new idempotency key, due
    /// `delaySeconds` from now, committed to disk before it returns. Refused when sharing is off
    /// (nothing is logged: that is the player's choice). When the outbox cannot commit it (a full
    /// disk, a failing file, a full outbox) the round is not dropped: it is held in memory under its
    /// key, saving it is tried again with a back-off (5 s doubling to a minute) and meanwhile it is
    /// sent from memory like a queued record; a warning names the outbox's cause and the result is
    /// that error. Memory holds at most `kMaxUnsavedRounds`; past that the oldest is dropped with an
    /// error line. Rounds still unsaved at exit are lost, and the drain's line says how many.
    Result<int64_t> queueRound(const FormFields& fields, double delaySeconds);
    /// Rounds held in memory because the outbox could not commit them, at most.
    static constexpr std::size_t kMaxUnsavedRounds = 1000;

    /// The privacy switch. Switching off also withdraws: posts in flight are cancelled and every
    /// queued and rejected record is deleted.
    void setSharingEnabled(bool enabled);
    [[nodiscard]] bool isSharingEnabled() const { return m_settings.sharingEnabled; }
    /// Cancels posts in flight and deletes every queued and rejected record.
    Status withdraw();

    /// One step of delivery; what the engine calls at the start of every frame.
    void pump();
    void beginFrame(Engine& engine) override;

    /// Delivers for at most `seconds` of wall time, then returns (headless runs call it before
    /// exit). Every queued record gets at least one try (send delays and back-off of earlier
    /// failures are waived for that try); a record that fails again is tried again after at most
    /// half a second while time is left. Posts still unanswered at the end are cancelled, counted as
    /// failed attempts (stored, so `telemetry status` shows them) and warned about in one line.
    /// Retry-After is not waived: while the endpoint's pause lasts
    /// no post starts, so a drain waits out a pause that ends within its time and returns at once,
    /// records still queued, when the pause ends later. Posts still in flight at the end are
    /// cancelled and stay queued. Logs one plain line with the counts.
    DrainReport drain(double seconds);

    [[nodiscard]] OutboxStatus status() const;
    [[nodiscard]] OutboxStore& store() { return m_store; }
    /// Posts on the wire now.
    [[nodiscard]] std::size_t inFlightCount() const { return m_inFlight.size(); }
    /// Seconds since the Unix epoch by the uploader's clock.
    [[nodiscard]] double now() const;
    /// Until when (uploader's clock) no post starts because the endpoint answered with Retry-After;
    /// a time already past (0 at first) when there is no pause.
    [[nodiscard]] double pausedUntil() const { return m_pausedUntil; }

private:
    struct InFlight {
        int64_t id = 0;
        int attempts = 0;
        HttpRequest request;
    };

    // A round the outbox could not commit: kept here, tried again, and sent from memory meanwhile.
    struct UnsavedRound {
        int64_t tag = 0; // negative, so that it never equals a row id of the outbox
        std::string key;
        std::string payload;
        double createdAt = 0.0;
        double notBefore = 0.0;
        int attempts = 0;
    };

    void settleFinished();
    void settleUnsaved(int64_t tag, const HttpResult& result, double t);
    void retrySaving(double t);
    [[nodiscard]] bool isInFlight(int64_t id) const;
    [[nodiscard]] bool hasUnsavedToTry(double until) const;
    void startDue(double now, bool ignoreDelays);
    [[nodiscard]] double backoffSeconds(int attempts);
    [[nodiscard]] std::vector<int64_t> inFlightIds() const;

    OutboxStore& m_store;
    UploaderSettings m_settings;
    HttpClient m_client;
    Random m_jitter;
    std::string m_url;
    std::vector<InFlight> m_inFlight;
    std::vector<UnsavedRound> m_unsaved; // oldest first
    // Delivered records whose removal from the outbox failed: never sent again, removed later.
    std::vector<int64_t> m_removalPending;
    int64_t m_nextUnsavedTag = -1;
    double m_nextSaveTry = 0.0;
    double m_saveRetryDelay = 0.0;
    std::string m_saveError;
    // Time at which the outbox must be asked again for due records; lowered by anything that may
    // make a record due sooner. Keeps the idle frame free of database reads.
    double m_nextCheck = 0.0;
    // The endpoint's Retry-After: no post starts before this time. In memory only.
    double m_pausedUntil = 0.0;
    // Drain bookkeeping: ids tried during the current drain, and its counts.
    bool m_draining = false;
    std::vector<int64_t> m_triedInDrain;
    std::size_t m_sentCount = 0;
    std::size_t m_rejectedCount = 0;
    // Records whose failing attempts have been logged in this run: a record that keeps failing
    // says so once, not at every retry, until it is delivered or refused.
    std::vector<int64_t> m_failureLogged;
};

} // namespace qv::telemetry
