/*
 * Settles a finished level's scores once at start, then plays them back frame by frame before
 * asking for the next scene. `onStart` takes the session's results, computes the docking rate and
 * the bonus, and writes the new total to the session and perhaps to the stored record, so the
 * animation never decides a score. `update` then runs two countdown timers in turn, one for the
 * dials and one for the total, and starts the hand-over routine when both are spent. The order
 * inside `onStart` matters, because the bonus needs both scores and the count-up needs the total
 * from before the bonus.
 */
#include "puzzle/hud/ui_level_completed.h"

#include "platform/scene/engine.h"
#include "platform/scene/game_object.h"
#include "puzzle/hud/hud_support.h"
#include "puzzle/session/game_manager_puzzle.h"
#include "puzzle/session/in_between_scene_manager.h"
#include "puzzle/session/player_persistence.h"

#include <algorithm>
#include <string>

namespace qv::puzzle {

QV_REGISTER_COMPONENT(UILevelCompleted);

// Binds only the authored fields. Running state such as `time`, the scores and the sound flags is
// left out, since it takes its values from the initialisers or from `onStart`.
void UILevelCompleted::reflect(ComponentBuilder<UILevelCompleted>& b) {
    b.field("CircularProgressBarDockingScoring", &UILevelCompleted::CircularProgressBarDockingScoring)
        .field("dockingScoreText", &UILevelCompleted::dockingScoreText)
        .field("CircularProgressBarSpeedPlayer", &UILevelCompleted::CircularProgressBarSpeedPlayer)
        .field("speedText", &UILevelCompleted::speedText)
        .field("TotalPointsTXT", &UILevelCompleted::TotalPointsTXT)
        .field("LevelCompletedNumber", &UILevelCompleted::LevelCompletedNumber)
        .field("LevelBonusTXT", &UILevelCompleted::LevelBonusTXT)
        .field("TimeOfBarsAnimation", &UILevelCompleted::TimeOfBarsAnimation)
        .field("TotalTimeSecondAnimation", &UILevelCompleted::TotalTimeSecondAnimation)
        .field("ExtraPointOfThisLevel", &UILevelCompleted::ExtraPointOfThisLevel)
        .field("delayLoadNextScene", &UILevelCompleted::delayLoadNextScene);
}

void UILevelCompleted::onStart() {
    hud::requireField(CircularProgressBarDockingScoring, "UILevelCompleted",
                      "CircularProgressBarDockingScoring");
    hud::requireField(dockingScoreText, "UILevelCompleted", "dockingScoreText");
    hud::requireField(CircularProgressBarSpeedPlayer, "UILevelCompleted", "CircularProgressBarSpeedPlayer");
    hud::requireField(speedText, "UILevelCompleted", "speedText");
    hud::requireField(TotalPointsTXT, "UILevelCompleted", "TotalPointsTXT");
    hud::requireField(LevelCompletedNumber, "UILevelCompleted", "LevelCompletedNumber");
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("UILevelCompleted");
    // Leaving here skips all that follows, including the manager lookup and the setting of both
    // timers, which then stay at zero.
    if (!session) {
        return;
    }

    // Must come before the title is written and before `CalculateExtraPoint`, because both read
    // the `LevelNumber` that this call advances.
    session->SetCurrentLevelNumber();
    hud::setText(LevelCompletedNumber, "Level " + std::to_string(session->LevelNumber) + " Completed");
    hud::setText(LevelBonusTXT, "");

    inBetweenSceneManager = Ref<InBetweenSceneManager>(gameObject().getComponent<InBetweenSceneManager>());
    if (!inBetweenSceneManager) {
        logError("HUD: [UILevelCompleted] no InBetweenSceneManager on '" + gameObject().name() +
                 "'; the screen cannot move on");
    }

    // Call this once per level: it empties the attempts list, so a second call would find nothing
    // to average and return 100.
    totalDockingScoreUpdatedforPlayer = CalculateTheAttemptsRateForLevelCompleted();
    hud::setText(dockingScoreText, hud::percentText(totalDockingScoreUpdatedforPlayer));
    hud::setFill(CircularProgressBarDockingScoring, 0.0f);

    // The speed is a fraction 0..1 and is written as it is, so the first text reads "0%" or "1%"
    // until the dial's first step shows it as a percentage.
    CurrentSpeedTotalSpeedPercentage = session->TotalSpeedPercentage;
    hud::setText(speedText, hud::percentText(CurrentSpeedTotalSpeedPercentage));
    hud::setFill(CircularProgressBarSpeedPlayer, 0.0f);

    // Taken before `CalculateExtraPoint` adds the bonus to the session. Read afterwards, it would
    // already hold the bonus, and the count-up would add it a second time on screen.
    ScorePlayerTotal = static_cast<float>(session->ScorePlayerTotal);
    hud::setText(TotalPointsTXT, formatWhole(ScorePlayerTotal));

    // The timers count down from the authored lengths. A length of zero or less skips its phase in
    // `update`, which also keeps the divisions there away from a zero length.
    time = TimeOfBarsAnimation;
    timeSecondAnim = TotalTimeSecondAnimation;

    CalculateExtraPoint();

    if (PlaySound) {
        startRoutine(PlaySoundOnce());
    }
}

// Turns the mean number of attempts into a percentage that falls by 10 for each attempt after the
// first. Attempts of 3 and 4 sum to 7, the integer mean is 3, the share is -2/9, the drop about
// -20 and the rate about 80. A mean of 10 or more gives the lowest rate, 10.
float UILevelCompleted::CalculateTheAttemptsRateForLevelCompleted() {
    GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("UILevelCompleted");
    int mean = 1;
    if (session && !session->AttemptsList.empty()) {
        // Summed in a wider type than the entries so that a long list cannot overflow; the size is
        // cast to signed to keep the whole division signed.
        long long sum = 0;
        for (int attempts : session->AttemptsList) {
            sum += attempts;
        }
        mean = static_cast<int>(sum / static_cast<long long>(session->AttemptsList.size()));
    }
    const float attempts = static_cast<float>(std::clamp(mean, 1, 10));
    // One operation per statement, so that no compiler fuses the multiply and add: the rate must
    // be the single-precision value of each step in turn (A = 6 gives 49.999996, not 50).
    const float share = (attempts - 1.0f) / -9.0f;
    const float drop = share * 90.0f;
    float rate = drop + 100.0f;
    rate = std::min(rate, 100.0f);
    if (session) {
        session->ClearListOfAttempts();
    }
    return rate;
}

// Combines the speed and docking shares into a whole bonus and passes it on. With weight 10, speed
// 0.5 and rate 80, the shares are 0.05 and 8, and the sum 8.05 becomes 8.
void UILevelCompleted::CalculateExtraPoint() {
    const float weight = static_cast<float>(ExtraPointOfThisLevel);
    // Each product is divided by 100 on its own, in single precision, before the sum is truncated.
    const float speedProduct = CurrentSpeedTotalSpeedPercentage * weight;
    const float speedPart = speedProduct / 100.0f;
    const float dockingProduct = totalDockingScoreUpdatedforPlayer * weight;
    const float dockingPart = dockingProduct / 100.0f;
    const float sum = speedPart + dockingPart;
    // Truncation makes tiny differences count: with speed 0 and weight 10, a rate of 49.999996
    // gives a bonus of 4, while exactly 50 would give 5.
    ExtraPointsGained = static_cast<int>(sum);

    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("UILevelCompleted")) {
        session->UpdateScoreWithBonusPoints(ExtraPointsGained);
    }
    // Both updates read the session's total, so they have to follow the bonus being added.
    UpdatePlayerScoreOnPrefs();
    UpdateCurrentHighScorePlayer();
}

