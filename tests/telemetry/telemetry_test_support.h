#pragma once

#include "platform/outbox/outbox_store.h"
#include "platform/scene/engine.h"
#include "telemetry/collect_data.h"
#include "telemetry/dataquarvel.h"
#include "telemetry/db_manager.h"
#include "telemetry/send_db.h"
#include "telemetry/telemetry_uploader.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace qv::telemetry::test {

/// A fresh directory under the system temp directory, removed with its contents at the end.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    std::filesystem::path m_path;
};

/// The fields in which two records differ, as "name: got X, want Y" lines (empty when equal).
[[nodiscard]] std::string recordDiff(const Dataquarvel& got, const Dataquarvel& want);

/// The real `quarvel-collector` program, started on a free loopback port with a database of its
/// own (plus any extra arguments, e.g. the test faults), stopped with SIGTERM when this goes.
class CollectorProcess {
public:
    /// Starts it and waits for its "listening" line; an empty pointer and `error` when it fails.
    static std::unique_ptr<CollectorProcess>
    start(const std::filesystem::path& db, const std::vector<std::string>& extraArgs, std::string& error);
    ~CollectorProcess();
    CollectorProcess(const CollectorProcess&) = delete;
    CollectorProcess& operator=(const CollectorProcess&) = delete;

    [[nodiscard]] int port() const { return m_port; }
    /// "http://127.0.0.1:<port>", the endpoint setting the game is given.
    [[nodiscard]] std::string baseUrl() const;
    /// Stops it and waits for it to end; true when it ended by itself cleanly.
    bool stop();

private:
    CollectorProcess() = default;
    pid_t m_pid = -1;
    int m_port = 0;
};

/// What a raw connection got back: everything the server sent, and whether it closed.
struct RawAnswer {
    std::string text;
    bool closed = false;
    /// The status of the first answer in `text` (0 when there is none).
    [[nodiscard]] int status() const;
    /// The body of the first answer (after its blank line), as far as it came.
    [[nodiscard]] std::string body() const;
};

/// A plain TCP connection to the collector, for what an HTTP library would never send: bytes go
/// out exactly as given, from the loopback source address `from` (127.0.0.1, 127.0.0.2, ...:
/// each counts as another client).
class RawConnection {
public:
    RawConnection(int port, const std::string& from = "127.0.0.1");
    ~RawConnection();
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    [[nodiscard]] bool isOpen() const { return m_fd >= 0; }
    /// Sends all of `bytes` (false when the server has closed).
    bool send(std::string_view bytes);
    /// Reads until the server closes or `seconds` pass.
    RawAnswer readUntilClosed(double seconds);

private:
    int m_fd = -1;
    std::string m_got;
};

/// A round's form as the game encodes it, for player `randomId`.
[[nodiscard]] std::string roundFormBody(int randomId);

/// Sends `bytes` on a new connection (leaving it open for writing) and reads until the server
/// closes it, at most `seconds`.
[[nodiscard]] RawAnswer rawExchange(int port, std::string_view bytes, const std::string& from = "127.0.0.1",
                                    double seconds = 5);

/// Path of the built collector program.
[[nodiscard]] std::filesystem::path collectorBinary();

/// Runs `quarvel-collector --db <db> --export-csv <tmp>` and returns the CSV's rows (header first),
/// each split into its cells; an empty result and `error` when the export fails.
[[nodiscard]] std::vector<std::vector<std::string>> collectorRows(const std::filesystem::path& db,
                                                                  std::string& error);

/// The idempotency keys stored by the collector, in the order received (read from its file).
[[nodiscard]] std::vector<std::string> collectorKeys(const std::filesystem::path& db);

/// The wire texts of `record`, in form order.
[[nodiscard]] std::vector<std::string> wireTexts(const Dataquarvel& record);

/// An engine with the telemetry's pieces installed, as the app will install them: a preference
/// store in memory, an outbox (in memory, or at a file), the uploader with a clock the test moves
/// by hand, and a level scene holding a recorder (`CollectData`), an uploader (`SendDB`) and the
/// delayed sender (`DBManager`). The shared record is reset first.
struct TelemetryWorld {
    /// `settings.clock`, when set, replaces the hand-moved clock (a drain needs wall time).
    explicit TelemetryWorld(UploaderSettings settings = {},
                            std::optional<std::filesystem::path> outboxFile = {});
    ~TelemetryWorld();

    /// Runs frames of 1/60 s, each moving the uploader's clock by the same.
    void frames(int count);
    /// Moves the uploader's clock only.
    void advanceClock(double seconds) { *clock += seconds; }

    std::unique_ptr<Engine> engine;
    std::shared_ptr<double> clock;
    OutboxStore* outbox = nullptr;
    TelemetryUploader* uploader = nullptr;
    CollectData* recorder = nullptr;
    SendDB* sender = nullptr;
    DBManager* manager = nullptr;
    /// The countdown the recorder reads: `mainTimer` and `timer` as the test sets them.
    std::shared_ptr<CountdownReading> countdown;
};

/// The clock value every world starts at (seconds since the Unix epoch).
inline constexpr double kWorldEpoch = 1'700'000'000.0;

} // namespace qv::telemetry::test
