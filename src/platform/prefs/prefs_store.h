#pragma once

#include "platform/core/result.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace qv {

/// File name of the store inside the player's data directory.
inline constexpr std::string_view kPrefsFileName = "prefs.sqlite";

/// The player's persistent preferences: 32-bit integers, 32-bit floats and strings by string key.
///
/// The three kinds are kept apart: an int "x", a float "x" and a string "x" are three entries, and
/// each typed getter sees only its own kind. A key never written reads 0, 0.0f or "".
///
/// Every write is one committed SQLite transaction before the call returns, so a value survives the
/// process being killed the moment after. The file is kept in WAL mode with synchronous=NORMAL: a
/// power cut may lose the last few writes, never the file's consistency. No write pays for SQLite's
/// WAL checkpoint (copying the WAL into the file, with two disk syncs): the store turns the automatic
/// checkpoint off and runs it on a thread of its own, on a second connection, once the WAL has grown
/// past about 4 MiB.
///
/// Opening never refuses to start the game. A damaged or unreadable file is moved aside (kept for
/// inspection as `<file>.corrupt-<UTC time>` with its -wal/-shm) and a fresh store begins; when no
/// file can be written at all, the store lives in memory for this run (see `isPersistent`). Each of
/// these is logged once as a warning "PREFS: [file] ...".
///
/// Failures of single reads and writes are logged as warnings; writes also return them. Nothing is
/// thrown. One store per file, one connection, used from the main thread only (the checkpoint thread
/// never touches it).
class PrefsStore {
public:
    /// Opens (or creates) the store at `file`, creating its directory when missing. The result is an
    /// error only when not even an in-memory store could be set up.
    [[nodiscard]] static Result<PrefsStore> open(const std::filesystem::path& file);
    /// Opens `dataDir / kPrefsFileName`, creating the directory when missing.
    [[nodiscard]] static Result<PrefsStore> openInDataDir(const std::filesystem::path& dataDir);
    /// A store that lives in memory only (headless runs, tools). Nothing is logged.
    [[nodiscard]] static Result<PrefsStore> openInMemory();

    PrefsStore(PrefsStore&& other) noexcept;
    PrefsStore& operator=(PrefsStore&& other) noexcept;
    PrefsStore(const PrefsStore&) = delete;
    PrefsStore& operator=(const PrefsStore&) = delete;
    /// Closes the connection; the WAL is checkpointed into the file and removed.
    ~PrefsStore();

    /// The integer under `key`, or 0 / `defaultValue` when there is none (or it cannot be read).
    [[nodiscard]] int getInt(std::string_view key) const;
    [[nodiscard]] int getInt(std::string_view key, int defaultValue) const;
    /// The float under `key`, or 0.0f / `defaultValue` when there is none (or it cannot be read).
    [[nodiscard]] float getFloat(std::string_view key) const;
    [[nodiscard]] float getFloat(std::string_view key, float defaultValue) const;
    /// The string under `key`, or "" / `defaultValue` when there is none (or it cannot be read).
    /// Strings are bytes: embedded NULs and any encoding come back unchanged.
    [[nodiscard]] std::string getString(std::string_view key) const;
    [[nodiscard]] std::string getString(std::string_view key, std::string_view defaultValue) const;

    /// Stores the value under `key` in its own kind, replacing only a value of the same kind, and
    /// commits before returning. On failure (disk full, I/O error) the previous value stays, a
    /// warning is logged and the error returned; callers with nothing to add may discard it.
    Status setInt(std::string_view key, int value);
    /// As `setInt`. A NaN is refused (the store keeps numbers only); infinities are kept.
    Status setFloat(std::string_view key, float value);
    Status setString(std::string_view key, std::string_view value);

    /// True when a value of any kind (int, float or string) exists under `key`.
    [[nodiscard]] bool hasKey(std::string_view key) const;
    [[nodiscard]] bool hasInt(std::string_view key) const;
    [[nodiscard]] bool hasFloat(std::string_view key) const;
    [[nodiscard]] bool hasString(std::string_view key) const;

    /// Removes the values of every kind under `key` in one transaction. Deleting a missing key is
    /// not an error.
    Status deleteKey(std::string_view key);
    /// Removes every value in one transaction.
    Status deleteAll();

    /// Makes every write so far safe against a power cut as well as a kill, and folds the WAL into
    /// the file as far as it can (see sqlite::syncWal). For the app going to the background or
    /// ending; nothing to do in memory.
    Status commit();

    /// False when the store fell back to memory (or was opened in memory): values last until exit.
    [[nodiscard]] bool isPersistent() const;
    /// The file this store writes to; empty when it is not persistent.
    [[nodiscard]] const std::filesystem::path& filePath() const;

private:
    struct Impl;
    explicit PrefsStore(std::unique_ptr<Impl> impl);
    [[nodiscard]] Impl& impl() const;

    std::unique_ptr<Impl> m_impl;
};

} // namespace qv
