#include "puzzle/hud/ui_count_down.h"

#include "audio/audio_manager.h"
#include "platform/core/log.h"
#include "platform/data/scene_loader.h"
#include "platform/scene/colorable.h"
#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "puzzle/hud/count_down.h"
#include "puzzle/round/spawn_manager.h"
#include "puzzle/session/level_manager_puzzle.h"

#include <cmath>
#include <string>
#include <utility>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(UICountDown);

namespace {

/// "F0": a whole number, halves rounded away from zero.
std::string wholeNumber(float value) { return std::to_string(std::lround(value)); }

Colorable* colorableOn(GameObject& object) {
    // Walked in place: the bar is coloured every frame, and a list of its components would be
    // made and dropped each time.
    for (const auto& c : object.components()) {
        if (!c->isDestroyRequested()) {
            if (auto* colorable = dynamic_cast<Colorable*>(c.get())) {
                return colorable;
            }
        }
    }
    return nullptr;
}

/// The first text widget on `object` or below it, inactive children included (the overlay is
/// hidden when the display is created).
ui::Text* textIn(GameObject& object) {
    if (ui::Text* text = object.getComponent<ui::Text>()) {
        return text;
    }
    for (Transform* child : object.transform().children()) {
        if (ui::Text* text = textIn(child->gameObject())) {
            return text;
        }
    }
    return nullptr;
}

void playTimerCue(const char* name) {
    if (AudioManager* audio = AudioManager::instance()) {
        audio->PlayAudio(name);
    }
}

} // namespace

void UICountDown::reflect(ComponentBuilder<UICountDown>& b) {
    b.field("CircularProgressBarImage", &UICountDown::CircularProgressBarImage)
        .field("timeText", &UICountDown::timeText)
        .field("ColorRunOutOfTime", &UICountDown::ColorRunOutOfTime)
        .field("TimeOverTemplate", &UICountDown::TimeOverTemplate)
        .field("CountDownOverlayGO", &UICountDown::CountDownOverlayGO);
}

void UICountDown::onCreate() {
    countDown = Ref<CountDown>(engine().findObjectOfType<CountDown>());
    levelManagerPuzzle = Ref<LevelManagerPuzzle>(engine().findObjectOfType<LevelManagerPuzzle>());
    spawnManager = Ref<SpawnManager>(engine().findObjectOfType<SpawnManager>());
    if (GameObject* overlay = CountDownOverlayGO.get()) {
        countDownText = Ref<Component>(textIn(*overlay));
    }
}

void UICountDown::onStart() {
    if (GameObject* bar = CircularProgressBarImage.get()) {
        if (Colorable* colorable = colorableOn(*bar)) {
            DefaultColor = colorable->color();
        }
    }
    if (LevelManagerPuzzle* level = levelManagerPuzzle.get()) {
        mainTimer = level->mainTimerOfThisLevel;
        PercentageWhenRunOutOfTime = level->PercentageWhenRunOutOfTime;
    }
    ResetBeeps();
    if (CountDown* source = countDown.get()) {
        m_timerToken = source->OnTimerChanged.add([this](float t) { CountDown_OnTimerChanged(t); });
    } else {
        logError("PUZZLE: [UICountDown] no CountDown in the scene; the countdown display stays still");
    }
}

void UICountDown::onDisable() {
    if (CountDown* source = countDown.get()) {
        source->OnTimerChanged.remove(m_timerToken);
    }
    m_timerToken = {};
}

float UICountDown::finalStretch() const { return mainTimer * PercentageWhenRunOutOfTime; }

void UICountDown::ResetBeeps() {
    // A whole second of the stretch for every beep: a 4.5 s stretch beeps at 4.5 (below 5 whole
    // seconds left), 4, 3, 2 and 1.
    timeToDie = std::ceil(finalStretch());
}

