#pragma once

#include "platform/core/result.h"

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qv::sqlite {

/// WAL pages committed after which a checkpoint is asked for: SQLite's own automatic threshold
/// (about 4 MiB with 4 KiB pages).
inline constexpr int kDefaultCheckpointPages = 1000;

/// Moves a WAL database's checkpoints off the thread that writes to it.
///
/// SQLite checkpoints a WAL automatically inside the commit that makes it grow past a threshold:
/// that commit copies the WAL into the database file and syncs both before it returns, which a game
/// frame cannot afford. A checkpointer turns the automatic checkpoint off on the writing connection
/// (`wal_autocheckpoint = 0`), watches its commits through SQLite's WAL hook, and each time they have
/// added `thresholdPages` pages to the WAL wakes a thread of its own that runs
/// `wal_checkpoint(PASSIVE)` on a second connection to the same file. After a checkpoint has copied
/// the whole WAL, the writer's next commit starts it again from the front, so the WAL stays near
/// `thresholdPages` long. Commits that come without a pause can keep every background checkpoint a
/// little behind; once the WAL is four thresholds long the commit that finds it so checkpoints
/// itself, as SQLite would have, so a burst of writes is bounded too. A passive checkpoint never
/// waits for, nor blocks, readers or writers;
/// what it cannot copy yet (a reader still needs it) is left for the next one. Nothing of durability
/// changes: a commit is as safe in the WAL as in the database file, and SQLite keeps the pair
/// consistent whichever connection copies the pages, and whenever the process dies.
///
/// On destruction the thread runs one last passive checkpoint, closes its connection and ends; the
/// writer is left with SQLite's automatic checkpoint on again. When the writer then closes as the
/// file's last connection SQLite checkpoints what is left and deletes the WAL, so the WAL never grows
/// beyond a run. The checkpointer must therefore be destroyed before its writer is closed.
///
/// The writer's thread is the only one that logs: a failure of the background checkpoint is kept and
/// logged once (a warning starting with the subject given at start) by the next commit that finds it.
/// Busy results (another process checkpointing) are not failures.
class WalCheckpointer {
public:
    /// Starts checkpointing `file`, the database that `writer` (in WAL mode) has open, on a thread of
    /// its own. `subject` begins the log line of a failure (e.g. "OUTBOX: [file]"). An error, with
    /// `writer` left checkpointing on its own, when the second connection or the thread cannot be
    /// had. `writer` must be used from one thread, the one that destroys the checkpointer.
    [[nodiscard]] static Result<std::unique_ptr<WalCheckpointer>>
    start(sqlite3* writer, const std::filesystem::path& file, std::string subject,
          int thresholdPages = kDefaultCheckpointPages);

    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;
    ~WalCheckpointer();

    /// Checkpoints the thread has run so far (each one may have had little or nothing to copy).
    [[nodiscard]] std::size_t checkpointsRun() const;
    /// Waits until no checkpoint is asked for or running; false when `limit` passed first. For tests
    /// and benchmarks that need the WAL settled.
    bool waitUntilIdle(std::chrono::milliseconds limit);

private:
    WalCheckpointer(sqlite3* writer, sqlite3* reader, std::string subject, int thresholdPages);
    static int onCommit(void* self, sqlite3* db, const char* schema, int walPages);
    void request();
    void run();
    // One passive checkpoint; true when it copied the whole WAL as it found it.
    bool checkpoint();
    void reportFailure();

    sqlite3* m_writer;
    // The checkpoint connection: opened on the writer's thread, then used only by `m_thread`.
    sqlite3* m_connection;
    std::string m_subject;
    int m_thresholdPages;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake; // the thread waits here for a request or the stop
    std::condition_variable m_idle; // waitUntilIdle waits here
    bool m_requested = false;
    bool m_running = false;
    bool m_stop = false;
    std::size_t m_checkpoints = 0;
    std::string m_failure; // the first failure not yet logged

    std::atomic<bool> m_failed{false};       // lets a commit see a failure without taking the mutex
    std::atomic<std::uint64_t> m_commits{0}; // commits seen, so the thread can tell one came meanwhile
    // The writer's thread only.
    bool m_failureLogged = false;
    int m_walPages = 0;          // the WAL's length at the last commit
    int m_pagesSinceRequest = 0; // pages committed since a checkpoint was last asked for
    std::thread m_thread;
};

} // namespace qv::sqlite
