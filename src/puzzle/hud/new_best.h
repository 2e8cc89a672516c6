#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// The new-best badge: polls the session every frame and, the first time in this scene load that
/// the total at the last level-completed screen (`CurrentPlayerHighScore`) is at least the high
/// score (`HighScore`; equal counts, so a first game at 0 counts too), waits
/// `timeDelayToShowNewBest`, plays "newBest", shows the badge for 2 s and hides it again.
class NewBest : public Component {
public:
    /// The badge object; shown and hidden only by `ShowNewBestImage` (authored, required).
    Ref<GameObject> NewBestImage;
    /// Wait before the badge shows, seconds (authored).
    float timeDelayToShowNewBest = 0.0f;
    /// 1 once the badge was started in this scene load; set to 0 at start.
    int ShowItOnce = 0;

    /// How long the badge shows, seconds.
    static constexpr float kShowSeconds = 2.0f;

    static void reflect(ComponentBuilder<NewBest>& b);
    void onStart() override;
    void update() override;

    /// Plays the sound "newBest".
    void PlayAchivementSound();
    /// Timed routine: the wait, the sound, the badge for `kShowSeconds`.
    Routine ShowNewBestImage();
};

} // namespace qv::puzzle
