/*
 * Builds https page addresses from one process-wide host and hands them to an installed opener.
 * setHost strips and checks the text before storing it, loadSettings feeds it from a JSON file,
 * and open goes through pageUrl to the opener. Host and opener both start empty, so open reports
 * an error until each has been set. Failures come back as values, and open also logs them.
 */
#include "puzzle/session/web_links.h"

#include "platform/core/log.h"
#include "platform/data/assets.h"

#include <nlohmann/json.hpp>

#include <cctype>

namespace qv::puzzle {

namespace {

// The cast matters: std::isalnum is undefined for negative values, which a signed char holds for
// non-ASCII bytes.
bool isHostChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '.' || c == '-'; }

/// Checks "name[:port]"; the error says what is wrong.
Status checkHost(std::string_view host) {
    if (host.empty()) {
        return makeError("the host is empty");
    }
    // Without a colon find returns npos, and substr then keeps the whole text as the name.
    const size_t colon = host.find(':');
    const std::string_view name = host.substr(0, colon);
    // The empty test comes first because front and back need at least one character; it also
    // refuses ":8443".
    if (name.empty() || name.front() == '.' || name.front() == '-' || name.back() == '.' ||
        name.back() == '-') {
        return makeError("'" + std::string(host) + "' is not a host name");
    }
    for (char c : name) {
        if (!isHostChar(c)) {
            return makeError("'" + std::string(host) +
                             "' is not a host name (only letters, digits, '.', '-' and a port)");
        }
    }
    if (colon != std::string_view::npos) {
        const std::string_view port = host.substr(colon + 1);
        int number = 0;
        for (char c : port) {
            // Testing the range before adding a digit keeps number at 655359 or less, so a long
            // run of digits cannot overflow the int.
            if (std::isdigit(static_cast<unsigned char>(c)) == 0 || number > 65535) {
                number = -1;
                break;
            }
            number = number * 10 + (c - '0');
        }
        // A port that passes the limit on its last digit, such as 65536, leaves the loop unmarked
        // and is caught here.
        if (port.empty() || number < 1 || number > 65535) {
            return makeError("'" + std::string(host) + "' has no valid port (1 to 65535)");
        }
    }
    return Ok{};
}

} // namespace

std::string& WebLinks::hostStorage() {
    static std::string host;
    return host;
}

WebLinks::Opener& WebLinks::openerStorage() {
    static Opener opener;
    return opener;
}

Status WebLinks::setHost(std::string_view host) {
    std::string_view bare = host;
    constexpr std::string_view kHttps = "https://";
    if (bare.substr(0, kHttps.size()) == kHttps) {
        bare.remove_prefix(kHttps.size());
    } else if (bare.find("://") != std::string_view::npos) {
        return makeError("WEB: [" + std::string(host) + "] only https links are opened");
    }
    // Only one slash is dropped; "example.org//" keeps the other, which checkHost refuses.
    if (!bare.empty() && bare.back() == '/') {
        bare.remove_suffix(1);
    }
    if (Status ok = checkHost(bare); !ok) {
        return makeError("WEB: [host] " + ok.error());
    }
    hostStorage() = std::string(bare);
    return Ok{};
}

const std::string& WebLinks::host() { return hostStorage(); }

Status WebLinks::loadSettings(const std::filesystem::path& file) {
    Result<std::string> text = readFile(file);
    if (!text) {
        return makeError("WEB: [" + file.string() + "] " + text.error());
    }
    // With exceptions switched off, malformed text gives a discarded value that the next test
    // turns into an error.
    const nlohmann::json settings = nlohmann::json::parse(text.value(), nullptr, false);
    if (settings.is_discarded() || !settings.is_object()) {
        return makeError("WEB: [" + file.string() + "] is not a JSON object");
    }
    auto it = settings.find("webHost");
    if (it == settings.end() || !it->is_string()) {
        return makeError("WEB: [" + file.string() + "] field 'webHost': expected a string");
    }
    Status set = setHost(it->get<std::string>());
    if (!set) {
        return makeError("WEB: [" + file.string() + "] field 'webHost': " + set.error());
    }
    return Ok{};
}

Result<std::string> WebLinks::pageUrl(std::string_view path) {
    if (hostStorage().empty()) {
        return makeError("WEB: [host] no web host is set; pages cannot be opened");
    }
    // The path is joined as given, so it brings its own leading slash.
    return "https://" + hostStorage() + std::string(path);
}

void WebLinks::setOpener(Opener opener) { openerStorage() = std::move(opener); }

Status WebLinks::open(std::string_view path) {
    Result<std::string> url = pageUrl(path);
    if (!url) {
        logError(url.error());
        return Error{url.error()};
    }
    // Calling an empty std::function would throw, so this is tested first.
    if (!openerStorage()) {
        std::string message = "WEB: [" + url.value() + "] no web browser is available to open the page";
        logError(message);
        return makeError(std::move(message));
    }
    Status opened = openerStorage()(url.value());
    if (!opened) {
        logError("WEB: [" + url.value() + "] " + opened.error());
    }
    return opened;
}

} // namespace qv::puzzle
