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

#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(UICountDown);

namespace {

/// "F0": a whole number, halves rounded away from zero, written into `out` (no string made: the
/// time is shown every frame and changes once a second).
std::string_view wholeNumberInto(float value, std::array<char, 24>& out) {
    const auto [end, ec] = std::to_chars(out.data(), out.data() + out.size(), std::lround(value));
    return ec == std::errc{} ? std::string_view(out.data(), static_cast<size_t>(end - out.data()))
                             : std::string_view{};
}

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
        std::array<char, 24> digits;
        setTimeText(wholeNumberInto(t, digits));
        // The bar's fill and colour (the final stretch's or the default) in one go.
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
            std::array<char, 24> digits;
            if (const std::string_view shown = wholeNumberInto(timer, digits); text->text() != shown) {
                text->setText(std::string(shown));
            }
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

void UICountDown::setTimeText(std::string_view value) {
    // The text widget on `timeText`, looked up again only when the holder changes or the widget
    // goes (a holder without one is looked at each time, as before).
    GameObject* object = timeText.get();
    if (!object) {
        return;
    }
    ui::Text* text = m_timeTextWidget.get();
    if (m_timeTextFor.get() != object || !text) {
        m_timeTextFor = Ref<GameObject>(object);
        text = object->getComponent<ui::Text>();
        m_timeTextWidget = Ref<ui::Text>(text);
    }
    // Set only when it reads otherwise: the time shown changes once a second.
    if (text && text->text() != value) {
        text->setText(std::string(value));
    }
}

void UICountDown::setBar(float fill, Color color) {
    GameObject* bar = CircularProgressBarImage.get();
    if (!bar) {
        return;
    }
    // Looked up again when the bar object changes or a part found before has gone; a part the
    // bar lacks is looked for each time, as before.
    ui::Image* image = m_barImage.get();
    bool colorable = static_cast<bool>(m_barColorableOwner);
    if (m_barFor.get() != bar || !image || !colorable) {
        m_barFor = Ref<GameObject>(bar);
        image = bar->getComponent<ui::Image>();
        m_barImage = Ref<ui::Image>(image);
        m_barColorable = colorableOn(*bar);
        m_barColorableOwner = Ref<Component>(dynamic_cast<Component*>(m_barColorable));
        colorable = m_barColorable != nullptr;
    }
    if (image) {
        image->setFillAmount(fill);
    }
    if (colorable) {
        m_barColorable->setColor(color);
    }
}

} // namespace qv::puzzle