void UICountDown::CountDown_OnTimerChanged(float t) {
    // The time left only rises when the countdown is reset, that is when a round starts.
    if (t > previousTimer && previousTimer >= 0.0f) {
        ResetBeeps();
    }
    if (t >= 0.0f) {
        m_timeOverShown = false;
    }
    timer = t;
    if (t >= 0.0f) {
        setTimeText(wholeNumber(t));
        setBar(mainTimer > 0.0f ? t / mainTimer : 0.0f, DefaultColor);
        ChangeColorProgressbar();
    } else {
        setTimeText("0");
        timer = 0.0f;
        setBar(0.0f, DefaultColor);
        setOverlayVisible(false);
        DisplayTimeOverImage();
    }
    if (timer == previousTimer && previousTimer != 10.0f) {
        // Standing still: stopped by a dock, or timed out. The time-over picture of a time-out
        // stays for its own lifetime; only a dock takes it away early.
        if (t >= 0.0f) {
            DestroyTimeOverImageIfDockedPerformed();
        }
        setOverlayVisible(false);
    }
    previousTimer = timer;
}

void UICountDown::ChangeColorProgressbar() {
    if (timer < finalStretch()) {
        setBar(mainTimer > 0.0f ? timer / mainTimer : 0.0f, ColorRunOutOfTime);
        setOverlayVisible(true);
        if (auto* text = dynamic_cast<ui::Text*>(countDownText.get())) {
            text->setText(wholeNumber(timer));
        }
        PlayCountDownSound();
    } else {
        setBar(mainTimer > 0.0f ? timer / mainTimer : 0.0f, DefaultColor);
    }
}

void UICountDown::DisplayTimeOverImage() {
    // One picture per time-out: the countdown keeps reporting the same negative time until the
    // scene changes, and a fresh copy each frame would only replace the same picture.
    if (m_timeOverShown) {
        return;
    }
    m_timeOverShown = true;
    if (TimeOverTemplate.empty()) {
        return;
    }
    GameObject* copy = spawn(TimeOverTemplate, Vec3{}, 0.0f);
    TimeOverCopy = Ref<GameObject>(copy);
    if (copy) {
        const SpawnManager* spawner = spawnManager.get();
        engine().destroy(copy, spawner ? spawner->timeDelayAfterSessionEnded : 0.0f);
    }
}

void UICountDown::DestroyTimeOverImageIfDockedPerformed() {
    if (GameObject* copy = TimeOverCopy.get()) {
        engine().destroy(copy);
    }
}

void UICountDown::PlayCountDownSound() {
    // One beep whenever the whole seconds left fall below the counter; a frame that skips a whole
    // second beeps once for those skipped instead of breaking the chain.
    const float wholeSecondsLeft = std::trunc(timer);
    if (timeToDie > 0.0f && wholeSecondsLeft <= timeToDie - 1.0f) {
        playTimerCue("CountDownSound");
        timeToDie = wholeSecondsLeft;
        if (timeToDie == 0.0f) {
            startRoutine(PlayGameOverSound());
        }
    }
}

Routine UICountDown::PlayGameOverSound() {
    co_await nextFrame();
    playTimerCue("GameOverSound");
}

void UICountDown::setOverlayVisible(bool visible) {
    if (GameObject* overlay = CountDownOverlayGO.get()) {
        if (overlay->activeSelf() != visible) {
            overlay->setActive(visible);
        }
    }
}

void UICountDown::setTimeText(std::string value) {
    // The text widget on `timeText`, looked up again only when the holder changes or the widget
    // goes (a holder without one is looked at each time, as before).
    GameObject* object = timeText.get();
    if (!object) {
        return;
    }
    if (m_timeTextFor.get() != object || !m_timeTextWidget) {
        m_timeTextFor = Ref<GameObject>(object);
        m_timeTextWidget = Ref<ui::Text>(object->getComponent<ui::Text>());
    }
    if (ui::Text* text = m_timeTextWidget.get()) {
        text->setText(std::move(value));
    }
}

void UICountDown::setBar(float fill, Color color) {
    GameObject* bar = CircularProgressBarImage.get();
    if (!bar) {
        return;
    }
    // Looked up again when the bar object changes or a part found before has gone; a part the
    // bar lacks is looked for each time, as before.
    if (m_barFor.get() != bar || !m_barImage || !m_barColorableOwner) {
        m_barFor = Ref<GameObject>(bar);
        m_barImage = Ref<ui::Image>(bar->getComponent<ui::Image>());
        m_barColorable = colorableOn(*bar);
        m_barColorableOwner = Ref<Component>(dynamic_cast<Component*>(m_barColorable));
    }
    if (ui::Image* image = m_barImage.get()) {
        image->setFillAmount(fill);
    }
    if (m_barColorableOwner) {
        m_barColorable->setColor(color);
    }
}

} // namespace qv::puzzle
