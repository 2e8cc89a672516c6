// The HUD widgets of a level scene (the game's HUD template) following the session: texts after
// sequences of events, the docking bar's holds, the lives effects, the new-best badge, and the
// subscriptions ending with the scene.

#include "hud_quiz_fixture.h"

#include "platform/anim/animator.h"
#include "platform/core/log.h"
#include "platform/render/particle_system.h"
#include "platform/scene/game_object.h"
#include "platform/ui/canvas.h"
#include "platform/ui/image.h"
#include "platform/ui/text.h"
#include "puzzle/hud/high_score_puzzle.h"
#include "puzzle/hud/lives_ui.h"
#include "puzzle/hud/new_best.h"
#include "puzzle/hud/score_dock_horizontal_bar.h"
#include "puzzle/hud/score_ui.h"
#include "puzzle/hud/sessions_ui.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qv::puzzle::test {
namespace {

class HudWidgetsTest : public HudQuizTest {
protected:
    /// Boots with a stored high score and enters the first level (4 rounds, spawner pause 1.5 s).
    void enterLevel(int storedHighScore = 57) {
        boot();
        session().UpdateHighScoreFromPreviousGame(storedHighScore);
        enter("Level1");
    }

    /// Score, best, lives, rounds, docking.
    std::vector<std::string> texts() {
        return {the<ScoreUI>().scoreText->text(), the<HighScorePuzzle>().highScoreText->text(),
                the<LivesUI>().livesText->text(), the<SessionsUI>().roundsText->text(),
                the<ScoreDockHorizontalBar>().percentText->text()};
    }
    std::string dockingText() { return the<ScoreDockHorizontalBar>().percentText->text(); }
    float barFill() { return the<ScoreDockHorizontalBar>().HorizontalProgressBarImage->fillAmount(); }
};

struct Sequence {
    const char* what;
    std::function<void(GameManagerPuzzle&)> events;
    std::vector<std::string> texts; // score, best, lives, rounds, docking
};

void PrintTo(const Sequence& s, std::ostream* os) { *os << s.what; }

const Sequence kSequences[] = {
    {"at start", [](GameManagerPuzzle&) {}, {"0", "57", "3", "Rounds 4", "0%"}},
    {"two docks",
     [](GameManagerPuzzle& s) {
         s.IncreasePlayerScore(2);
         s.UpdateRoundsCompleted();
         s.IncreasePlayerScore(1);
         s.UpdateRoundsCompleted();
     },
     {"3", "57", "3", "Rounds 2", "0%"}},
    {"a level bonus moves the best but not the score shown",
     [](GameManagerPuzzle& s) {
         s.IncreasePlayerScore(2);
         s.UpdateScoreWithBonusPoints(60);
     },
     {"2", "62", "3", "Rounds 4", "0%"}},
    {"the score passes the best",
     [](GameManagerPuzzle& s) { s.IncreasePlayerScore(58); },
     {"58", "58", "3", "Rounds 4", "0%"}},
    {"all rounds docked",
     [](GameManagerPuzzle& s) {
         for (int i = 0; i < 4; ++i) {
             s.UpdateRoundsCompleted();
         }
     },
     {"0", "57", "3", "Rounds 0", "0%"}},
    {"two lives lost",
     [](GameManagerPuzzle& s) {
         s.TimeOverCountDownKillPlayer();
         s.TimeOverCountDownKillPlayer();
     },
     {"0", "57", "1", "Rounds 4", "0%"}},
    {"docking rises with halves rounded away from zero",
     [](GameManagerPuzzle& s) {
         s.UpdateScoreDockingGamePlay(22.5f);
         s.UpdateScoreDockingGamePlay(45.5f);
     },
     {"0", "57", "3", "Rounds 4", "46%"}},
    {"99.5 shows as 100%",
     [](GameManagerPuzzle& s) { s.UpdateScoreDockingGamePlay(99.5f); },
     {"0", "57", "3", "Rounds 4", "100%"}},
    {"a continue replaces the score",
     [](GameManagerPuzzle& s) { s.UpdatePlayerScoreOnContinue(31); },
     {"31", "57", "3", "Rounds 4", "0%"}},
};

class HudSequenceTest : public HudWidgetsTest, public ::testing::WithParamInterface<Sequence> {};

TEST_P(HudSequenceTest, TextsFollowTheSession) {
    enterLevel();
    GetParam().events(session());
    EXPECT_EQ(texts(), GetParam().texts) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Sequences, HudSequenceTest, ::testing::ValuesIn(kSequences),
                         [](const ::testing::TestParamInfo<Sequence>& info) {
                             return "case" + std::to_string(info.index);
                         });

TEST_F(HudWidgetsTest, WidgetsShowTheSessionAsTheyStart) {
    boot();
    GameManagerPuzzle& s = session();
    s.IncreasePlayerScore(14);
    s.TimeOverCountDownKillPlayer();
    s.UpdateScoreDockingGamePlay(30.0f);
    s.UpdateRoundsCompleted();
    enter("Level1");
    // The level start sets the level's round count back to 0; the bar shows the text but starts empty.
    EXPECT_EQ(texts(), (std::vector<std::string>{"14", "14", "2", "Rounds 4", "30%"}));
    EXPECT_EQ(barFill(), 0.0f);
}

TEST_F(HudWidgetsTest, DockingBarHoldsAFullDockAndABadDockThenEmpties) {
    enterLevel();
    GameManagerPuzzle& s = session();

    s.UpdateScoreDockingGamePlay(99.5f); // shown only
    EXPECT_EQ(barFill(), 0.995f);
    seconds(2.0f);
    EXPECT_EQ(dockingText(), "100%");
    EXPECT_EQ(s.ScoreDockingPlayerPercentage, 99.5f);

    s.UpdateScoreDockingGamePlay(100.0f); // a correct dock: held for the spawner's 1.5 s
    EXPECT_EQ(barFill(), 1.0f);
    seconds(1.25f);
    EXPECT_EQ(dockingText(), "100%");
    EXPECT_EQ(s.ScoreDockingPlayerPercentage, 100.0f);
    seconds(0.25f);
    EXPECT_EQ(dockingText(), "0%");
    EXPECT_EQ(barFill(), 0.0f);
    EXPECT_EQ(s.ScoreDockingPlayerPercentage, 0.0f) << "the hold ends by setting the session's value to 0";

    s.UpdateScoreDockingGamePlay(10.0f); // a bad dock: 0.2 s
    EXPECT_EQ(dockingText(), "10%");
    EXPECT_FLOAT_EQ(barFill(), 0.1f);
    seconds(0.25f);
    EXPECT_EQ(dockingText(), "0%");
    EXPECT_EQ(s.ScoreDockingPlayerPercentage, 0.0f);

    s.UpdateScoreDockingGamePlay(100.0f); // a report during the hold shows, then the hold ends it
    seconds(0.5f);
    s.UpdateScoreDockingGamePlay(40.0f);
    EXPECT_EQ(dockingText(), "40%");
    seconds(1.0f);
    EXPECT_EQ(dockingText(), "0%");
    EXPECT_EQ(barFill(), 0.0f);

    s.UpdateScoreDockingGamePlay(90.0f); // a full but wrong pair: shown only
    seconds(2.0f);
    EXPECT_EQ(dockingText(), "90%");
}

TEST_F(HudWidgetsTest, EveryLivesReportPlaysTheLostLifeEffects) {
    enterLevel();
    GameManagerPuzzle& s = session();
    LivesUI& lives = the<LivesUI>();
    Animator& heart = *lives.OneLiveMinusAnimator;

    s.TimeOverCountDownKillPlayer();
    EXPECT_EQ(lives.livesText->text(), "2");
    EXPECT_EQ(sounds("LiveLostSound"), 1);
    EXPECT_TRUE(heart.isInState("LiveGoneAnim"));
    GameObject* burst = engine->find("LostLifeParticles");
    ASSERT_NE(burst, nullptr);
    ASSERT_NE(burst->getComponent<ParticleSystem>(), nullptr);
    EXPECT_TRUE(burst->getComponent<ParticleSystem>()->isPlaying());
    seconds(1.0f);
    EXPECT_NE(engine->find("LostLifeParticles"), nullptr);
    seconds(0.25f); // gone after 0.8 x 1.5 s
    EXPECT_EQ(engine->find("LostLifeParticles"), nullptr);
    EXPECT_TRUE(heart.isInState("Idle")) << "the pulse is over";

    // Restoring the lives is a report too: the same effects, once.
    s.ResetLives();
    EXPECT_EQ(lives.livesText->text(), "3");
    EXPECT_EQ(sounds("LiveLostSound"), 2);
    EXPECT_TRUE(heart.isInState("LiveGoneAnim"));
    EXPECT_NE(engine->find("LostLifeParticles"), nullptr);
}

TEST_F(HudWidgetsTest, NewBestBadgeShowsOnceWhenTheBestIsBeatenAboveEverything) {
    // A play-through that began with a best of 10.
    boot();
    session().UpdateHighScoreFromPreviousGame(10);
    session().BeginPlayThrough();
    enter("Level1");
    NewBest& badge = the<NewBest>();
    GameObject& image = *badge.NewBestImage;
    seconds(3.0f);
    EXPECT_EQ(sounds("newBest"), 0) << "a score of 0 at a level start beats nothing";
    session().TimeOverCountDownKillPlayer();
    session().IncreasePlayerScore(10);
    seconds(3.0f);
    EXPECT_EQ(sounds("newBest"), 0) << "equal to the best is not above it";

    session().IncreasePlayerScore(1);
    seconds(0.4f);
    EXPECT_EQ(sounds("newBest"), 0) << "waits timeDelayToShowNewBest (0.5 s)";
    seconds(0.2f);
    EXPECT_EQ(sounds("newBest"), 1);
    EXPECT_TRUE(image.activeSelf());
    seconds(1.7f);
    EXPECT_TRUE(image.activeSelf());
    seconds(0.2f);
    EXPECT_FALSE(image.activeSelf()) << "shown for 2 s";

    // On a canvas of its own above every other one of the level (the tip cards' dim included).
    const ui::Canvas* own = image.getComponentInParent<ui::Canvas>();
    ASSERT_NE(own, nullptr);
    for (const ui::Canvas* canvas : engine->findObjectsOfType<ui::Canvas>(true)) {
        if (canvas != own) {
            EXPECT_LT(canvas->sortOrder(), own->sortOrder()) << canvas->gameObject().name();
        }
    }

    // Once in the play-through: later docks and later scene loads stay quiet.
    session().IncreasePlayerScore(2);
    enter("Level2");
    seconds(3.0f);
    EXPECT_EQ(sounds("newBest"), 1);

    // A new play-through has the best it reached (13) to beat.
    session().ResetScore();
    session().BeginPlayThrough();
    EXPECT_EQ(session().HighScoreToBeat, 13);
    enter("Level1");
    session().IncreasePlayerScore(13);
    seconds(3.0f);
    EXPECT_EQ(sounds("newBest"), 1);
    session().IncreasePlayerScore(1);
    seconds(1.0f);
    EXPECT_EQ(sounds("newBest"), 2);
}

TEST_F(HudWidgetsTest, WidgetsStopListeningWhenDisabledAndWithTheirScene) {
    enterLevel();
    GameManagerPuzzle& s = session();
    EXPECT_EQ(s.OnScoreChanged.handlerCount(), 1u);
    EXPECT_EQ(s.OnHighScoreChanged.handlerCount(), 1u);
    EXPECT_EQ(s.OnLiveChanged.handlerCount(), 1u);
    EXPECT_EQ(s.OnScoreDockingPercentageChanged.handlerCount(), 1u);
    EXPECT_EQ(s.OnRoundsGameCompleted.handlerCount(), 2u) << "the rounds widget and the level settings";

    // Disabled, the score widget misses reports; enabled again it listens and catches up.
    ScoreUI& score = the<ScoreUI>();
    score.setEnabled(false);
    EXPECT_EQ(s.OnScoreChanged.handlerCount(), 0u);
    s.IncreasePlayerScore(5);
    EXPECT_EQ(score.scoreText->text(), "0");
    score.setEnabled(true);
    EXPECT_EQ(score.scoreText->text(), "5");
    s.IncreasePlayerScore(1);
    EXPECT_EQ(score.scoreText->text(), "6");

    enter("zEnd");
    EXPECT_FALSE(s.OnScoreChanged.hasHandlers());
    EXPECT_FALSE(s.OnHighScoreChanged.hasHandlers());
    EXPECT_FALSE(s.OnLiveChanged.hasHandlers());
    EXPECT_FALSE(s.OnScoreDockingPercentageChanged.hasHandlers());
    EXPECT_FALSE(s.OnRoundsGameCompleted.hasHandlers());
    // Reports with the widgets gone reach nothing (a sanitizer build would catch a stale handler).
    s.IncreasePlayerScore(1);
    s.TimeOverCountDownKillPlayer();
    s.UpdateScoreDockingGamePlay(100.0f);
    s.UpdateRoundsCompleted();
    frames(2);
}

TEST_F(HudWidgetsTest, ALevelWithoutItsSpawnerWarnsAndHoldsForTheSpawnersDefault) {
    boot();
    LogCapture log;
    ASSERT_TRUE(engine->loadSceneNow("Level1").ok());
    engine->destroyImmediate(engine->find("Level"));
    frames(1);
    EXPECT_TRUE(log.contains("HUD: [ScoreDockHorizontalBar] no SpawnManager in the scene"));
    EXPECT_TRUE(log.contains("HUD: [SessionsUI] no LevelManagerPuzzle in the scene; counting 10 rounds"));
    EXPECT_EQ(texts()[3], "Rounds 10");
    session().UpdateScoreDockingGamePlay(100.0f);
    seconds(1.75f);
    EXPECT_EQ(dockingText(), "100%");
    seconds(0.25f);
    EXPECT_EQ(dockingText(), "0%");
}

} // namespace
} // namespace qv::puzzle::test
