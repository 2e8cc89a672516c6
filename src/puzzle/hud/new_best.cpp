/*
 * Compares the session's total with the best to beat on each update and starts a timed badge
 * routine once it is higher. ShowItOnce blocks a repeat in this component, while NewBestShown
 * blocks it across all screens sharing the session.
 */
#include "puzzle/hud/new_best.h"

#include "platform/scene/game_object.h"
#include "puzzle/hud/hud_support.h"
#include "puzzle/session/game_manager_puzzle.h"

namespace qv::puzzle {

QV_REGISTER_COMPONENT(NewBest);

void NewBest::reflect(ComponentBuilder<NewBest>& b) {
    b.field("NewBestImage", &NewBest::NewBestImage)
        .field("timeDelayToShowNewBest", &NewBest::timeDelayToShowNewBest)
        .op("PlayAchivementSound", &NewBest::PlayAchivementSound);
}

void NewBest::onStart() {
    ShowItOnce = 0;
    hud::requireField(NewBestImage, "NewBest", "NewBestImage");
}

void NewBest::update() {
    GameManagerPuzzle* session = GameManagerPuzzle::Instance();
    if (session && ShowItOnce == 0 && !session->NewBestShown &&
        session->ScorePlayerTotal > session->HighScoreToBeat) {
        startRoutine(ShowNewBestImage());
        ShowItOnce = 1;
        // Set as the routine starts, not when it ends, so another screen polling during the wait
        // starts no second badge.
        session->NewBestShown = true;
    }
}

void NewBest::PlayAchivementSound() { hud::playSound("newBest"); }

Routine NewBest::ShowNewBestImage() {
    co_await wait(timeDelayToShowNewBest);
    PlayAchivementSound();
    if (GameObject* badge = NewBestImage.get()) {
        badge->setActive(true);
    }
    co_await wait(kShowSeconds);
    // Looked up again because the badge object may have gone during the wait.
    if (GameObject* badge = NewBestImage.get()) {
        badge->setActive(false);
    }
}

} // namespace qv::puzzle
