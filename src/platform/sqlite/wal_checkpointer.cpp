#include "platform/sqlite/wal_checkpointer.h"

#include "platform/core/log.h"
#include "platform/sqlite/sqlite_db.h"

#include <system_error>
#include <utility>

namespace qv::sqlite {

namespace {

// The checkpoint thread never holds a lock the writer waits for, so waiting here costs only itself.
constexpr int kCheckpointBusyTimeoutMs = 1000;
// Checkpoints run straight after one that saw commits arrive while it ran (see `run`).
constexpr int kFollowUps = 3;
// A WAL this many thresholds long means the thread cannot keep up (see `onCommit`).
constexpr int kBacklogThresholds = 4;

} // namespace

Result<std::unique_ptr<WalCheckpointer>> WalCheckpointer::start(sqlite3* writer,
                                                                const std::filesystem::path& file,
                                                                std::string subject, int thresholdPages) {
    DbPtr connection;
    int rc = openConnection(file.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, connection);
    if (rc == SQLITE_OK) {
        sqlite3_busy_timeout(connection.get(), kCheckpointBusyTimeoutMs);
        // A checkpoint syncs the WAL before copying it and the file after only when synchronous is on.
        rc = exec(connection.get(), "PRAGMA synchronous = FULL");
    }
    if (rc != SQLITE_OK) {
        return makeError("cannot open a checkpoint connection: " + errorText(connection.get(), rc));
    }
    std::unique_ptr<WalCheckpointer> self(
        new WalCheckpointer(writer, connection.release(), std::move(subject), thresholdPages));
    try {
        self->m_thread = std::thread([raw = self.get()] { raw->run(); });
    } catch (const std::system_error& e) {
        sqlite3_close_v2(self->m_connection);
        self->m_connection = nullptr;
        return makeError(std::string("cannot start the checkpoint thread: ") + e.what());
    }
    // The hook takes the place of SQLite's automatic checkpoint (which is itself a WAL hook).
    sqlite3_wal_autocheckpoint(writer, 0);
    sqlite3_wal_hook(writer, &WalCheckpointer::onCommit, self.get());
    return self;
}

WalCheckpointer::WalCheckpointer(sqlite3* writer, sqlite3* connection, std::string subject,
                                 int thresholdPages)
    : m_writer(writer), m_connection(connection), m_subject(std::move(subject)),
      m_thresholdPages(thresholdPages < 1 ? 1 : thresholdPages) {}

WalCheckpointer::~WalCheckpointer() {
    if (m_thread.joinable()) {
        // Detach from the writer first: no commit may call into a checkpointer that is going.
        sqlite3_wal_hook(m_writer, nullptr, nullptr);
        sqlite3_wal_autocheckpoint(m_writer, kDefaultCheckpointPages);
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_one();
        m_thread.join();
        reportFailure();
    }
    // Closed before the writer, so that the writer's close can find itself the last connection,
    // checkpoint what is left and delete the WAL.
    sqlite3_close_v2(m_connection);
}

std::size_t WalCheckpointer::checkpointsRun() const {
    std::lock_guard lock(m_mutex);
    return m_checkpoints;
}

bool WalCheckpointer::waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_mutex);
    return m_idle.wait_for(lock, limit, [this] { return !m_requested && !m_running; });
}

int WalCheckpointer::onCommit(void* self, sqlite3* db, const char* schema, int walPages) {
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    checkpointer->m_commits.fetch_add(1, std::memory_order_release);
    if (checkpointer->m_failed.load(std::memory_order_acquire)) {
        checkpointer->reportFailure();
    }
    if (walPages >= kBacklogThresholds * checkpointer->m_thresholdPages) {
        // Commits without a pause keep every background checkpoint a little behind, and the WAL
        // restarts only once one has copied all of it. Rather than let it grow, this commit does
        // what SQLite would have done in it; busy (and free) while the thread is checkpointing.
        sqlite3_wal_checkpoint_v2(db, schema, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    // Counted by pages committed since the last request rather than by the WAL's length: the WAL is
    // restarted only by a commit that begins while no checkpoint runs, so asking again on every
    // commit of a long WAL would keep the thread busy and the WAL growing.
    const int added = walPages >= checkpointer->m_walPages ? walPages - checkpointer->m_walPages : walPages;
    checkpointer->m_walPages = walPages;
    checkpointer->m_pagesSinceRequest += added;
    if (checkpointer->m_pagesSinceRequest >= checkpointer->m_thresholdPages) {
        checkpointer->m_pagesSinceRequest = 0;
        checkpointer->request();
    }
    // Anything else would report the commit, which has happened, as failed.
    return SQLITE_OK;
}

void WalCheckpointer::request() {
    {
        std::lock_guard lock(m_mutex);
        if (m_requested) {
            return;
        }
        m_requested = true;
    }
    m_wake.notify_one();
}

void WalCheckpointer::run() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_requested || m_stop; });
        if (m_stop) {
            break;
        }
        // A request made while this checkpoint runs is for pages it may not see: it runs another.
        m_requested = false;
        m_running = true;
        lock.unlock();
        std::size_t runs = 0;
        for (int round = 0; round <= kFollowUps; ++round) {
            const std::uint64_t commitsBefore = m_commits.load(std::memory_order_acquire);
            const bool copiedAll = checkpoint();
            ++runs;
            // A checkpoint copies the WAL as it was when it began. Commits made meanwhile leave it
            // longer than what was copied, and then the writer cannot start it again from the front;
            // copying those few pages at once gives the next commit a WAL to restart.
            if (!copiedAll || m_commits.load(std::memory_order_acquire) == commitsBefore) {
                break;
            }
        }
        lock.lock();
        m_running = false;
        m_checkpoints += runs;
        m_idle.notify_all();
    }
    m_running = true;
    lock.unlock();
    // Cheap when nothing is left to copy: no page is written and nothing synced.
    checkpoint();
    lock.lock();
    m_running = false;
    ++m_checkpoints;
    m_idle.notify_all();
}

bool WalCheckpointer::checkpoint() {
    int walFrames = -1;
    int copiedFrames = -1;
    const int rc =
        sqlite3_wal_checkpoint_v2(m_connection, "main", SQLITE_CHECKPOINT_PASSIVE, &walFrames, &copiedFrames);
    if (rc == SQLITE_OK) {
        return walFrames >= 0 && copiedFrames == walFrames;
    }
    if ((rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) {
        std::lock_guard lock(m_mutex);
        if (m_failure.empty()) {
            m_failure = errorText(m_connection, rc);
            m_failed.store(true, std::memory_order_release);
        }
    }
    return false;
}

void WalCheckpointer::reportFailure() {
    std::string failure;
    {
        std::lock_guard lock(m_mutex);
        failure = std::exchange(m_failure, {});
        m_failed.store(false, std::memory_order_relaxed);
    }
    if (!failure.empty() && !m_failureLogged) {
        m_failureLogged = true;
        logWarning(m_subject + " background WAL checkpoint failed (" + failure +
                   "); the WAL grows until a later checkpoint or the close copies it");
    }
}

} // namespace qv::sqlite
