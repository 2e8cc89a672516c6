/*
 * Switches the engine's paused state and a panel together, driven by app events, the back key or
 * operations called from data. onEnable subscribes, Pause and Resume change m_paused, the panel
 * and the engine as one, and onDisable drops the subscriptions and lets a paused engine run. The
 * back key has two subscriptions, one for pausing and one attached only during a pause.
 */
#include "util/game_pause.h"

#include "platform/core/log.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv {

QV_REGISTER_COMPONENT(GamePause);

void GamePause::reflect(ComponentBuilder<GamePause>& b) {
    b.field("panel", &GamePause::panel)
        .field("pauseOnBack", &GamePause::pauseOnBack)
        .op("Pause", &GamePause::Pause)
        .op("Resume", &GamePause::Resume);
}

void GamePause::onEnable() {
    m_appToken = engine().appEvents.add([this](AppEvent event) { handleAppEvent(event); });
    if (pauseOnBack) {
        m_backToPause.attach(engine(), [this] {
            // Declines the press during a pause, since m_backToResume handles it then.
            if (m_paused) {
                return false;
            }
            Pause();
            return true;
        });
    }
    showPanel(m_paused);
}

void GamePause::onDisable() {
    engine().appEvents.remove(m_appToken);
    m_appToken = {};
    m_backToPause.detach();
    m_backToResume.detach();
    // The panel is not touched here; the next onEnable hides it, as m_paused is false by then.
    if (m_paused) {
        m_paused = false;
        engine().setPaused(false);
    }
}

void GamePause::handleAppEvent(AppEvent event) {
    if (isAppLeave(event)) {
        Pause();
    } else if (isAppReturn(event) && m_paused) {
        showPanel(true);
    }
}

void GamePause::Pause() {
    // Several leave events may arrive in a row; only the first pauses and attaches the resume
    // handler.
    if (m_paused || !isActiveAndEnabled()) {
        return;
    }
    m_paused = true;
    engine().setPaused(true);
    showPanel(true);
    m_backToResume.attach(engine(), [this] {
        Resume();
        return true;
    });
    logInfo("GAME: [" + engine().activeSceneName() + "] paused");
}

void GamePause::Resume() {
    if (!m_paused) {
        return;
    }
    m_paused = false;
    m_backToResume.detach();
    showPanel(false);
    engine().setPaused(false);
    logInfo("GAME: [" + engine().activeSceneName() + "] resumed");
}

void GamePause::showPanel(bool shown) {
    if (GameObject* p = panel.get()) {
        p->setActive(shown);
    }
}

} // namespace qv
