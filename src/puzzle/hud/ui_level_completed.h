#pragma once

#include "platform/core/handle.h"
#include "platform/data/component_builder.h"
#include "platform/scene/component.h"

#include <string>

namespace qv::ui {
class Image;
class Text;
} // namespace qv::ui

namespace qv::puzzle {

class InBetweenSceneManager;

/// The level-completed screen's tally. Drives itself: everything is settled when it starts, then
/// the per-frame step only animates and finally hands over to the in-between scene manager on the
/// same object.
///
/// Start, in order: the session's `LevelNumber` += 1 and the title "Level N Completed"; the docking
/// score (the attempts rate, below; the session's attempts list is emptied) and the speed score
/// (the session's `TotalSpeedPercentage`, a fraction, shown as itself: "0%" or "1%") written with
/// both dials empty; the total before the bonus written; the bonus added to the session
/// (`UpdateScoreWithBonusPoints`), the stored score updated when the stored level is behind the
/// session's, `CurrentPlayerHighScore` = the new total; "ScoringBarSound".
///
/// Then three phases by frame: dials (for `TimeOfBarsAnimation`, both dials and texts rising to
/// their scores; the docking dial caps at "100%"), count-up (for `TotalTimeSecondAnimation`, the
/// total rising by the bonus, "ScoreTextSound" as it begins), leaving (each frame starts a
/// `LoadNextLevel` routine; the first to end after `delayLoadNextScene` leaves the scene). The last
/// step of each animation runs past its end, so a value shown may round one above its target.
///
/// Attempts rate, single precision, in this order: A = integer mean of the attempts list (1 when
/// empty) clamped to 1..10; rate = ((A - 1) / -9) * 90 + 100, capped at 100. A = 6 gives 49.999996.
/// Bonus: trunc(speed * ExtraPointOfThisLevel / 100 + rate * ExtraPointOfThisLevel / 100).
class UILevelCompleted : public Component {
public:
    // --- Authored ------------------------------------------------------------------------------
    /// Radial-fill dial and "F0%" text of the docking score (required).
    Ref<ui::Image> CircularProgressBarDockingScoring;
    Ref<ui::Text> dockingScoreText;
    /// Radial-fill dial and "F0%" text of the speed score (required).
    Ref<ui::Image> CircularProgressBarSpeedPlayer;
    Ref<ui::Text> speedText;
    /// The total score, "F0" (required).
    Ref<ui::Text> TotalPointsTXT;
    /// "Level N Completed" (required).
    Ref<ui::Text> LevelCompletedNumber;
    /// Says what the count-up adds: empty during the dials, "Level bonus +N" from the count-up on
    /// (optional).
    Ref<ui::Text> LevelBonusTXT;
    /// Length of the dial animation, seconds.
    float TimeOfBarsAnimation = 2.0f;
    /// Length of the total's count-up, seconds.
    float TotalTimeSecondAnimation = 1.0f;
    /// Bonus weight of the level.
    int ExtraPointOfThisLevel = 10;
    /// Wait before the next scene, seconds.
    float delayLoadNextScene = 1.0f;

    // --- State ---------------------------------------------------------------------------------
    /// Dial animation time left, seconds.
    float time = 0.0f;
    /// Count-up time left, seconds.
    float timeSecondAnim = 0.0f;
    /// Docking score of the level, percent (the attempts rate).
    float totalDockingScoreUpdatedforPlayer = 0.0f;
    /// The session's `TotalSpeedPercentage`, a fraction 0..1.
    float CurrentSpeedTotalSpeedPercentage = 0.0f;
    /// The session's total score before the bonus.
    float ScorePlayerTotal = 0.0f;
    /// The dial sound / the count-up sound has not been played yet.
    bool PlaySound = true;
    bool PlaySoundScore = true;
    /// The bonus.
    int ExtraPointsGained = 0;
    /// On the same object; found at start.
    Ref<InBetweenSceneManager> inBetweenSceneManager;

    static void reflect(ComponentBuilder<UILevelCompleted>& b);
    void onStart() override;
    void update() override;

    /// Loads the stored record and, when its level is behind the session's `LevelNumber`, stores
    /// the session's total as the score to resume with.
    void UpdatePlayerScoreOnPrefs();
    /// The attempts rate (see the class comment); empties the session's attempts list.
    [[nodiscard]] float CalculateTheAttemptsRateForLevelCompleted();
    /// Computes the bonus, adds it to the session, updates the stored score and the session's
    /// `CurrentPlayerHighScore`.
    void CalculateExtraPoint();
    /// The session's `CurrentPlayerHighScore` = its total.
    void UpdateCurrentHighScorePlayer();
    /// Docking dial and text: a value up to 100 shows "F0%" with fill value / 100; above, "100%" full.
    void UpdateProgressBarUIDockingScore(float totalDockingScoreUpdatedforPlayerToUpdate);
    /// Speed dial and text: the fraction times 100, "F0%", fill that / 100 (no cap).
    void UpdateProgressBarUISpeedScore(float totalDockingSpeedforPlayerToUpdate);
    /// The total, "F0".
    void UpdateTextPlayerScore(float ScorePlayerTotalToUpdate);
    /// The bonus line's words for a bonus: "Level bonus +7".
    [[nodiscard]] static std::string levelBonusText(int bonus);

    /// Timed routines: a sound, one frame, the flag cleared; the wait and the hand-over.
    Routine PlaySoundOnce();
    Routine PlaySoundOnceScore();
    Routine LoadNextLevel();
};

} // namespace qv::puzzle
