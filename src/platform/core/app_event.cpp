/*
 * Translates app events to their text names and back by scanning one table, so both directions
 * agree.
 */
#include "platform/core/app_event.h"

#include <array>
#include <utility>

namespace qv {
namespace {

// A new event needs a row and a larger size. A size above the row count would leave entries with
// an empty name, which an empty string would then match.
constexpr std::array<std::pair<AppEvent, std::string_view>, 10> kAppEventNames{{
    {AppEvent::WillEnterBackground, "will-enter-background"},
    {AppEvent::DidEnterBackground, "did-enter-background"},
    {AppEvent::WillEnterForeground, "will-enter-foreground"},
    {AppEvent::DidEnterForeground, "did-enter-foreground"},
    {AppEvent::Terminating, "terminating"},
    {AppEvent::LowMemory, "low-memory"},
    {AppEvent::FocusLost, "focus-lost"},
    {AppEvent::FocusGained, "focus-gained"},
    {AppEvent::Minimized, "minimized"},
    {AppEvent::Restored, "restored"},
}};

} // namespace

std::string_view appEventName(AppEvent e) {
    for (const auto& [event, name] : kAppEventNames) {
        if (event == e) {
            return name;
        }
    }
    return "unknown";
}

// Matches exactly, case included; "unknown" has no row and gives nullopt.
std::optional<AppEvent> appEventFromName(std::string_view name) {
    for (const auto& [event, known] : kAppEventNames) {
        if (known == name) {
            return event;
        }
    }
    return std::nullopt;
}

} // namespace qv
