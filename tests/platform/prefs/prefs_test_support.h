#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace qv::test {

/// A fresh directory under the system temp directory, removed with everything in it at the end
/// (permissions are restored first so that read-only cases clean up too).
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

[[nodiscard]] std::string readBytes(const std::filesystem::path& file);
void writeBytes(const std::filesystem::path& file, const std::string& bytes);

/// The result of PRAGMA integrity_check on `file`, read through a connection of its own.
[[nodiscard]] std::string integrityCheck(const std::filesystem::path& file);

/// How a body run in a child process ended.
struct ChildOutcome {
    bool skipped = false; ///< the child could not take the unprivileged user
    bool passed = false;
    std::string message; ///< what the body reported, or how the child died
};

/// Runs `body` in a forked child and reports its verdict: the body returns "" when all is well, or a
/// description of what went wrong. With `unprivileged` and the tests running as root, the child
/// first becomes the user "nobody", so that file permissions apply to it. The caller must hold no
/// open store across the call.
[[nodiscard]] ChildOutcome runInChild(const std::function<std::string()>& body, bool unprivileged = false);

} // namespace qv::test
