/*
 * Checks an endpoint setting and builds the posting URL from it. researchEndpointUrl splits the
 * text into scheme, authority and path, then the authority into host and port, and returns an
 * error at the first check that fails. The helpers judge the host's spelling only; no name is
 * resolved. The URL is put together after the checks, from the lowercased scheme, the authority as
 * typed and the path, with the round path added where needed.
 */
#include "telemetry/research_endpoint.h"

#include "telemetry/round_record_schema.h"

#include <charconv>

namespace qv::telemetry {
namespace {

bool isLoopbackV4(std::string_view host) {
    // Four decimal parts, the first 127.
    int parts = 0;
    std::size_t start = 0;
    while (start <= host.size()) {
        const std::size_t dot = host.find('.', start);
        const std::string_view part =
            host.substr(start, dot == std::string_view::npos ? host.npos : dot - start);
        int value = -1;
        const auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
        // from_chars stops at the first character it cannot use, so comparing end with the part's
        // end rejects text such as "1a".
        if (part.empty() || part.size() > 3 || ec != std::errc() || end != part.data() + part.size() ||
            value > 255) {
            return false;
        }
        if (parts == 0 && value != 127) {
            return false;
        }
        ++parts;
        if (dot == std::string_view::npos) {
            break;
        }
        start = dot + 1;
    }
    return parts == 4;
}

bool isHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) {
        return false;
    }
    for (char c : host) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                        c == '-' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return host.front() != '.' && host.front() != '-';
}

bool isBracketedV6(std::string_view host) {
    // "[::]" is the shortest text that passes, hence the minimum of 4.
    if (host.size() < 4 || host.front() != '[' || host.back() != ']') {
        return false;
    }
    for (char c : host.substr(1, host.size() - 2)) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
                        c == ':' || c == '.';
        if (!ok) {
            return false;
        }
    }
    return true;
}

Error refuse(std::string_view setting, std::string_view why) {
    return makeError("TELEMETRY: [" + std::string(setting) +
                     "] not a usable research endpoint: " + std::string(why));
}

} // namespace

std::string_view builtInResearchEndpoint() {
#ifdef QUARVEL_RESEARCH_ENDPOINT
    return QUARVEL_RESEARCH_ENDPOINT;
#else
    return {};
#endif
}

Result<std::string> researchEndpointUrl(std::string_view setting) {
    const std::size_t schemeEnd = setting.find("://");
    if (schemeEnd == std::string_view::npos) {
        return refuse(setting, "it needs a scheme, as in https://host");
    }
    std::string scheme(setting.substr(0, schemeEnd));
    // Schemes are case-insensitive, so "HTTPS" must compare equal to "https" below.
    for (char& c : scheme) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    if (scheme != "https" && scheme != "http") {
        return refuse(setting, "the scheme must be https");
    }
    std::string_view rest = setting.substr(schemeEnd + 3);
    const std::size_t pathStart = rest.find('/');
    std::string_view authority = rest.substr(0, pathStart);
    std::string_view path = pathStart == std::string_view::npos ? std::string_view() : rest.substr(pathStart);
    if (setting.find_first_of("?#") != std::string_view::npos) {
        return refuse(setting, "queries and fragments are not allowed");
    }
    if (authority.find('@') != std::string_view::npos) {
        return refuse(setting, "user names and passwords are not allowed");
    }
    for (char c : setting) {
        if (static_cast<unsigned char>(c) <= 0x20 || static_cast<unsigned char>(c) >= 0x7f) {
            return refuse(setting, "spaces and control or non-ASCII characters are not allowed");
        }
    }

    std::string_view host = authority;
    std::string_view port;
    // A bracketed address contains colons itself, so it is handled before the search for the last
    // colon. In "[::1]:8080" the bracket closes at index 4, the host is the first 5 characters and
    // the port starts at index 6.
    if (!authority.empty() && authority.front() == '[') {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) {
            return refuse(setting, "an IPv6 address lacks its closing bracket");
        }
        host = authority.substr(0, close + 1);
        if (close + 1 < authority.size()) {
            if (authority[close + 1] != ':') {
                return refuse(setting, "unexpected text after the IPv6 address");
            }
            port = authority.substr(close + 2);
        }
        if (!isBracketedV6(host)) {
            return refuse(setting, "a malformed IPv6 address");
        }
    } else if (const std::size_t colon = authority.rfind(':'); colon != std::string_view::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
        if (port.empty()) {
            return refuse(setting, "an empty port");
        }
    }
    if (host.empty() || (host.front() != '[' && !isHostName(host))) {
        return refuse(setting, "a missing or malformed host name");
    }
    // "[::1]:" gets here with an empty port; the ends_with test sends it into the parse, which
    // fails on empty text. A number too large for int sets ec, so it is refused and not wrapped.
    if (!port.empty() || authority.ends_with(':')) {
        int value = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        if (ec != std::errc() || end != port.data() + port.size() || value < 1 || value > 65535) {
            return refuse(setting, "the port must be a number from 1 to 65535");
        }
    }
    // Loopback is decided on the literal text, so http to "localhost" is refused further down.
    const bool loopback = isLoopbackV4(host) || host == "[::1]";
    if (scheme == "http" && !loopback) {
        return refuse(setting,
                      "plain http is allowed only to a loopback address (127.0.0.1 or [::1]); use https");
    }

    std::string url = scheme + "://" + std::string(authority);
    // Trailing slashes go first so that the suffix joins with a single one: "/study/" and "/study"
    // both give "/study" plus the suffix, and a lone "/" becomes empty. The suffix starts with a
    // slash, so a base matches it only from the start of a path segment.
    std::string base(path);
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    const std::string suffix = "/" + std::string(kResearchEndpointPath);
    if (base.ends_with(suffix)) {
        return url + base;
    }
    return url + base + suffix;
}

} // namespace qv::telemetry
