#pragma once

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/data/template_ref.h"
#include "platform/scene/colorable.h"
#include "platform/scene/component.h"

#include <string>
#include <string_view>

namespace qv::ui {
class Image;
class Text;
} // namespace qv::ui

namespace qv::puzzle {

class CountDown;
class LevelManagerPuzzle;
class SpawnManager;

/// The countdown's display: a radial progress bar and the time left as a whole number, an alarm
/// look in the final stretch (bar colour, a large count-down overlay, one "CountDownSound" per
/// whole second and "GameOverSound" after the last), and the time-over picture.
///
/// Beeps: the counter `timeToDie` is set back to the final stretch's length at every round start
/// (the countdown's `ResetTimer`), and a beep sounds at each whole second of the final stretch the
/// time left falls below, whatever the stretch's length; a frame that skips a whole second beeps
/// once for the seconds skipped. The time-over picture is spawned once per time-out and lives
/// `timeDelayAfterSessionEnded` seconds.
class UICountDown : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Object carrying the radial-fill image of the bar.
    Ref<GameObject> CircularProgressBarImage;
    /// Object carrying the text of the time left.
    Ref<GameObject> timeText;
    /// Bar colour in the final stretch.
    Color ColorRunOutOfTime{1.0f, 0.25f, 0.2f, 1.0f};
    TemplateRef TimeOverTemplate;
    /// Overlay shown only in the final stretch; the text on it or its children shows large
    /// numbers.
    Ref<GameObject> CountDownOverlayGO;

    // --- State ---------------------------------------------------------------------------------
    /// The text found on the overlay (on creation).
    Ref<Component> countDownText;
    /// The bar's authored colour, captured at start.
    Color DefaultColor;
    float mainTimer = 0.0f;
    float PercentageWhenRunOutOfTime = 0.2f;
    /// Last time left shown (negative shown as 0).
    float timer = 0.0f;
    float previousTimer = 0.0f;
    /// Next beep is due when the whole seconds left fall below `timeToDie`.
    float timeToDie = 0.0f;
    /// The time-over picture of the current time-out; none otherwise.
    Ref<GameObject> TimeOverCopy;
    Ref<CountDown> countDown;
    Ref<LevelManagerPuzzle> levelManagerPuzzle;
    Ref<SpawnManager> spawnManager;

    static void reflect(ComponentBuilder<UICountDown>& b);
    void onCreate() override;
    void onStart() override;
    void onDisable() override;

    /// Handler of the countdown's `OnTimerChanged`.
    void CountDown_OnTimerChanged(float t);
    /// Final-stretch look, or the default bar colour.
    void ChangeColorProgressbar();
    /// Spawns the time-over picture unless this time-out already has one.
    void DisplayTimeOverImage();
    void DestroyTimeOverImageIfDockedPerformed();
    void PlayCountDownSound();
    /// Timed routine: waits one frame, then plays "GameOverSound".
    Routine PlayGameOverSound();
    /// Sets the beep counter back to the final stretch's length (a new round).
    void ResetBeeps();

private:
    void setOverlayVisible(bool visible);
    void setBar(float fill, Color color);
    void setTimeText(std::string_view value);
    [[nodiscard]] float finalStretch() const;

    EventToken m_timerToken;
    bool m_timeOverShown = false;
    /// The bar's image and colourable, looked up once per bar object: the bar is set every frame.
    Ref<GameObject> m_barFor;
    Ref<ui::Image> m_barImage;
    Ref<Component> m_barColorableOwner;
    Colorable* m_barColorable = nullptr;
    Ref<GameObject> m_timeTextFor;
    Ref<ui::Text> m_timeTextWidget;
};

} // namespace qv::puzzle
