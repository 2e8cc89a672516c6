/*
 * Checks a web address, then passes it to the system browser or to a replacement function. The
 * check comes first, so a replacement receives only addresses that passed it.
 */
#include "platform/system/open_url.h"

#include "platform/core/log.h"

#include <SDL.h>

namespace qv {
namespace {

std::function<Status(const std::string&)>& opener() {
    static std::function<Status(const std::string&)> fn;
    return fn;
}

} // namespace

Status checkWebUrl(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    if (url.substr(0, scheme.size()) != scheme) {
        return makeError("only https pages are opened");
    }
    const std::string_view rest = url.substr(scheme.size());
    // With none of these characters hostEnd is npos and the host is all of rest; "example/p?q"
    // gives "example".
    const size_t hostEnd = rest.find_first_of("/?#");
    const std::string_view host = rest.substr(0, hostEnd);
    if (host.empty() || host.find('@') != std::string_view::npos) {
        return makeError("no host");
    }
    for (char c : url) {
        // The cast keeps bytes from 0x80 up from turning negative where char is signed, which
        // would refuse them here.
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7f) {
            return makeError("spaces and control characters are not allowed");
        }
    }
    return Ok{};
}

Status openWebPage(std::string_view url) {
    Status ok = checkWebUrl(url);
    if (!ok) {
        logWarning("SYSTEM: [" + std::string(url) + "] refused: " + ok.error());
        return ok;
    }
    // SDL needs a terminated string, which a view does not promise.
    const std::string text(url);
    if (opener()) {
        return opener()(text);
    }
    if (SDL_OpenURL(text.c_str()) != 0) {
        std::string why = SDL_GetError();
        logWarning("SYSTEM: [" + text + "] could not open a browser: " + why);
        return makeError(why);
    }
    logInfo("SYSTEM: [" + text + "] opened in the browser");
    return Ok{};
}

void setUrlOpener(std::function<Status(const std::string&)> fn) { opener() = std::move(fn); }

} // namespace qv
