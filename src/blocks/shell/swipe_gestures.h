#pragma once

#include "platform/core/handle.h"
#include "platform/core/math.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

namespace qv::blocks {

class Game;
class UIController;

/// The downward-swipe commit of the falling-block game, on the scene object tagged
/// "SwipeController". A quick, nearly vertical flick down of the first finger (or the mouse's
/// primary button) by more than an eighth of the screen commits the whole drop at once: every
/// piece of the drop falls at the committed speed to its landing. It also carries the scene's
/// control scheme, which the pieces read to choose how a quarter turn is triggered (a tap on
/// touch screens, the secondary button with a keyboard).
///
/// A swipe commits when all hold: it ended more than `screen height / 8` pixels (whole-number
/// division) below where it began; its direction, normalised, has a horizontal share strictly
/// between -0.25 and 0.25; it lasted less than 0.7 s; no swap is being animated; and the last swap
/// ended more than 0.2 s ago. Only the first listed touch counts. A touch the UI took (a press on a
/// button) is not a swipe. A touch that began before this component saw it is measured from the
/// last start it remembers.
///
/// Collaborators: the board (`game`, on the object tagged "GameController") and the level screen
/// (on the object tagged "UIController", for the sub-level), found when the component starts;
/// without the board it does nothing.
class SwipeGestures : public Component {
public:
    static void reflect(ComponentBuilder<SwipeGestures>& b);

    enum Controls { Keyboard = 0, Touch = 1 };

    // --- Authored ------------------------------------------------------------------------------
    /// Control scheme (as its integer).
    Controls Control = Touch;

    // --- State ---------------------------------------------------------------------------------
    /// Where the first touch began and ended, screen pixels (origin bottom-left, y up).
    Vec2 firstPressPos;
    Vec2 secondPressPos;
    /// When it began and ended, game seconds.
    float firstPressTime = 0.0f;
    float secondPressTime = 0.0f;
    /// Direction of the last completed touch, length 1 (zero for a touch that did not move).
    Vec2 currentSwipe;
    /// Its duration, seconds.
    float timePassed = 0.0f;
    Ref<Game> game;

    /// The thresholds.
    static constexpr int kScreenFraction = 8;
    static constexpr float kMaxHorizontalShare = 0.25f;
    static constexpr float kMaxSeconds = 0.7f;
    static constexpr float kSwapQuietSeconds = 0.2f;

    void onStart() override;
    void update() override;

    /// True when a finished touch from `from` to `to` lasting `seconds`, on a screen `screenHeight`
    /// pixels high, is a commit swipe by shape and speed (the swap conditions aside).
    [[nodiscard]] static bool isCommitSwipe(Vec2 from, Vec2 to, float seconds, int screenHeight);
    /// Commits the drop: the score line hidden, the target-score text at its own size, the group
    /// move ended, and every piece of the drop committed at the committed speed and fully opaque.
    void CommitDrop();

private:
    Ref<UIController> m_uiController;
};

} // namespace qv::blocks
