/*
 * Moves finished rounds into the outbox and posts them to the research endpoint until each is
 * taken, refused or withdrawn. Every frame runs pump, which collects answers, settles them,
 * retries failed saves and starts due posts; drain repeats that step in a blocking loop before
 * exit. Rounds the outbox fails to save wait in m_unsaved under negative tags and share m_inFlight
 * with stored records, so the sign of an id tells where its answer is settled. m_nextCheck holds
 * off reads of the outbox, m_pausedUntil holds off posts.
 */
#include "telemetry/telemetry_uploader.h"

#include "platform/core/log.h"
#include "telemetry/research_endpoint.h"
#include "telemetry/round_record_schema.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <thread>

namespace qv::telemetry {
namespace {

constexpr double kNever = std::numeric_limits<double>::infinity();
// Even with nothing due the outbox is looked at now and then: another process (a second copy of
// the game, `quarvel telemetry`) may have changed it.
constexpr double kIdleRecheckSeconds = 30.0;
// After a failing read of the outbox, wait before the next one rather than fail every frame.
constexpr double kErrorRecheckSeconds = 5.0;
// A drain is the last chance of its run: its retries wait at most this long.
constexpr double kDrainRetrySeconds = 0.5;
// A round the outbox could not commit is offered to it again after this long, doubling each time.
constexpr double kFirstSaveRetrySeconds = 5.0;
constexpr double kMaxSaveRetrySeconds = 60.0;

std::string seconds(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Decides whether a failed post keeps its record for another try: 503, 429 and 302 do, 400 does
// not. Callers must test for Cancelled themselves, as it falls to false here and would otherwise
// be taken for a refusal.
bool isRetryable(const HttpResult& result) {
    switch (result.kind) {
    case HttpOutcome::NetworkError:
    case HttpOutcome::Refused:
        return true;
    case HttpOutcome::HttpError:
        // Server trouble, rate limits, time-outs: the record is fine, the moment was not. A redirect
        // means a misconfigured endpoint: keep the record until the setting is mended.
        return result.status >= 500 || result.status == 429 || result.status == 408 ||
               (result.status >= 300 && result.status < 400);
    default:
        return false;
    }
}

} // namespace

std::string makeIdempotencyKey() {
    std::random_device source;
    char text[33];
    for (int i = 0; i < 4; ++i) {
        const uint32_t word = source();
        // Eight digits plus a terminator that the next turn overwrites; the last one lands in
        // text[32]. Zero padding fixes the length: 0x1f is written as 0000001f.
        std::snprintf(text + i * 8, 9, "%08x", word);
    }
    return std::string(text, 32);
}

// Stores the fields as an array of pairs, such as [["docked","1"],["gravity","0"]]. A JSON object
// in this library sorts its keys, which would lose the wire order that the CSV export checks.
std::string encodeRoundPayload(const FormFields& fields) {
    nlohmann::json array = nlohmann::json::array();
    for (const auto& [name, value] : fields) {
        array.push_back(nlohmann::json::array({name, value}));
    }
    return array.dump();
}

Result<FormFields> decodeRoundPayload(std::string_view payload) {
    const nlohmann::json parsed = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        return makeError("a queued record is not a JSON array of fields");
    }
    FormFields fields;
    fields.reserve(parsed.size());
    for (const nlohmann::json& pair : parsed) {
        // The size test has to precede pair[0] and pair[1]. The number of fields is not checked
        // here, so an empty array decodes to an empty list.
        if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
            return makeError("a queued record holds an entry that is not a [name, value] pair of strings");
        }
        fields.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
    }
    return fields;
}

