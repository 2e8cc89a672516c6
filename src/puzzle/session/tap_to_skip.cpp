#include "puzzle/session/tap_to_skip.h"

#include "platform/input/input_service.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(TapToSkip);

void TapToSkip::reflect(ComponentBuilder<TapToSkip>& b) {
    b.field("after", &TapToSkip::after)
        .field("hint", &TapToSkip::hint)
        .field("waitingNote", &TapToSkip::waitingNote)
        .field("onSkip", &TapToSkip::onSkip);
}

void TapToSkip::onEnable() {
    m_shown = 0.0f;
    m_skipped = false;
    showHint(false);
}

void TapToSkip::update() {
    if (m_skipped) {
        return;
    }
    const bool wasSkippable = m_shown >= after;
    m_shown += engine().clock().unscaledDeltaTime();
    if (!wasSkippable) {
        // The press that is still down from before the card showed, or one made in the frame
        // the card became skippable, does not count: the card must have been on screen first.
        if (m_shown >= after) {
            showHint(true);
        }
        return;
    }
    if (screenTappedThisFrame(engine())) {
        m_skipped = true;
        onSkip.invoke();
    }
}

void TapToSkip::showHint(bool skippable) {
    if (GameObject* h = hint.get()) {
        h->setActive(skippable);
    }
    if (GameObject* w = waitingNote.get()) {
        w->setActive(!skippable);
    }
}

bool screenTappedThisFrame(const Engine& engine) {
    const InputService* input = engine.service<InputService>();
    if (!input) {
        return false;
    }
    for (const Touch& touch : input->touches()) {
        if (touch.phase == TouchPhase::Began) {
            return true;
        }
    }
    return false;
}

} // namespace qv::puzzle
