#pragma once

#include "platform/core/event.h"
#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::ui {
class Image;
class Text;
} // namespace qv::ui

namespace qv::puzzle {

class SpawnManager;

/// The docking bar of a level scene: the docking percentage of the round in play, as a horizontal
/// fill and a "F0%" text, following the session's `OnScoreDockingPercentageChanged`.
///
/// A report of exactly 100 (a correct dock) holds the bar full at "100%" for the spawner's
/// `timeDelayAfterSessionEnded`; a report of exactly 10 (a bad dock) holds "10%" for 0.2 s; each
/// hold then empties the bar to "0%" and sets the session's percentage to 0 without an event. A
/// report during a hold is shown and then overwritten when the hold ends. Any other value (99.5
/// shows "100%") is only shown.
///
/// Subscribes when it starts (showing the session's value with the bar empty) and again when it is
/// enabled after that; unsubscribes when disabled.
class ScoreDockHorizontalBar : public Component {
public:
    /// Horizontal-fill image of the bar, fill 0..1 (authored, required).
    Ref<ui::Image> HorizontalProgressBarImage;
    /// The percentage text (authored, required).
    Ref<ui::Text> percentText;
    /// The level's spawner, found by type at start; none when the scene has none.
    Ref<SpawnManager> spawnManager;

    /// Hold after a correct dock when the scene has no spawner: the spawner's own default, seconds.
    static constexpr float kDefaultHoldSeconds = 2.0f;
    /// Hold after a bad dock, seconds.
    static constexpr float kBadHoldSeconds = 0.2f;

    static void reflect(ComponentBuilder<ScoreDockHorizontalBar>& b);
    void onEnable() override;
    void onStart() override;
    void onDisable() override;

    /// Handler of the session's `OnScoreDockingPercentageChanged`.
    void HandleOnScoreDockingChanged(float dockingScore);
    /// Timed routines of the two holds.
    Routine Keep100ScoreOnTextDelay();
    Routine KeepBADScoreOnTextDelay();

private:
    void subscribeAndShow();
    void show(float fill, float percent);

    EventToken m_token;
    bool m_started = false;
};

} // namespace qv::puzzle
