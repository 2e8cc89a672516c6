#pragma once

#include "platform/core/app_event.h"
#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/input/back_key.h"
#include "platform/scene/component.h"

namespace qv {

/// The pause of a play screen (a puzzle level, the falling blocks, a small mode): a pupil who
/// switches apps, takes a call or locks the screen mid-round finds the game where they left it,
/// behind a panel that resumes on a tap; the back key pauses the same way.
///
/// While paused the engine runs no game time (`Engine::setPaused`): the countdown, physics, tweens
/// and timed routines stand still; the UI still takes presses. What pauses it:
///   * the app leaving (background, focus lost, minimised): the panel is shown at once, so it is
///     there when the app is seen again (on a phone nothing is drawn in between); the stores
///     commit themselves, as services, before this component hears of it;
///   * the back key, when `pauseOnBack` (handlers opened later, a hint or a dialog, answer first).
/// What resumes it: `Resume` (the panel's Button, a tap anywhere on it) or the back key while the
/// panel is open. The app coming back only keeps the panel up: the pupil resumes when ready.
/// A pause never outlives its screen: going away (a scene change, the object switched off) while
/// paused lets the engine run again.
///
/// Authored fields: "panel" (the object shown while paused; normally inactive in the file),
/// "pauseOnBack" (bool, default true). Operations for data: "Pause", "Resume".
class GamePause : public Component {
public:
    Ref<GameObject> panel;
    bool pauseOnBack = true;

    void Pause();
    void Resume();
    [[nodiscard]] bool isPaused() const { return m_paused; }

    void onEnable() override;
    void onDisable() override;

    static void reflect(ComponentBuilder<GamePause>& b);

private:
    void handleAppEvent(AppEvent event);
    void showPanel(bool shown);

    bool m_paused = false;
    EventToken m_appToken;
    BackKeySubscription m_backToPause;
    BackKeySubscription m_backToResume;
};

} // namespace qv
