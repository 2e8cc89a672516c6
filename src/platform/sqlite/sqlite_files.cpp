/*
 * Gives a damaged database and its sidecars a new time-stamped name. A SidecarSet is indexed like
 * kSidecars, so the snapshot from sidecarsPresent tells moveAside which sidecars to rename and
 * which to delete.
 */
#include "platform/sqlite/sqlite_files.h"

#include <ctime>
#include <system_error>

namespace qv::sqlite {

namespace fs = std::filesystem;

fs::path withSuffix(const fs::path& file, std::string_view suffix) {
    fs::path result = file;
    // Appends to the file name itself; operator/ would name an entry inside a directory instead.
    result += std::string(suffix);
    return result;
}

bool existsOrDangles(const fs::path& path) {
    std::error_code ec;
    // symlink_status does not follow links, so a link whose target is gone still counts as
    // present.
    return fs::exists(fs::symlink_status(path, ec));
}

SidecarSet sidecarsPresent(const fs::path& file) {
    SidecarSet present{};
    for (std::size_t i = 0; i < present.size(); ++i) {
        present[i] = existsOrDangles(withSuffix(file, kSidecars[i]));
    }
    return present;
}

std::string utcStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y%m%dT%H%M%SZ", &tm);
    return buffer;
}

Result<fs::path> moveAside(const fs::path& file, const SidecarSet& hadSidecar) {
    const fs::path directory = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const std::string base = file.filename().string() + ".corrupt-" + utcStamp();
    fs::path target;
    // The stamp only resolves seconds, so two moves in one second need different names: the plain
    // one first, then "-1" up to "-99".
    for (int n = 0;; ++n) {
        if (n == 100) {
            return makeError("no free name for the damaged file");
        }
        target = directory / (n == 0 ? base : base + "-" + std::to_string(n));
        bool taken = existsOrDangles(target);
        // A leftover sidecar also makes the name taken, since a rename could replace it or the
        // moved database pick it up.
        for (std::string_view suffix : kSidecars) {
            taken = taken || existsOrDangles(withSuffix(target, suffix));
        }
        if (!taken) {
            break;
        }
    }
    std::error_code ec;
    // The database file may be missing; its sidecars are dealt with all the same.
    if (existsOrDangles(file)) {
        fs::rename(file, target, ec);
        if (ec) {
            return makeError(ec.message());
        }
    }
    for (std::size_t i = 0; i < hadSidecar.size(); ++i) {
        const fs::path sidecar = withSuffix(file, kSidecars[i]);
        if (!existsOrDangles(sidecar)) {
            continue;
        }
        ec.clear();
        if (hadSidecar[i]) {
            fs::rename(sidecar, withSuffix(target, kSidecars[i]), ec);
        }
        // Also reached when the rename failed: the sidecar is then deleted rather than left beside
        // the old name.
        if ((!hadSidecar[i] || ec) && !fs::remove(sidecar, ec)) {
            return makeError("cannot move or remove " + sidecar.string() + ": " + ec.message());
        }
    }
    return target;
}

} // namespace qv::sqlite