// Client and jitter are built from m_settings, since the parameter has been moved from; m_settings
// must therefore stay declared before them in the class. A bad endpoint is logged and leaves the
// URL empty: rounds are still queued, but none is posted.
TelemetryUploader::TelemetryUploader(OutboxStore& store, UploaderSettings settings)
    : m_store(store), m_settings(std::move(settings)), m_client(m_settings.client),
      m_jitter(m_settings.jitterSeed) {
    // Rounds the last run was playing when it died were never finished: they are counted, not sent.
    if (auto interrupted = m_store.settleInterruptedRounds(now()); interrupted && interrupted.value() > 0) {
        logWarning("TELEMETRY: [outbox] " + std::to_string(interrupted.value()) +
                   " round(s) in play when the app was last closed counted as interrupted; not sent");
    }
    if (!m_settings.endpoint.empty()) {
        Status set = setEndpoint(m_settings.endpoint);
        if (!set) {
            logError(set.error());
        }
    }
}

TelemetryUploader::~TelemetryUploader() = default;

// Wall-clock time, because due times are stored and compared again in later runs, where a steady
// clock may have another origin.
double TelemetryUploader::now() const {
    if (m_settings.clock) {
        return m_settings.clock();
    }
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// An empty setting turns posting off and counts as success. An unusable one also clears the URL
// but returns the error, so no new post goes to the previous address after a failed change.
// Setting the same URL again keeps a pause in force.
Status TelemetryUploader::setEndpoint(std::string_view setting) {
    if (setting.empty()) {
        m_url.clear();
        m_pausedUntil = 0.0;
        return Ok{};
    }
    auto url = researchEndpointUrl(setting);
    if (!url) {
        m_url.clear();
        m_pausedUntil = 0.0;
        return Error{url.error()};
    }
    if (url.value() != m_url) {
        // A pause was asked for by the old endpoint.
        m_pausedUntil = 0.0;
    }
    m_url = url.value();
    m_nextCheck = 0.0;
    return Ok{};
}

// Stores the round, or keeps it in memory when the outbox fails. An error result therefore covers
// two cases: with sharing off the round is not kept, after a failed save it waits in m_unsaved and
// is still tried.
Result<int64_t> TelemetryUploader::queueRound(const FormFields& fields, double delaySeconds) {
    if (!m_settings.sharingEnabled) {
        return makeError("TELEMETRY: [outbox] sharing of play data is off; the round is not queued");
    }
    const double t = now();
    const double due = t + std::max(0.0, delaySeconds);
    std::string key = makeIdempotencyKey();
    std::string payload = encodeRoundPayload(fields);
    auto id = m_store.enqueue(key, payload, t, due);
    if (id) {
        m_nextCheck = std::min(m_nextCheck, due);
        return id;
    }
    // The outbox has logged its cause (SQLite's own message). The round must not be lost with it.
    if (m_unsaved.size() >= kMaxUnsavedRounds) {
        logError("TELEMETRY: [outbox] " + std::to_string(m_unsaved.size()) +
                 " rounds already wait in memory; the oldest is dropped");
        // The dropped round may have a post in flight; settleUnsaved then finds no entry for its
        // tag and ignores the answer.
        m_unsaved.erase(m_unsaved.begin());
    }
    // Tags count down and are told from outbox ids by their sign, so both kinds can share
    // m_inFlight.
    m_unsaved.push_back(UnsavedRound{m_nextUnsavedTag--, std::move(key), std::move(payload), t, due, 0});
    m_saveError = id.error();
    m_nextCheck = std::min(m_nextCheck, due);
    // Zero means no retry is scheduled. A second failure leaves the running timer alone: rounds
    // failing at 100 and 103 are both offered again at 105.
    if (m_saveRetryDelay == 0.0) {
        m_saveRetryDelay = kFirstSaveRetrySeconds;
        m_nextSaveTry = t + m_saveRetryDelay;
    }
    logWarning("TELEMETRY: [outbox] a round could not be saved (" + id.error() + "); " +
               std::to_string(m_unsaved.size()) +
               " held in memory, sent from there and saved again when the outbox takes them");
    return Error{id.error()};
}

bool TelemetryUploader::isInFlight(int64_t id) const {
    return std::any_of(m_inFlight.begin(), m_inFlight.end(),
                       [&](const InFlight& post) { return post.id == id; });
}

// Tells drain whether to go on: a round not yet tried counts whatever its delay, a tried one only
// if it comes due by `until`. One in flight does not count, as its answer comes first.
bool TelemetryUploader::hasUnsavedToTry(double until) const {
    return std::any_of(m_unsaved.begin(), m_unsaved.end(), [&](const UnsavedRound& r) {
        const bool tried =
            std::find(m_triedInDrain.begin(), m_triedInDrain.end(), r.tag) != m_triedInDrain.end();
        return !isInFlight(r.tag) && (!tried || r.notBefore <= until);
    });
}

// Offers delayed removals and held rounds to the outbox again once the retry time has come. It
// stops at the first round that fails, keeping that one and those after it in order, and resets
// the timer only when nothing waits any more.
void TelemetryUploader::retrySaving(double t) {
    if ((m_unsaved.empty() && m_removalPending.empty()) || t < m_nextSaveTry) {
        return;
    }
    // Cleared only on success, because inFlightIds uses this list to keep delivered records from
    // being posted again.
    if (!m_removalPending.empty() && m_store.remove(m_removalPending)) {
        m_removalPending.clear();
    }
    std::size_t saved = 0;
    for (auto it = m_unsaved.begin(); it != m_unsaved.end();) {
        if (isInFlight(it->tag)) {
            // Its answer decides: delivered, it need not be saved at all.
            ++it;
            continue;
        }
        auto id = m_store.enqueue(it->key, it->payload, it->createdAt, it->notBefore);
        if (!id) {
            m_saveError = id.error();
            break;
        }
        // enqueue is not told of the tries made from memory; this carries their count over, so
        // back-off continues instead of starting anew.
        if (it->attempts > 0) {
            (void)m_store.reschedule(id.value(), it->attempts, it->notBefore, "sent from memory before");
        }
        ++saved;
        it = m_unsaved.erase(it);
    }
    if (saved > 0) {
        logInfo("TELEMETRY: [outbox] saved " + std::to_string(saved) + " rounds held in memory; " +
                std::to_string(m_unsaved.size()) + " still wait");
        m_nextCheck = 0.0;
    }
    if (m_unsaved.empty() && m_removalPending.empty()) {
        m_saveRetryDelay = 0.0;
        m_saveError.clear();
        return;
    }
    // The waits grow from 5 to 10, 20 and 40 s, then 80 is cut to 60. Rounds skipped because they
    // are in flight also lead here.
    m_saveRetryDelay =
        std::min(kMaxSaveRetrySeconds, std::max(kFirstSaveRetrySeconds, m_saveRetryDelay * 2.0));
    m_nextSaveTry = t + m_saveRetryDelay;
}

// Counterpart of the record branches in settleFinished for rounds without a row in the outbox: the
// outcome changes only the entry in m_unsaved. After a cancelled post the round stays as it was.
void TelemetryUploader::settleUnsaved(int64_t tag, const HttpResult& result, double t) {
    const auto found =
        std::find_if(m_unsaved.begin(), m_unsaved.end(), [&](const UnsavedRound& r) { return r.tag == tag; });
    if (found == m_unsaved.end() || result.kind == HttpOutcome::Cancelled) {
        return;
    }
    if (result.ok) {
        ++m_sentCount;
        m_unsaved.erase(found);
    } else if (isRetryable(result)) {
        found->attempts += 1;
        const double delay = m_draining ? std::min(backoffSeconds(found->attempts), kDrainRetrySeconds)
                                        : backoffSeconds(found->attempts);
        // The later of back-off and pause wins: at t 100, with a delay of 8 s and a pause until
        // 130, the round is due at 130.
        found->notBefore = t + std::max(delay, m_pausedUntil - t);
        logInfo("TELEMETRY: [unsaved round] not delivered (" + result.error + "); tried again in " +
                seconds(found->notBefore - t) + " s");
    } else {
        // The outbox cannot hold it in its rejected table now; the line is all that is left of it.
        ++m_rejectedCount;
        logWarning("TELEMETRY: [unsaved round] refused by the research endpoint (" + result.error +
                   "); dropped, as the outbox cannot keep it");
        m_unsaved.erase(found);
    }
}

void TelemetryUploader::setSharingEnabled(bool enabled) {
    m_settings.sharingEnabled = enabled;
    if (!enabled) {
        (void)withdraw();
    }
}

// Empties memory before the outbox, so posts and held rounds are dropped even when clear() fails;
// its status is what the caller gets. With m_inFlight emptied, no later answer is settled for a
// withdrawn record.
Status TelemetryUploader::withdraw() {
    for (InFlight& post : m_inFlight) {
        post.request.cancel();
    }
    m_inFlight.clear();
    m_triedInDrain.clear();
    m_unsaved.clear();
    m_removalPending.clear();
    m_saveError.clear();
    m_saveRetryDelay = 0.0;
    return m_store.clear();
}

void TelemetryUploader::beginFrame(Engine& /*engine*/) { pump(); }

// Holds more than the name says: delivered records whose removal failed are included, so that
// due() and nextDueTime() pass over them and they are not posted again.
std::vector<int64_t> TelemetryUploader::inFlightIds() const {
    std::vector<int64_t> ids;
    ids.reserve(m_inFlight.size() + m_triedInDrain.size());
    for (const InFlight& post : m_inFlight) {
        ids.push_back(post.id);
    }
    ids.insert(ids.end(), m_removalPending.begin(), m_removalPending.end());
    return ids;
}

double TelemetryUploader::backoffSeconds(int attempts) {
    // One failure gives 0 doublings, four give 3. With a first delay of 10 s and a cap of 60 s the
    // base runs 10, 20, 40, 60. The clamp bounds the exponent however long a record keeps failing.
    const int doublings = std::clamp(attempts - 1, 0, 40);
    const double base = std::min(m_settings.maxRetryDelaySeconds,
                                 m_settings.firstRetryDelaySeconds * std::ldexp(1.0, doublings));
    // The draw sets the wait between half and the whole of the base (0.5 gives three quarters), so
    // that clients failing together do not all return together.
    return base * (0.5 + 0.5 * static_cast<double>(m_jitter.unit()));
}

// Takes each finished post off m_inFlight and acts on its outcome: delivered records leave the
// outbox together after the loop, temporary failures are rescheduled, refusals move to the
// rejected table.
void TelemetryUploader::settleFinished() {
    std::vector<int64_t> delivered;
    const double t = now();
    for (auto it = m_inFlight.begin(); it != m_inFlight.end();) {
        if (!it->request.isDone()) {
            ++it;
            continue;
        }
        const HttpResult& result = it->request.result();
        if (it->id < 0) {
            settleUnsaved(it->id, result, t);
            it = m_inFlight.erase(it);
            continue;
        }
        const std::string subject = "TELEMETRY: [record " + std::to_string(it->id) + "] ";
        if (result.ok || (result.kind != HttpOutcome::Cancelled && !isRetryable(result))) {
            std::erase(m_failureLogged, it->id);
        }
        if (result.ok) {
            delivered.push_back(it->id);
            ++m_sentCount;
        } else if (result.kind == HttpOutcome::Cancelled) {
            // Our own doing (withdrawal, the end of a drain): the record stays as it was.
        } else if (isRetryable(result)) {
            const int attempts = it->attempts + 1;
            double delay = m_draining ? std::min(backoffSeconds(attempts), kDrainRetrySeconds)
                                      : backoffSeconds(attempts);
            if (result.retryAfterSeconds) {
                // A server may ask for longer than the longest back-off; the cap wins, so 3600 s
                // with a cap of 300 s pauses for 300. The pause covers all posts, and a shorter
                // request does not cut it.
                const double asked = std::min(*result.retryAfterSeconds, m_settings.maxRetryDelaySeconds);
                if (asked > 0.0 && t + asked > m_pausedUntil) {
                    m_pausedUntil = t + asked;
                    logInfo("TELEMETRY: [endpoint] asked to wait " + seconds(asked) +
                            " s (Retry-After); no post before then");
                }
            }
            // Also for a post that was already on the wire when another one's answer paused the
            // endpoint: its stored time then keeps the pause for it across a restart.
            delay = std::max(delay, m_pausedUntil - t);
            if (m_store.reschedule(it->id, attempts, t + delay, result.error)) {
                m_nextCheck = std::min(m_nextCheck, t + delay);
            }
            if (std::find(m_failureLogged.begin(), m_failureLogged.end(), it->id) == m_failureLogged.end()) {
                m_failureLogged.push_back(it->id);
                const std::string line = subject + "not delivered (" + result.error + "); try " +
                                         std::to_string(attempts + 1) + " in " + seconds(delay) +
                                         " s, later tries with back-off are not logged";
                if (result.kind == HttpOutcome::Refused) {
                    logError(line + "; the post was refused before sending");
                } else {
                    logInfo(line);
                }
            }
        } else {
            const std::string answer = result.body.empty()
                                           ? result.error
                                           : "HTTP " + std::to_string(result.status) + ": " + result.body;
            if (m_store.reject(it->id, result.status, answer, t)) {
                ++m_rejectedCount;
                logWarning(subject + "refused by the research endpoint (" + result.error +
                           "); kept in the outbox's rejected table");
            }
        }
        it = m_inFlight.erase(it);
    }
    if (!delivered.empty()) {
        // One commit for every post that finished this frame. When it fails (a full disk) the
        // records are not sent again: they wait here, skipped, until a removal goes through.
        m_removalPending.insert(m_removalPending.end(), delivered.begin(), delivered.end());
        // Tries the whole list, so records left from earlier failures go with the new ones. If it
        // fails, the timer shared with unsaved rounds brings retrySaving back to it.
        if (m_store.remove(m_removalPending)) {
            m_removalPending.clear();
        } else if (m_saveRetryDelay == 0.0) {
            m_saveRetryDelay = kFirstSaveRetrySeconds;
            m_nextSaveTry = t + m_saveRetryDelay;
        }
    }
}

// Fills the free post slots, stored records first, then rounds held in memory. `ignoreDelays`, set
// while draining, lifts the next-check wait and the delay of records not yet tried, but a pause
// asked for by the endpoint still holds.
void TelemetryUploader::startDue(double t, bool ignoreDelays) {
    if (m_url.empty() || m_inFlight.size() >= m_settings.maxInFlight || t < m_pausedUntil) {
        return;
    }
    if (!ignoreDelays && t < m_nextCheck) {
        return;
    }
    std::vector<OutboxRecord> records;
    std::vector<int64_t> skip = inFlightIds();
    const std::size_t room = m_settings.maxInFlight - m_inFlight.size();
    bool readFailed = false;
    if (ignoreDelays) {
        // Records not yet tried in this drain go first, whatever their delay.
        std::vector<int64_t> skipTried = skip;
        skipTried.insert(skipTried.end(), m_triedInDrain.begin(), m_triedInDrain.end());
        auto untried = m_store.due(kNever, room, skipTried);
        readFailed = !untried.ok();
        if (untried) {
            records = std::move(untried.value());
        }
        for (const OutboxRecord& r : records) {
            skip.push_back(r.id);
        }
    }
    // Outside a drain this is the only query for records. Within one it fills the slots left over
    // with records already tried that have come due again.
    if (!readFailed && records.size() < room) {
        auto dueNow = m_store.due(t, room - records.size(), skip);
        readFailed = !dueNow.ok();
        if (dueNow) {
            for (OutboxRecord& r : dueNow.value()) {
                records.push_back(std::move(r));
            }
        }
    }
    // With rounds in memory a failing read does not end the step, as those can go out without the
    // outbox.
    if (readFailed && m_unsaved.empty()) {
        m_nextCheck = t + kErrorRecheckSeconds;
        return;
    }
    // Rounds the outbox could not save go out from memory, after those it holds.
    for (const UnsavedRound& round : m_unsaved) {
        if (records.size() >= room) {
            break;
        }
        const bool tried =
            std::find(m_triedInDrain.begin(), m_triedInDrain.end(), round.tag) != m_triedInDrain.end();
        if (!isInFlight(round.tag) && ((ignoreDelays && !tried) || round.notBefore <= t)) {
            OutboxRecord record;
            record.id = round.tag;
            record.key = round.key;
            record.payload = round.payload;
            record.attempts = round.attempts;
            records.push_back(std::move(record));
        }
    }
    if (readFailed) {
        m_nextCheck = t + kErrorRecheckSeconds;
    }
    for (OutboxRecord& record : records) {
        auto fields = decodeRoundPayload(record.payload);
        if (!fields && record.id < 0) {
            continue; // made by this run: cannot happen
        }
        if (!fields) {
            // Only a foreign hand can put such a row in the outbox; keep it for inspection.
            if (m_store.reject(record.id, 0, fields.error(), t)) {
                logWarning("TELEMETRY: [record " + std::to_string(record.id) + "] " + fields.error() +
                           "; moved to the rejected table");
            }
            continue;
        }
        // A copy per post, so the key header added next does not pile up in the shared settings.
        HttpOptions options = m_settings.http;
        options.headers.emplace_back(std::string(kIdempotencyKeyHeader), record.key);
        if (m_settings.maxRetryDelaySeconds > 0.0) {
            options.maxRetryAfterSeconds = m_settings.maxRetryDelaySeconds;
        }
        m_inFlight.push_back(
            InFlight{record.id, record.attempts, m_client.postForm(m_url, fields.value(), options)});
        if (m_draining) {
            m_triedInDrain.push_back(record.id);
        }
    }
    if (!readFailed && !ignoreDelays && m_inFlight.size() < m_settings.maxInFlight) {
        // Nothing more is due now: sleep until the next record is.
        skip = inFlightIds();
        auto next = m_store.nextDueTime(skip);
        if (!next) {
            m_nextCheck = t + kErrorRecheckSeconds;
        } else {
            const double recheck = t + kIdleRecheckSeconds;
            // A negative time is taken as nothing waiting. At t 100 a record due at 110 gives 110;
            // one due at 500, or none, gives 130.
            m_nextCheck = next.value() < 0.0 ? recheck : std::min(next.value(), recheck);
        }
        for (const UnsavedRound& round : m_unsaved) {
            if (!isInFlight(round.tag)) {
                // The half-second floor keeps an overdue round in memory from having the outbox
                // read every frame.
                m_nextCheck = std::min(m_nextCheck, std::max(round.notBefore, t + kDrainRetrySeconds));
            }
        }
    }
}

// One step, in an order that matters: answers are collected first, settling them frees slots and
// may set a pause, saving turns held rounds into rows, and only then are new posts chosen.
void TelemetryUploader::pump() {
    m_client.poll();
    settleFinished();
    const double t = now();
    retrySaving(t);
    startDue(t, m_draining);
    if (!m_inFlight.empty()) {
        // Posts started in this step go on the wire at once rather than a frame later.
        m_client.poll();
    }
}

// Runs pump in a blocking loop until nothing useful is left or the time is up. Records get a first
// try regardless of their delay, as far as slots and time allow.
DrainReport TelemetryUploader::drain(double secondsAllowed) {
    DrainReport report;
    report.endpointSet = hasEndpoint();
    auto count = [this]() -> std::size_t {
        auto queued = m_store.queuedCount();
        return queued ? queued.value() : 0;
    };
    if (!hasEndpoint()) {
        report.left = count();
        logInfo("TELEMETRY: [outbox] no research endpoint is set; " + std::to_string(report.left) +
                " records stay queued");
        return report;
    }
    const std::size_t sentBefore = m_sentCount;
    const std::size_t rejectedBefore = m_rejectedCount;
    m_draining = true;
    m_triedInDrain.clear();
    // Steady time, so a change of the system clock cannot stretch or shorten the drain. With 0 s
    // allowed the loop body does not run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(secondsAllowed);
    while (std::chrono::steady_clock::now() < deadline) {
        pump();
        if (m_inFlight.empty()) {
            // Idle: done unless a record waits for its first try or comes due before the deadline.
            std::vector<int64_t> skip = m_triedInDrain;
            skip.insert(skip.end(), m_removalPending.begin(), m_removalPending.end());
            auto untried = m_store.due(kNever, 1, skip);
            const double remaining =
                std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            auto next = m_store.nextDueTime(m_removalPending);
            // Moves the deadline onto the clock of the stored due times. With 3 s left, a retry
            // due in 0.4 s keeps the loop going and one due in 20 s does not.
            const double end = now() + remaining;
            // A pause that outlasts the drain leaves nothing to do: no post may start before it ends.
            const bool more = m_pausedUntil <= end &&
                              ((untried && !untried->empty()) ||
                               (next && next.value() >= 0.0 && next.value() <= end) || hasUnsavedToTry(end));
            if (!more) {
                break;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Posts still waiting for an answer when the drain's time is up: an endpoint that never answers
    // would otherwise leave no trace but a cancellation. Each counts as a failed attempt.
    const double t = now();
    for (InFlight& post : m_inFlight) {
        post.request.cancel();
        const std::string why = "no answer within the " + seconds(secondsAllowed) + " s before exit";
        // Stored as due at t, so a later run need not wait to try the record, while the raised
        // count lengthens the back-off after another failure. A round in memory gets just the
        // count.
        if (post.id > 0) {
            (void)m_store.reschedule(post.id, post.attempts + 1, t, why);
        } else if (auto found = std::find_if(m_unsaved.begin(), m_unsaved.end(),
                                             [&](const UnsavedRound& r) { return r.tag == post.id; });
                   found != m_unsaved.end()) {
            found->attempts += 1;
        }
        ++report.unanswered;
    }
    if (report.unanswered > 0) {
        logWarning("TELEMETRY: [endpoint] " + std::to_string(report.unanswered) +
                   " posts had no answer within " + seconds(secondsAllowed) +
                   " s; the endpoint is unreachable or too slow (" + m_url + ")");
    }
    m_inFlight.clear();
    m_draining = false;
    m_triedInDrain.clear();
    m_nextCheck = 0.0;
    report.sent = m_sentCount - sentBefore;
    report.rejected = m_rejectedCount - rejectedBefore;
    report.left = count();
    report.unsaved = m_unsaved.size();
    logInfo("TELEMETRY: [outbox] " + std::to_string(report.sent) + " records sent, " +
            std::to_string(report.rejected) + " refused, " + std::to_string(report.left) +
            " left in the outbox");
    if (report.unsaved > 0) {
        logWarning("TELEMETRY: [outbox] " + std::to_string(report.unsaved) + " rounds could not be saved (" +
                   m_saveError + ") nor sent; they are lost at exit");
    }
    return report;
}

// A read that fails leaves its field at the initial value, so one failure does not hide the other
// figures.
OutboxStatus TelemetryUploader::status() const {
    OutboxStatus s;
    if (auto queued = m_store.queuedCount()) {
        s.queued = queued.value();
    }
    if (auto rejected = m_store.rejectedCount()) {
        s.rejected = rejected.value();
    }
    if (auto oldest = m_store.queued(1); oldest && !oldest->empty()) {
        s.oldestCreatedAt = oldest->front().createdAt;
    }
    s.inFlight = m_inFlight.size();
    s.unsaved = m_unsaved.size();
    s.saveError = m_saveError;
    return s;
}

} // namespace qv::telemetry