void UILevelCompleted::UpdatePlayerScoreOnPrefs() {
    const GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("UILevelCompleted");
    if (!session) {
        return;
    }
    PlayerData record = PlayerPersistence::LoadData();
    // The comparison is strict: with the session at level 4, a stored level of 3 takes the new
    // score, while a stored 4 or higher leaves the record alone. Only the score is changed; the
    // level in the record is saved back as it was loaded.
    if (record.LevelPlayer < session->LevelNumber) {
        record.ScorePlayerTotal = session->ScorePlayerTotal;
        PlayerPersistence::SaveData(record);
    }
}

void UILevelCompleted::UpdateCurrentHighScorePlayer() {
    if (GameManagerPuzzle* session = GameManagerPuzzle::requireInstance("UILevelCompleted")) {
        session->CurrentPlayerHighScore = session->ScorePlayerTotal;
    }
}

// Picks the phase from the time left, so the count-up starts only on a frame after the dials have
// finished. A phase ends on the step that takes its timer to zero or below, so its last fraction
// is at least 1 and the full value is always reached.
void UILevelCompleted::update() {
    const float dt = engine().clock().deltaTime();
    if (time > 0.0f) {
        time -= dt;
        // Can exceed 1 on the last step: with a length of 2, 0.01 s left and a frame of 0.03 s, it
        // is 2.02 / 2 = 1.01.
        const float f = (TimeOfBarsAnimation - time) / TimeOfBarsAnimation;
        UpdateProgressBarUIDockingScore(totalDockingScoreUpdatedforPlayer * f);
        UpdateProgressBarUISpeedScore(CurrentSpeedTotalSpeedPercentage * f);
    } else if (timeSecondAnim > 0.0f) {
        timeSecondAnim -= dt;
        const float f = (TotalTimeSecondAnimation - timeSecondAnim) / TotalTimeSecondAnimation;
        // Starts from the total before the bonus and adds a growing part of it: a total of 40 with
        // a bonus of 8 shows 44 halfway.
        UpdateTextPlayerScore(ScorePlayerTotal + f * static_cast<float>(ExtraPointsGained));
        if (PlaySoundScore) {
            // The total starts to rise: say by what.
            hud::setText(LevelBonusTXT, levelBonusText(ExtraPointsGained));
            startRoutine(PlaySoundOnceScore());
        }
    } else {
        startRoutine(LoadNextLevel());
    }
}

