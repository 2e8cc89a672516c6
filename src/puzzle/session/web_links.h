#pragma once

#include "platform/core/result.h"

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace qv::puzzle {

/// The web pages the puzzle's buttons open. The host of the project's web server is a setting of
/// the build (a settings file in the assets, which the command line may override); pages are
/// always opened over https. Process-wide, main thread only.
class WebLinks {
public:
    /// Path of the privacy-policy page on the project's web server.
    static constexpr std::string_view kPrivacyPolicyPath = "/quarvel/index.php/privacy-policy-2/";

    /// Opens a URL in the system browser; the app installs the platform's opener at start.
    using Opener = std::function<Status(const std::string& url)>;

    /// Sets the host: a name or address with an optional port ("www.example.org",
    /// "example.org:8443"), optionally written with a leading "https://" and a trailing "/". Any
    /// other scheme, a path, spaces or an empty host are refused and the previous host kept.
    static Status setHost(std::string_view host);
    /// The host set, or "" when none.
    [[nodiscard]] static const std::string& host();
    /// Reads the host from a JSON settings file {"webHost": "..."}; on error nothing changes and
    /// the error names the file.
    static Status loadSettings(const std::filesystem::path& file);
    /// "https://" + host + `path`; an error when no host is set.
    [[nodiscard]] static Result<std::string> pageUrl(std::string_view path);

    static void setOpener(Opener opener);
    /// Opens the page at `path` on the host. Without a host or an opener, or when the opener
    /// fails, the error is logged and returned.
    static Status open(std::string_view path);

private:
    static std::string& hostStorage();
    static Opener& openerStorage();
};

} // namespace qv::puzzle
