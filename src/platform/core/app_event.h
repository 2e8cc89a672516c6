#pragma once

#include <optional>
#include <string_view>

namespace qv {

/// What the system says about the app as a whole. On a phone another app comes to the front (a
/// call, the home button, the screen locking) and the system may kill a backgrounded app without
/// a word; on desktop the window loses focus or is minimised.
enum class AppEvent {
    /// The app is about to stop being seen (Android: onPause). Commit now: the process may be
    /// killed without running again.
    WillEnterBackground,
    DidEnterBackground,
    WillEnterForeground,
    /// The app is seen again (Android: onResume).
    DidEnterForeground,
    /// The system is ending the app (Android: onDestroy).
    Terminating,
    /// The system is short of memory: release what can be made again.
    LowMemory,
    /// Desktop: the window lost or regained the keyboard focus, was minimised or restored.
    FocusLost,
    FocusGained,
    Minimized,
    Restored,
};

/// True for the events after which the player no longer plays (background, focus lost,
/// minimised); `isAppReturn` for those after which they can again.
[[nodiscard]] constexpr bool isAppLeave(AppEvent e) {
    return e == AppEvent::WillEnterBackground || e == AppEvent::DidEnterBackground ||
           e == AppEvent::FocusLost || e == AppEvent::Minimized;
}
[[nodiscard]] constexpr bool isAppReturn(AppEvent e) {
    return e == AppEvent::DidEnterForeground || e == AppEvent::FocusGained || e == AppEvent::Restored;
}

/// The event's name in input scripts and logs: "will-enter-background", "did-enter-foreground",
/// "terminating", "low-memory", "focus-lost", "focus-gained", "minimized", "restored"...
[[nodiscard]] std::string_view appEventName(AppEvent e);
/// The event of a name, or none.
[[nodiscard]] std::optional<AppEvent> appEventFromName(std::string_view name);

} // namespace qv
