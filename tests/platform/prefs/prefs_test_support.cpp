/*
 * Supplies the preference tests with scratch directories, raw file access, a database check and a
 * way to run a body in a forked child. The child's verdict travels back over two channels: the
 * message through a pipe and the outcome in the exit code, where 0 means passed, 77 skipped and
 * any other code failed. The parent drains the pipe first and only then collects the exit status.
 */
#include "platform/prefs/prefs_test_support.h"

#include <fcntl.h>
#include <grp.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace qv::test {
namespace fs = std::filesystem;

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "quarvel-prefs-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so afterwards the pattern holds the name of the
    // directory it created.
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::abort();
    }
    m_path = pattern;
}

TempDir::~TempDir() {
    // Errors go into a code instead of being thrown, because an exception leaving a destructor
    // ends the program.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(m_path, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec)) {
            // Done before the iterator steps on, since it descends into this directory with the
            // next increment and needs access by then.
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
        }
    }
    // The loop visits only what lies below the root, so the root gets its permissions back
    // separately.
    fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(m_path, ec);
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string integrityCheck(const fs::path& file) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        result = std::string("cannot open: ") + sqlite3_errmsg(db);
    } else {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK) {
            result = std::string("cannot check: ") + sqlite3_errmsg(db);
        }
        while (stmt != nullptr && sqlite3_step(stmt) == SQLITE_ROW) {
            // A sound database yields the single row "ok"; several problem rows are joined with ";
            // ".
            result += (result.empty() ? "" : "; ") +
                      std::string(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)));
        }
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return result;
}

ChildOutcome runInChild(const std::function<std::string()>& body, bool unprivileged) {
    int fds[2];
    if (::pipe(fds) != 0) {
        return ChildOutcome{false, false, "pipe failed"};
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        return ChildOutcome{false, false, "fork failed"};
    }
    if (pid == 0) {
        ::close(fds[0]);
        int code = 0;
        std::string message;
        if (unprivileged && ::geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            // The order matters: once setuid has given up root, the process may no longer change
            // its groups.
            if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
                message = "cannot become an unprivileged user";
                code = 77;
            }
        }
        if (code == 0) {
            message = body();
            code = message.empty() ? 0 : 1;
        }
        // A pipe may accept only part of a long message, so the loop continues from the bytes
        // already sent.
        for (size_t done = 0; done < message.size();) {
            const ssize_t n = ::write(fds[1], message.data() + done, message.size() - done);
            if (n <= 0) {
                break;
            }
            done += static_cast<size_t>(n);
        }
        // No exit handlers: the parent's test state must not be torn down twice.
        ::_exit(code);
    }
    ::close(fds[1]);
    ChildOutcome outcome;
    char buffer[512];
    // Reads to the end of the pipe before waiting: a child whose message exceeds the pipe's
    // capacity would block in write while the parent blocked in waitpid.
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        outcome.message.append(buffer, static_cast<size_t>(n));
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        outcome.skipped = WEXITSTATUS(status) == 77;
        outcome.passed = WEXITSTATUS(status) == 0;
    } else {
        // A signal leaves no exit code, so both flags keep their default of false and the run
        // counts as failed.
        outcome.message += " (child killed by signal " + std::to_string(WTERMSIG(status)) + ")";
    }
    return outcome;
}

} // namespace qv::test
