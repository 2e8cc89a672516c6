#pragma once

#include "platform/core/result.h"

#include <functional>
#include <string>
#include <string_view>

namespace qv {

/// Whether `url` may be opened: https only, with a host, and no spaces or control characters.
[[nodiscard]] Status checkWebUrl(std::string_view url);

/// Opens a web page in the system browser (SDL_OpenURL). Anything but a well-formed https URL is
/// refused with the log line "SYSTEM: [url] refused: why". Headless runs and tests replace the
/// browser with `setUrlOpener`, so nothing starts a browser there.
Status openWebPage(std::string_view url);

/// Replaces the browser (tests, headless runs); an empty function restores the system browser.
void setUrlOpener(std::function<Status(const std::string&)> opener);

} // namespace qv