void UILevelCompleted::UpdateProgressBarUIDockingScore(float totalDockingScoreUpdatedforPlayerToUpdate) {
    if (totalDockingScoreUpdatedforPlayerToUpdate <= 100.0f) {
        hud::setText(dockingScoreText, hud::percentText(totalDockingScoreUpdatedforPlayerToUpdate));
        hud::setFill(CircularProgressBarDockingScoring, totalDockingScoreUpdatedforPlayerToUpdate / 100.0f);
    } else {
        hud::setText(dockingScoreText, "100%");
        hud::setFill(CircularProgressBarDockingScoring, 1.0f);
    }
}

// Expects a fraction, unlike the docking counterpart, which takes a percentage: 0.75 shows "75%"
// and fills the dial to 0.75.
void UILevelCompleted::UpdateProgressBarUISpeedScore(float totalDockingSpeedforPlayerToUpdate) {
    const float percent = totalDockingSpeedforPlayerToUpdate * 100.0f;
    hud::setText(speedText, hud::percentText(percent));
    hud::setFill(CircularProgressBarSpeedPlayer, percent / 100.0f);
}

void UILevelCompleted::UpdateTextPlayerScore(float ScorePlayerTotalToUpdate) {
    hud::setText(TotalPointsTXT, formatWhole(ScorePlayerTotalToUpdate));
}

std::string UILevelCompleted::levelBonusText(int bonus) {
    // The bonus is a sum of two non-negative shares.
    return "Level bonus +" + std::to_string(bonus);
}

Routine UILevelCompleted::PlaySoundOnce() {
    hud::playSound("ScoringBarSound");
    co_await nextFrame();
    PlaySound = false;
}

Routine UILevelCompleted::PlaySoundOnceScore() {
    hud::playSound("ScoreTextSound");
    co_await nextFrame();
    PlaySoundScore = false;
}

Routine UILevelCompleted::LoadNextLevel() {
    co_await wait(delayLoadNextScene);
    // Empty when `onStart` found no manager on this object; the routine then ends without loading
    // anything.
    if (InBetweenSceneManager* next = inBetweenSceneManager.get()) {
        next->LoadNextLevelIfAllSessionsCompleted();
    }
}

} // namespace qv::puzzle
