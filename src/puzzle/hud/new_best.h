#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::puzzle {

/// The new-best badge: polls the session every frame and, once in a play-through, when the total
/// has gone above the best the play-through began with (`HighScoreToBeat`, strictly: a score of
/// 0, a time-out or a level start beats nothing), waits `timeDelayToShowNewBest`, plays
/// "newBest", shows the badge for 2 s and hides it again. Whichever screen sees the best beaten
/// first (the round's HUD after a dock, the level-completed screen after the bonus, the quiz after
/// a right answer) shows it; `NewBestShown` keeps the others quiet.
///
/// The badge belongs on a canvas above everything else of its scene (the tip cards' dim included).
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
